#include "base/tts/player/QtUrlAudioPlayer.h"

#include "base/network/Request.h"
#include "base/tts/player/FetchedAudioFiles.h"
#include "framework/utils/Console.h"

#include <algorithm>
#include <QMetaObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>

#include <dirent.h>
#include <sys/resource.h>

#include <cerrno>
#include <cstdlib>

QtUrlAudioPlayer::QtUrlAudioPlayer(QString playerId, QObject *parent)
    : UrlAudioPlayer(std::move(playerId), parent)
{
    // Without an output the media player refuses to decode at all.
    _player.setAudioOutput(&_output);
    connect(&_player, &QMediaPlayer::durationChanged, this, [this](qint64 ms) {
        if (!_commanded && !_reloading && _hasSource && !_failed)
            emit durationChanged(ms);
    });
    // The position of a source still starting is the start, not where it will play from.
    connect(&_player, &QMediaPlayer::positionChanged, this, [this](qint64 ms) {
        if (_commanded || _starting || !_hasSource || _failed || _ended)
            return;
        _lastPosition = ms;
        emit positionChanged(ms);
    });
    connect(&_player, &QMediaPlayer::playbackStateChanged, this, &QtUrlAudioPlayer::_onPlaybackStateChanged);
    connect(&_player, &QMediaPlayer::mediaStatusChanged, this, &QtUrlAudioPlayer::_onMediaStatusChanged);
    connect(&_player, &QMediaPlayer::errorOccurred, this, &QtUrlAudioPlayer::_onMediaError);
    connect(&_outputs, &SoundOutputProbe::answered, this, &QtUrlAudioPlayer::_onOutputAnswer);
    connect(&_outputs, &SoundOutputProbe::failed, this, [this](const QString &reason) {
        // No output that comes would end a wait: the source fails with the reason, once.
        Console::log(QStringLiteral("[TTS]:the sound server cannot be asked for an output: ") + reason);
        _fail(kSoundServerErrorCode, reason);
    });
}

QString QtUrlAudioPlayer::whyNoPlayer()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return {};
    const auto allowed = qint64(limit.rlim_cur);
    // The descriptors open below the limit; the listing's own is one of them, and free again
    // afterwards.
    qint64 open = 0;
    if (DIR *dir = ::opendir("/proc/self/fd")) {
        while (const dirent *entry = ::readdir(dir)) {
            char *end = nullptr;
            const long fd = std::strtol(entry->d_name, &end, 10);
            if (end != entry->d_name && *end == '\0' && fd < allowed)
                ++open;
        }
        ::closedir(dir);
        --open;
    } else if (errno == EMFILE) {
        open = allowed;
    } else {
        return {};
    }
    const qint64 free = allowed - open;
    if (free >= kDescriptorsForAPlayer)
        return {};
    return QStringLiteral("Too many open files: %1 of the %2 file descriptors are free, playing needs %3")
        .arg(free)
        .arg(allowed)
        .arg(kDescriptorsForAPlayer);
}

QtUrlAudioPlayer::~QtUrlAudioPlayer()
{
    _hasSource = false;
    _halt();
}

void QtUrlAudioPlayer::play(const QUrl &url)
{
    _halt();
    ++_generation;
    _hasSource = true;
    _ended = false;
    _failed = false;
    _held = false;
    _starting = true;
    _reloading = false;
    _shown = State::stopped;
    _resumeAt = 0;
    _lastPosition = 0;
    if (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")) {
        _failSoon(QMediaPlayer::AccessDeniedError,
                  QStringLiteral("refused an audio address of the scheme \"%1\"").arg(url.scheme()));
        return;
    }
    _fetch(url);
    // Asked while the audio is fetched: the answer is usually in before it.
    _outputs.probe();
}

void QtUrlAudioPlayer::_failSoon(QMediaPlayer::Error error, const QString &message)
{
    const quint64 generation = _generation;
    QMetaObject::invokeMethod(this, [this, generation, error, message] {
        if (generation == _generation)
            _onError(error, message);
    }, Qt::QueuedConnection);
}

