#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

// A player of audio URLs, as the cloud voice uses it. Events concern the source given to the
// last `play`; a source ends with exactly one of `completed`, `errorOccurred` or `stop`.
class UrlAudioPlayer : public QObject {
    Q_OBJECT
public:
    enum class State { stopped, playing, paused, completed };
    Q_ENUM(State)

    using Factory = std::function<std::unique_ptr<UrlAudioPlayer>(const QString &playerId)>;

    explicit UrlAudioPlayer(QString playerId, QObject *parent = nullptr);
    ~UrlAudioPlayer() override;

    QString playerId() const { return _playerId; }

    // Plays `url` from its start, in place of any other source.
    virtual void play(const QUrl &url) = 0;
    // Only while playing.
    virtual void pause() = 0;
    // Only while paused: an ended source is not played again.
    virtual void resume() = 0;
    // Stops and forgets the source; harmless when there is none.
    virtual void stop() = 0;
    virtual void setPlaybackRate(double rate) = 0;

    // The Qt Multimedia player unless a test set a factory.
    static std::unique_ptr<UrlAudioPlayer> create(const QString &playerId);
    // Empty restores the Qt Multimedia player.
    static void setFactory(Factory factory);

signals:
    void durationChanged(qint64 ms);
    void positionChanged(qint64 ms);
    void stateChanged(UrlAudioPlayer::State state);
    void completed();
    void errorOccurred(int code, const QString &message);

private:
    QString _playerId;
};
