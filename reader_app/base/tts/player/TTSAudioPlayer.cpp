#include "base/tts/player/TTSAudioPlayer.h"

#include "base/tts/TTSCloudParts.h"
#include "base/tts/TTSPlayerEventListener.h"
#include "framework/utils/Console.h"
#include "framework/utils/NumberText.h"

#include <QCoreApplication>

#include <algorithm>

TTSAudioPlayer::TTSAudioPlayer(std::unique_ptr<UrlAudioPlayer> player) : _player(std::move(player))
{
    connect(_player.get(), &UrlAudioPlayer::durationChanged, this, &TTSAudioPlayer::_onDuration);
    connect(_player.get(), &UrlAudioPlayer::positionChanged, this, &TTSAudioPlayer::_onPosition);
    connect(_player.get(), &UrlAudioPlayer::completed, this, &TTSAudioPlayer::_onCompleted);
    connect(_player.get(), &UrlAudioPlayer::stateChanged, this, &TTSAudioPlayer::_onState);
    connect(_player.get(), &UrlAudioPlayer::errorOccurred, this, &TTSAudioPlayer::_onError);
    connect(_player.get(), &UrlAudioPlayer::outputChanged, this, &TTSAudioPlayer::_onOutput);
}

TTSAudioPlayer::~TTSAudioPlayer()
{
    // Nothing is reported while the player goes.
    disconnect(_player.get(), nullptr, this, nullptr);
    _player->stop();
    // The engine drops its player from inside the player's own reports (an error, the end of
    // a chapter), so the media player may still be emitting: it goes on the next turn. Not when
    // the application ends: its events are then destroyed with their list locked, and a posted
    // deletion would wait for that lock for good.
    if (QCoreApplication::closingDown())
        _player.reset();
    else
        _player.release()->deleteLater();
}

void TTSAudioPlayer::install()
{
    TTSCloudParts::setPlayerMaker([]() -> std::shared_ptr<TTSPlayer> { return std::make_shared<TTSAudioPlayer>(); });
}

void TTSAudioPlayer::play(const TTSTask &task)
{
    _started = false;
    _duration.reset();
    _position = 0;
    _paused = false;
    _waiting = false;
    const QString source = task.audioSource.value_or(QString());
    if (source.isEmpty()) {
        // An empty URL would load nothing and never end: speech would wait for ever.
        _hasSource = false;
        _player->stop();
        if (TTSPlayerEventListener *l = listener())
            l->onPlayerError(kNoSourceCode, QStringLiteral("播放错误"));
        return;
    }
    _hasSource = true;
    _player->play(QUrl(source));
}

void TTSAudioPlayer::pause()
{
    _player->pause();
}

void TTSAudioPlayer::resume()
{
    _player->resume();
    // Resumed while the output is still missing: the URL player may not report it again.
    if (_hasSource && _player->outputMissing())
        _waitForOutput();
}

void TTSAudioPlayer::stop()
{
    _started = false;
    _duration.reset();
    _hasSource = false;
    _paused = false;
    _waiting = false;
    _player->pause();
    _player->stop();
}

void TTSAudioPlayer::setRate(double rate, bool reloadImmediately)
{
    Q_UNUSED(reloadImmediately)
    Console::log(QStringLiteral("[TTS]:setRate-player:") + NumberText::realText(rate));
    if (rate > 0)
        _rate = rate;
    _player->setPlaybackRate(rate);
}

std::optional<qint64> TTSAudioPlayer::remainingMs() const
{
    if (!_hasSource || !_duration)
        return std::nullopt;
    return qint64(double(std::max<qint64>(*_duration - _position, 0)) / _rate);
}

void TTSAudioPlayer::_onDuration(qint64 ms)
{
    if (_hasSource)
        _duration = ms;
}

void TTSAudioPlayer::_onPosition(qint64 ms)
{
    if (!_hasSource || !_duration || *_duration < 1)
        return;
    _position = ms;
    if (!_started) {
        _started = true;
        if (TTSPlayerEventListener *l = listener())
            l->onPlayerStart();
    }
    // A position reported past the duration still means the end of the text.
    const double progress = std::clamp(double(ms) / double(*_duration), 0.0, 1.0);
    if (TTSPlayerEventListener *l = listener())
        l->onPlayerProgress(progress);
}

void TTSAudioPlayer::_onCompleted()
{
    if (!_hasSource)
        return;
    if (TTSPlayerEventListener *l = listener())
        l->onPlayerCompleted();
}

void TTSAudioPlayer::_onState(UrlAudioPlayer::State state)
{
    if (!_hasSource)
        return;
    _paused = state == UrlAudioPlayer::State::paused;
    if (state == UrlAudioPlayer::State::playing && _player->outputMissing()) {
        _waitForOutput();
        return;
    }
    TTSPlayerState reported = TTSPlayerState::stopped;
    switch (state) {
    case UrlAudioPlayer::State::stopped:
        reported = TTSPlayerState::stopped;
        break;
    case UrlAudioPlayer::State::playing:
        reported = TTSPlayerState::playing;
        break;
    case UrlAudioPlayer::State::paused:
        reported = TTSPlayerState::paused;
        break;
    case UrlAudioPlayer::State::completed:
        reported = TTSPlayerState::finished;
        break;
    }
    _report(reported);
}

void TTSAudioPlayer::_report(TTSPlayerState state)
{
    _waiting = state == TTSPlayerState::loading;
    if (TTSPlayerEventListener *l = listener())
        l->onPlayerStateChanged(state);
}

void TTSAudioPlayer::_onOutput(bool available)
{
    if (!_hasSource)
        return;
    if (!available) {
        // A paused source says so when it is resumed.
        if (!_paused)
            _waitForOutput();
    } else if (_waiting) {
        _report(TTSPlayerState::playing);
    }
}

void TTSAudioPlayer::_waitForOutput()
{
    if (_waiting)
        return;
    _report(TTSPlayerState::loading);
    if (TTSPlayerEventListener *l = listener())
        l->onPlayerOutputMissing();
}

void TTSAudioPlayer::_onError(int code, const QString &message)
{
    if (!_hasSource)
        return;
    _hasSource = false;
    _waiting = false;
    if (TTSPlayerEventListener *l = listener())
        l->onPlayerError(code, message);
}