void QtUrlAudioPlayer::_fetch(const QUrl &url)
{
    QString reason;
    _audio = FetchedAudioFiles::create(&reason);
    if (!_audio) {
        _failSoon(QMediaPlayer::ResourceError, QStringLiteral("cannot keep the audio: ") + reason);
        return;
    }
    QNetworkRequest request(url);
    QSslConfiguration ssl = request.sslConfiguration();
    ssl.setPeerVerifyMode(QSslSocket::VerifyPeer);
    request.setSslConfiguration(ssl);
    request.setTransferTimeout(kFetchTimeoutMs);
    // The application's client: the debugging proxy applies here as to every request.
    QNetworkReply *reply = Request::_getClient()->get(request);
    _reply = reply;
    connect(reply, &QNetworkReply::readyRead, this, [this, reply] {
        if (reply != _reply)
            return;
        const QByteArray chunk = reply->readAll();
        if (_audio->size() + chunk.size() > kMaxAudioBytes || _audio->write(chunk) != chunk.size()) {
            const QString reason = _audio->size() + chunk.size() > kMaxAudioBytes
                ? QStringLiteral("the audio is larger than %1 bytes").arg(kMaxAudioBytes)
                : QStringLiteral("cannot keep the audio: ") + _audio->errorString();
            _halt();
            _onError(QMediaPlayer::ResourceError, reason);
        }
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply] { _onFetched(reply); });
    _fetchDeadline.start(kFetchDeadlineMs, [this] {
        _halt();
        _onError(QMediaPlayer::ResourceError,
                 QStringLiteral("the audio did not arrive within %1 s").arg(kFetchDeadlineMs / 1000));
    });
}

void QtUrlAudioPlayer::_onFetched(QNetworkReply *reply)
{
    reply->deleteLater();
    if (reply != _reply)
        return;
    _reply = nullptr;
    _fetchDeadline.stop();
    if (reply->error() != QNetworkReply::NoError) {
        const QString reason = reply->errorString();
        _halt();
        _onError(QMediaPlayer::ResourceError, reason);
        return;
    }
    const QByteArray rest = reply->readAll();
    if (_audio->size() + rest.size() > kMaxAudioBytes || _audio->write(rest) != rest.size() || !_audio->flush()) {
        _halt();
        _onError(QMediaPlayer::ResourceError, QStringLiteral("cannot keep the audio"));
        return;
    }
    _source = QUrl::fromLocalFile(_audio->fileName());
    _loadWhenHeard(0);
}

void QtUrlAudioPlayer::_loadWhenHeard(qint64 at)
{
    _resumeAt = at;
    _starting = true;
    switch (_outputFound) {
    case OutputFound::there:
        _load(at);
        break;
    case OutputFound::missing:
        break; // loaded once the output is back
    case OutputFound::unknown:
        _loadWanted = true;
        _outputs.probe();
        break;
    }
}

void QtUrlAudioPlayer::_onOutputAnswer(bool available)
{
    if (!_hasSource || _failed || _ended)
        return;
    if (_errorInQuestion) {
        const auto [error, message] = *_errorInQuestion;
        _errorInQuestion.reset();
        if (!available) {
            _waitForOutput(message);
            return;
        }
        // The output is there: the error was the source's own.
        _outputFound = OutputFound::there;
        _onError(error, message);
        return;
    }
    if (!available) {
        _waitForOutput();
        return;
    }
    const bool wasMissing = _outputFound == OutputFound::missing;
    _outputFound = OutputFound::there;
    if (wasMissing) {
        _outputRetry.stop();
        Console::log(QStringLiteral("[TTS]:sound output back, the cloud voice goes on at %1 ms").arg(_resumeAt));
        // A source still being fetched is loaded when it arrives.
        if (!_source.isEmpty())
            _load(_resumeAt);
        emit outputChanged(true);
    } else if (_loadWanted) {
        _loadWanted = false;
        _load(_resumeAt);
    }
}

void QtUrlAudioPlayer::_waitForOutput(const QString &lostWith)
{
    if (_outputFound == OutputFound::missing)
        return;
    _outputFound = OutputFound::missing;
    _loadWanted = false;
    // A source that has played goes on where it was last heard.
    if (!_starting)
        _resumeAt = _lastPosition;
    _stopPipeline();
    _starting = true;
    _rateSet = false;
    // A pause is kept: the source waits for the resume as well.
    if (_shown == State::paused)
        _held = true;
    Console::log(QStringLiteral("[TTS]:no sound output for the cloud voice%1, looking again every second")
                     .arg(lostWith.isEmpty() ? QString() : QStringLiteral(" (") + lostWith + QLatin1Char(')')));
    _outputRetry.startRepeating(kOutputRetryMs, [this] { _outputs.probe(); });
    emit outputChanged(false);
}

