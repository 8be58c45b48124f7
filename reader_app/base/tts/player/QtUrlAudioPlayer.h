#pragma once

#include "base/tts/player/SoundOutputProbe.h"
#include "base/tts/player/UrlAudioPlayer.h"
#include "framework/core/TimeSource.h"

#include <QAudioOutput>
#include <QMediaPlayer>
#include <QPointer>
#include <QTemporaryFile>

#include <memory>
#include <optional>
#include <utility>

class QNetworkReply;

// The URL player of Qt Multimedia on the default audio output. An http(s) source is fetched whole
// into a private file (FetchedAudioFiles) first and played from there: the GStreamer backend
// changes the playback rate by seeking, which over http needs a server that answers ranges and
// otherwise ends the source in an error. Addresses come from the server, so no other scheme is
// played: a "file:" one would open whatever file or device of this machine it names.
// The backend's rate seek in a playing pipeline now and then leaves the audio sink's clock wrong
// and the source stalled for good, so the rate is only ever set in a paused pipeline that has
// just loaded: every source starts paused, takes its rate, then plays, and a new rate while it
// plays loads the source again at its place.
// Where the sound server has no output, the media player would play into nothing as if heard:
// a source is loaded only once the probe has found one, waits while there is none (looked for
// every second), and is loaded again at its place once it is back. A server that goes away ends
// the media player's stream in an error, which is taken for that when the probe then finds none.
class QtUrlAudioPlayer : public UrlAudioPlayer {
    Q_OBJECT
public:
    // A larger answer is not audio of one task: it fails the source instead of filling the disk.
    static constexpr qint64 kMaxAudioBytes = 64 * 1024 * 1024;
    // Time without any data before a fetch fails.
    static constexpr int kFetchTimeoutMs = 15000;
    // Time for the whole audio of a source: a server that sends a byte now and then never lets
    // the timeout above fire.
    static constexpr int kFetchDeadlineMs = 30000;
    // How often a missing sound output is looked for.
    static constexpr qint64 kOutputRetryMs = 1000;
    // Free descriptors a player needs: making the media player and playing a source opens about
    // 24 at once (GStreamer opens its plug-ins as it loads them, the sound server's connections),
    // the rest is for the fetch and the probe's connections.
    static constexpr int kDescriptorsForAPlayer = 32;

    // Why no player can be made now, or empty. Qt Multimedia's audio output waits for good when
    // GStreamer cannot load its plug-ins for want of descriptors, and with it the window.
    static QString whyNoPlayer();

    explicit QtUrlAudioPlayer(QString playerId, QObject *parent = nullptr);
    ~QtUrlAudioPlayer() override;

    void play(const QUrl &url) override;
    void pause() override;
    void resume() override;
    void stop() override;
    void setPlaybackRate(double rate) override;
    bool outputMissing() const override { return _hasSource && _outputFound == OutputFound::missing; }
    // The probe has found a sound output for the current source.
    bool outputFound() const { return _hasSource && _outputFound == OutputFound::there; }

private:
    enum class OutputFound { unknown, there, missing };

    void _onPlaybackStateChanged(QMediaPlayer::PlaybackState state);
    void _onMediaStatusChanged(QMediaPlayer::MediaStatus status);
    void _onError(QMediaPlayer::Error error, const QString &message);
    // Ends the source with `errorOccurred`, once, and halts it a turn later.
    void _fail(int code, const QString &message);
    // The media player's own errors: one the probe then finds no output for is a lost output.
    void _onMediaError(QMediaPlayer::Error error, const QString &message);
    // Loads the source to play from `at` once a sound output is known to be there.
    void _loadWhenHeard(qint64 at);
    void _onOutputAnswer(bool available);
    // The source waits, unloaded, for a sound output, which is looked for every second;
    // `lostWith` is the media player's error that came with the loss.
    void _waitForOutput(const QString &lostWith = {});
    // Stops the media player and leaves it without a source, keeping the fetched audio.
    void _stopPipeline();
    void _fetch(const QUrl &url);
    void _onFetched(QNetworkReply *reply);
    // Fails the source a turn later, as the media player's own errors come: a listener may drop
    // the player from its report, which must not happen inside `play`.
    void _failSoon(QMediaPlayer::Error error, const QString &message);
    // Loads the source paused, to play from `at` once it has taken the rate.
    void _load(qint64 at);
    // Sets the rate once the paused source has loaded.
    void _applyRate();
    // Plays from the resume point, a turn after the rate was set.
    void _go();
    // Reports a playing or paused state the listeners do not have yet.
    void _show(State state);
    // Stops the media player without telling anybody.
    void _halt();

    QAudioOutput _output;
    QMediaPlayer _player;
    QPointer<QNetworkReply> _reply;
    Timer _fetchDeadline;
    // The fetched audio, readable by this user only and locked, removed with the source.
    std::unique_ptr<QTemporaryFile> _audio;
    // What the media player loads: the fetched file, or the URL itself.
    QUrl _source;
    double _rate = 1.0;
    // The rate the loaded source was given.
    double _appliedRate = 1.0;
    qint64 _resumeAt = 0;
    // From `play` until the media player plays: fetched, loaded, given its rate.
    bool _starting = false;
    bool _rateSet = false;
    // Loaded again for a new rate: the listeners keep the duration they have.
    bool _reloading = false;
    // Counts loads, so a deferred step knows whether its load is still the current one.
    quint64 _loads = 0;
    // Paused before the source started: it waits, loaded, until resumed.
    bool _held = false;
    State _shown = State::stopped;
    // Counts sources, so a deferred check knows whether its source is still the current one.
    quint64 _generation = 0;
    bool _hasSource = false;
    bool _ended = false;
    bool _failed = false;
    // Set while this class itself stops or replaces the source.
    bool _commanded = false;
    bool _halting = false;

    SoundOutputProbe _outputs;
    Timer _outputRetry;
    // What the probe said for the current source: a source plays only where there is an output.
    OutputFound _outputFound = OutputFound::unknown;
    // Fetched while the probe was still asking: loaded once it answers.
    bool _loadWanted = false;
    // An error of the media player, held until the probe says whether the output went with it.
    std::optional<std::pair<QMediaPlayer::Error, QString>> _errorInQuestion;
    // The last position reported: where a source goes on once a lost output is back.
    qint64 _lastPosition = 0;
};
