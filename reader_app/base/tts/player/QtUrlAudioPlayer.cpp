#include "base/tts/player/QtUrlAudioPlayer.h"

#include <QMetaObject>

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
        if (!_commanded && _hasSource && !_failed && !_ended)
            emit positionChanged(ms);
    });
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
    _player.setSource(url);
    _player.play();
}

void QtUrlAudioPlayer::pause()
{
    if (_hasSource && _player.playbackState() == QMediaPlayer::PlayingState)
        _player.pause();
}

void QtUrlAudioPlayer::resume()
{
    if (_hasSource && _player.playbackState() == QMediaPlayer::PausedState)
        _player.play();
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
    _player.setPlaybackRate(rate);
}

void QtUrlAudioPlayer::_halt()
{
    const bool commanded = _commanded;
    _commanded = true;
    _player.stop();
    _player.setSource(QUrl());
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