void QtUrlAudioPlayer::_stopPipeline()
{
    const bool commanded = _commanded;
    _commanded = true;
    _halting = true;
    ++_loads;
    _player.stop();
    _player.setSource(QUrl());
    _halting = false;
    _commanded = commanded;
}

void QtUrlAudioPlayer::_onMediaError(QMediaPlayer::Error error, const QString &message)
{
    if (error == QMediaPlayer::NoError || _halting || !_hasSource || _failed || _ended || _errorInQuestion
        || _outputFound == OutputFound::missing)
        return;
    // Nothing of the source plays or is reported until the probe has answered.
    if (!_starting)
        _resumeAt = _lastPosition;
    _errorInQuestion = {error, message};
    _starting = true;
    _rateSet = false;
    if (_shown == State::paused)
        _held = true;
    // Not from inside the media player's own report; before the answer, which comes later still.
    const quint64 generation = _generation;
    QMetaObject::invokeMethod(this, [this, generation] {
        if (generation == _generation && _errorInQuestion)
            _stopPipeline();
    }, Qt::QueuedConnection);
    _outputs.probe();
}

void QtUrlAudioPlayer::_load(qint64 at)
{
    _resumeAt = at;
    _starting = true;
    _rateSet = false;
    ++_loads;
    const bool commanded = _commanded;
    _commanded = true;
    _player.stop();
    // A new source plays at 1.0 whatever rate the backend keeps, and skips a rate it takes for
    // its current one; any other rate kept here makes the backend seek while it loads the source,
    // which can deadlock with its own loading thread.
    _player.setPlaybackRate(1.0);
    _player.setSource(QUrl());
    _player.setSource(_source);
    _player.pause();
    _commanded = commanded;
    // The load may have been reported already.
    const quint64 load = _loads;
    QMetaObject::invokeMethod(this, [this, load] {
        if (load == _loads)
            _applyRate();
    }, Qt::QueuedConnection);
}

void QtUrlAudioPlayer::_applyRate()
{
    const QMediaPlayer::MediaStatus status = _player.mediaStatus();
    if (!_hasSource || !_starting || _rateSet || _held || _outputFound == OutputFound::missing || _errorInQuestion
        || _player.playbackState() != QMediaPlayer::PausedState
        || (status != QMediaPlayer::LoadedMedia && status != QMediaPlayer::BufferedMedia))
        return;
    _rateSet = true;
    _appliedRate = _rate;
    _player.setPlaybackRate(_rate);
    // A position set in the same turn is lost: the rate's seek reads the old one.
    const quint64 load = _loads;
    QMetaObject::invokeMethod(this, [this, load] {
        if (load == _loads)
            _go();
    }, Qt::QueuedConnection);
}

void QtUrlAudioPlayer::_go()
{
    if (!_hasSource || !_starting || !_rateSet || _held || _outputFound == OutputFound::missing || _errorInQuestion)
        return;
    if (_appliedRate != _rate) {
        // A new rate came meanwhile: still paused, it can take that one.
        _rateSet = false;
        _applyRate();
        return;
    }
    _starting = false;
    if (_resumeAt > 0) {
        const bool commanded = _commanded;
        _commanded = true;
        _player.setPosition(_resumeAt);
        _commanded = commanded;
    }
    _player.play();
    _reloading = false;
}

void QtUrlAudioPlayer::pause()
{
    if (!_hasSource || _failed || _ended)
        return;
    if (_starting) {
        // Still being fetched or loaded: it waits for the resume.
        _held = true;
        _show(State::paused);
    } else if (_player.playbackState() == QMediaPlayer::PlayingState) {
        _player.pause();
    }
}

