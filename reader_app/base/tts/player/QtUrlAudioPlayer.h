#pragma once

#include "base/tts/player/UrlAudioPlayer.h"

#include <QAudioOutput>
#include <QBuffer>
#include <QMediaPlayer>
#include <QPointer>

#include <memory>

class QNetworkReply;

// The URL player of Qt Multimedia on the default audio output. An http(s) source is fetched whole
// first and played from memory: the GStreamer backend changes the playback rate by seeking, which
// over http needs a server that answers ranges and otherwise ends the source in an error.
class QtUrlAudioPlayer : public UrlAudioPlayer {
    Q_OBJECT
public:
    // A larger answer is not audio of one task: it fails the source instead of filling memory.
    static constexpr qint64 kMaxAudioBytes = 64 * 1024 * 1024;
    // Time without any data before a fetch fails.
    static constexpr int kFetchTimeoutMs = 15000;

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
    void _fetch(const QUrl &url);
    void _onFetched(QNetworkReply *reply, const QUrl &url);
    // Plays the fetched audio, or only loads it when paused meanwhile.
    void _startFetched(const QUrl &url);
    // Stops the media player without telling anybody.
    void _halt();

    QAudioOutput _output;
    QMediaPlayer _player;
    QPointer<QNetworkReply> _reply;
    QByteArray _fetched;
    // What the media player reads while a fetched source plays.
    std::unique_ptr<QBuffer> _audio;
    // Paused before a fetched source started: it is loaded but not played until resumed.
    bool _held = false;
    // Counts sources, so a deferred check knows whether its source is still the current one.
    quint64 _generation = 0;
    bool _hasSource = false;
    bool _ended = false;
    bool _failed = false;
    // Set while this class itself stops or replaces the source.
    bool _commanded = false;
};
