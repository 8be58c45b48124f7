#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

// A player of audio URLs, as the cloud voice uses it. Events concern the source given to the
// last `play`; a source ends with exactly one of `completed`, `errorOccurred` or `stop`. Where
// there is no sound output a source waits for one, and goes on at its place once it is back.
class UrlAudioPlayer : public QObject {
    Q_OBJECT
public:
    enum class State { stopped, playing, paused, completed };
    Q_ENUM(State)

    using Factory = std::function<std::unique_ptr<UrlAudioPlayer>(const QString &playerId)>;

    // The code of `errorOccurred` when the sound server could not be asked for an output (no
    // socket, access refused), or no player could be made for want of descriptors, beside the
    // media player's own codes; its message says why.
    static constexpr int kSoundServerErrorCode = -4;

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
    // The source waits for a sound output: none was there as it was to play, or it went away.
    virtual bool outputMissing() const { return false; }

    // The Qt Multimedia player unless a test set a factory; where none can be made now, one whose
    // every source fails with the reason.
    static std::unique_ptr<UrlAudioPlayer> create(const QString &playerId);
    // Empty restores the Qt Multimedia player.
    static void setFactory(Factory factory);

signals:
    void durationChanged(qint64 ms);
    void positionChanged(qint64 ms);
    void stateChanged(UrlAudioPlayer::State state);
    void completed();
    void errorOccurred(int code, const QString &message);
    // The source cannot be heard for want of a sound output and waits (false); the output is
    // back, and the source plays on at its place, or will at resume when paused (true).
    void outputChanged(bool available);

private:
    QString _playerId;
};
