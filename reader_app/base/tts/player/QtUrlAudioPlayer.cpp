#include "base/tts/player/QtUrlAudioPlayer.h"

#include "base/network/Request.h"

#include <QDir>

#include <algorithm>
#include <QMetaObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>

QtUrlAudioPlayer::QtUrlAudioPlayer(QString playerId, QObject *parent)
    : UrlAudioPlayer(std::move(playerId), parent)
{
    // Without an output the media player refuses to decode at all.
    _player.setAudioOutput(&_output);
    connect(&_player, &QMediaPlayer::durationChanged, this, [this](qint64 ms) {
        if (!_commanded && _hasSource && !_failed)
            emit durationChanged(ms);
    });
    connect(&_player, &QMediaPlayer::positionChanged, this, [this](qint64 ms) {
        if (_commanded || !_hasSource || _failed || _ended)
            return;
        _position = ms;
        emit positionChanged(ms);
    });
    _rateWatch.setSingleShot(true);
    _rateWatch.setInterval(kRateStallMs);
    connect(&_rateWatch, &QTimer::timeout, this, &QtUrlAudioPlayer::_onRateWatch);
    connect(&_player, &QMediaPlayer::playbackStateChanged, this, &QtUrlAudioPlayer::_onPlaybackStateChanged);
    connect(&_player, &QMediaPlayer::mediaStatusChanged, this, &QtUrlAudioPlayer::_onMediaStatusChanged);
    connect(&_player, &QMediaPlayer::errorOccurred, this, &QtUrlAudioPlayer::_onError);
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
    if (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https")) {
        _fetch(url);
        return;
    }
    _player.setSource(url);
    _player.play();
}

void QtUrlAudioPlayer::_fetch(const QUrl &url)
{
    _audio = std::make_unique<QTemporaryFile>(QDir::tempPath() + QStringLiteral("/quorvel-audio-XXXXXX"));
    if (!_audio->open()) {
        const QString reason = _audio->errorString();
        _audio.reset();
        _onError(QMediaPlayer::ResourceError, QStringLiteral("cannot keep the audio: ") + reason);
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
}

void QtUrlAudioPlayer::_onFetched(QNetworkReply *reply)
{
    reply->deleteLater();
    if (reply != _reply)
        return;
    _reply = nullptr;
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
    _fetchedWhole = true;
    _startFetched();
}

void QtUrlAudioPlayer::_startFetched()
{
    const bool commanded = _commanded;
    _commanded = true;
    _player.setSource(QUrl::fromLocalFile(_audio->fileName()));
    _commanded = commanded;
    if (!_held)
        _player.play();
}

void QtUrlAudioPlayer::pause()
{
    if (!_hasSource || _failed || _ended)
        return;
    if (_player.playbackState() == QMediaPlayer::PlayingState) {
        _player.pause();
    } else if (_player.playbackState() == QMediaPlayer::StoppedState && !_held) {
        // Still being fetched: it will wait for the resume.
        _held = true;
        emit stateChanged(State::paused);
    }
}

void QtUrlAudioPlayer::resume()
{
    if (!_hasSource || _failed || _ended)
        return;
    if (_held) {
        _held = false;
        if (_fetchedWhole)
            _player.play();
        else
            emit stateChanged(State::playing);
    } else if (_player.playbackState() == QMediaPlayer::PausedState) {
        _player.play();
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
    const bool change = rate != _player.playbackRate();
    _player.setPlaybackRate(rate);
    if (change && _fetchedWhole && _player.playbackState() == QMediaPlayer::PlayingState) {
        _watchedFrom = _position;
        _reloads = 0;
        _rateWatch.start();
    }
}

void QtUrlAudioPlayer::_onRateWatch()
{
    if (!_fetchedWhole || !_hasSource || _failed || _ended || _player.playbackState() != QMediaPlayer::PlayingState)
        return;
    if (_position != _watchedFrom || _reloads >= kRateStallReloads)
        return;
    ++_reloads;
    const qint64 at = std::max<qint64>(_position, 0);
    const double rate = _player.playbackRate();
    const bool commanded = _commanded;
    _commanded = true;
    _player.stop();
    _player.setSource(QUrl());
    _player.setSource(QUrl::fromLocalFile(_audio->fileName()));
    _player.setPlaybackRate(rate);
    _player.setPosition(at);
    _commanded = commanded;
    _player.play();
    _watchedFrom = _position;
    _rateWatch.start();
}

void QtUrlAudioPlayer::_halt()
{
    const bool commanded = _commanded;
    _commanded = true;
    if (QNetworkReply *reply = _reply) {
        _reply = nullptr;
        disconnect(reply, nullptr, this, nullptr);
        reply->abort();
        reply->deleteLater();
    }
    _rateWatch.stop();
    _position = -1;
    _player.stop();
    _player.setSource(QUrl());
    _audio.reset();
    _fetchedWhole = false;
    _commanded = commanded;
}

void QtUrlAudioPlayer::_onPlaybackStateChanged(QMediaPlayer::PlaybackState state)
{
    if (_commanded || !_hasSource || _failed)
        return;
    switch (state) {
    case QMediaPlayer::PlayingState:
        emit stateChanged(State::playing);
        return;
    case QMediaPlayer::PausedState:
        emit stateChanged(State::paused);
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
        if (generation == _generation && _hasSource && !_ended && !_failed)
            emit stateChanged(State::stopped);
    }, Qt::QueuedConnection);
}

void QtUrlAudioPlayer::_onMediaStatusChanged(QMediaPlayer::MediaStatus status)
{
    if (_commanded || !_hasSource || _failed || _ended || status != QMediaPlayer::EndOfMedia)
        return;
    _ended = true;
    emit stateChanged(State::completed);
    emit completed();
}

void QtUrlAudioPlayer::_onError(QMediaPlayer::Error error, const QString &message)
{
    // One report a source: the media player often follows its first error with others.
    if (error == QMediaPlayer::NoError || _commanded || !_hasSource || _failed || _ended)
        return;
    _failed = true;
    emit errorOccurred(int(error), message);
    // Not from inside the media player's own report.
    const quint64 generation = _generation;
    QMetaObject::invokeMethod(this, [this, generation] {
        if (generation == _generation && _failed)
            _halt();
    }, Qt::QueuedConnection);
}
