#pragma once

#include "base/tts/player/UrlAudioPlayer.h"

#include <QAudioOutput>
#include <QMediaPlayer>
#include <QPointer>
#include <QTemporaryFile>
#include <QTimer>

#include <memory>

class QNetworkReply;

// The URL player of Qt Multimedia on the default audio output. An http(s) source is fetched whole
// into a private temporary file first and played from there: the GStreamer backend changes the
// playback rate by seeking, which over http needs a server that answers ranges and otherwise ends
// the source in an error (and from an in-memory stream stalls now and then).
class QtUrlAudioPlayer : public UrlAudioPlayer {
    Q_OBJECT
public:
    // A larger answer is not audio of one task: it fails the source instead of filling the disk.
    static constexpr qint64 kMaxAudioBytes = 64 * 1024 * 1024;
    // Time without any data before a fetch fails.
    static constexpr int kFetchTimeoutMs = 15000;
    // The backend's seek for a new rate now and then leaves the pipeline stalled: a source that
    // has not moved on this long after a rate change is loaded again at its place, a few times.
    static constexpr int kRateStallMs = 1500;
    static constexpr int kRateStallReloads = 3;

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
    void _onFetched(QNetworkReply *reply);
    // Plays the fetched audio, or only loads it when paused meanwhile.
    void _startFetched();
    // Loads the fetched source again where it stood when it stalled.
    void _onRateWatch();
    // Stops the media player without telling anybody.
    void _halt();

    QAudioOutput _output;
    QMediaPlayer _player;
    QPointer<QNetworkReply> _reply;
    // The fetched audio, readable by this user only, removed with the source.
    std::unique_ptr<QTemporaryFile> _audio;
    bool _fetchedWhole = false;
    QTimer _rateWatch;
    qint64 _position = -1;
    qint64 _watchedFrom = -1;
    int _reloads = 0;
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