void QtUrlAudioPlayer::resume()
{
    if (!_hasSource || _failed || _ended)
        return;
    // A sink given back during the pause is found now, not at the next look a second on.
    if (_outputFound == OutputFound::missing)
        _outputs.probe();
    if (_held) {
        _held = false;
        _show(State::playing);
        if (_rateSet)
            _go();
        else
            _applyRate();
    } else if (_player.playbackState() == QMediaPlayer::PausedState) {
        if (_appliedRate == _rate) {
            _player.play();
            return;
        }
        // The rate changed while paused: a paused pipeline that has played is not seeked either.
        _show(State::playing);
        _reloading = true;
        _load(std::max<qint64>(_player.position(), 0));
    }
}

void QtUrlAudioPlayer::stop()
{
    const bool wasStopped = _player.playbackState() == QMediaPlayer::StoppedState;
    const bool hadSource = _hasSource;
    ++_generation;
    _hasSource = false;
    _ended = false;
    _failed = false;
    _halt();
    if (!wasStopped || hadSource)
        emit stateChanged(State::stopped);
}

void QtUrlAudioPlayer::setPlaybackRate(double rate)
{
    if (!(rate > 0) || rate == _rate)
        return;
    _rate = rate;
    // A source starting takes the rate as it starts; one paused by the user, when resumed.
    if (!_hasSource || _failed || _ended || _starting || _player.playbackState() != QMediaPlayer::PlayingState)
        return;
    _reloading = true;
    _load(std::max<qint64>(_player.position(), 0));
}

void QtUrlAudioPlayer::_show(State state)
{
    if (state == _shown)
        return;
    _shown = state;
    emit stateChanged(state);
}

void QtUrlAudioPlayer::_halt()
{
    const bool commanded = _commanded;
    _commanded = true;
    _halting = true;
    if (QNetworkReply *reply = _reply) {
        _reply = nullptr;
        disconnect(reply, nullptr, this, nullptr);
        reply->abort();
        reply->deleteLater();
    }
    _fetchDeadline.stop();
    _outputRetry.stop();
    _outputFound = OutputFound::unknown;
    _loadWanted = false;
    _errorInQuestion.reset();
    ++_loads;
    _starting = false;
    _rateSet = false;
    _reloading = false;
    _player.stop();
    _player.setSource(QUrl());
    _source = QUrl();
    _audio.reset();
    _halting = false;
    _commanded = commanded;
}

void QtUrlAudioPlayer::_onPlaybackStateChanged(QMediaPlayer::PlaybackState state)
{
    // A source waiting for its output, or for the probe's word on an error, keeps its state.
    if (_commanded || !_hasSource || _failed || _errorInQuestion || _outputFound == OutputFound::missing)
        return;
    switch (state) {
    case QMediaPlayer::PlayingState:
        _show(State::playing);
        return;
    case QMediaPlayer::PausedState:
        if (!_starting)
            _show(State::paused);
        return;
    case QMediaPlayer::StoppedState:
        break;
    }
    if (_ended)
        return;
    // The media player stops just before it announces the end of the media (or an error);
    // only a stop that neither follows is a plain stop.
    const quint64 generation = _generation;
    QMetaObject::invokeMethod(this, [this, generation] {
        if (generation == _generation && _hasSource && !_ended && !_failed && !_errorInQuestion
            && _outputFound != OutputFound::missing)
            emit stateChanged(State::stopped);
    }, Qt::QueuedConnection);
}

void QtUrlAudioPlayer::_onMediaStatusChanged(QMediaPlayer::MediaStatus status)
{
    if (status == QMediaPlayer::LoadedMedia || status == QMediaPlayer::BufferedMedia)
        _applyRate();
    if (_commanded || _starting || !_hasSource || _failed || _ended || status != QMediaPlayer::EndOfMedia)
        return;
    _ended = true;
    emit stateChanged(State::completed);
    emit completed();
}

void QtUrlAudioPlayer::_onError(QMediaPlayer::Error error, const QString &message)
{
    if (error != QMediaPlayer::NoError)
        _fail(int(error), message);
}

void QtUrlAudioPlayer::_fail(int code, const QString &message)
{
    // One report a source: the media player often follows its first error with others.
    if (_halting || !_hasSource || _failed || _ended)
        return;
    _failed = true;
    emit errorOccurred(code, message);
    // Not from inside the media player's own report.
    const quint64 generation = _generation;
    QMetaObject::invokeMethod(this, [this, generation] {
        if (generation == _generation && _failed)
            _halt();
    }, Qt::QueuedConnection);
}
