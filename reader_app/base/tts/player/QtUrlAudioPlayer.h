#pragma once

#include "base/tts/player/UrlAudioPlayer.h"

#include <QAudioOutput>
#include <QMediaPlayer>

// The URL player of Qt Multimedia on the default audio output.
class QtUrlAudioPlayer : public UrlAudioPlayer {
    Q_OBJECT
public:
    explicit QtUrlAudioPlayer(QString playerId, QObject *parent = nullptr);
    ~QtUrlAudioPlayer() override;

    void play(const QUrl &url) override;
    void pause() override;
    void resume() override;
    void stop() override;
    void setPlaybackRate(double rate) override;

private:
    void _onPlaybackStateChanged(QMediaPlayer::PlaybackState state);
    void _onMediaStatusChanged(QMediaPlayer::MediaStatus status);
    void _onError(QMediaPlayer::Error error, const QString &message);
    // Stops the media player without telling anybody.
    void _halt();

    QAudioOutput _output;
    QMediaPlayer _player;
    // Counts sources, so a deferred check knows whether its source is still the current one.
    quint64 _generation = 0;
    bool _hasSource = false;
    bool _ended = false;
    bool _failed = false;
    // Set while this class itself stops or replaces the source.
    bool _commanded = false;
};
