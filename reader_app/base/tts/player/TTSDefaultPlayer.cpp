#include "base/tts/player/TTSDefaultPlayer.h"

#include "base/tts/TTSPlayerEventListener.h"
#include "framework/utils/Console.h"
#include "tts_plugin/TtsPlugin.h"

int TTSDefaultPlayer::synthesiserRate(double rate)
{
    const double value = rate >= 1 ? 10 * rate - 10 : 20 * rate - 20;
    return int(value); // toward zero
}

void TTSDefaultPlayer::_clearTaskFields()
{
    _started = false;
    _lastWordReached = false;
    _textOffset = 0;
    _utterance.reset();
    _wordLocation.reset();
}

void TTSDefaultPlayer::_changeState(TTSPlayerState state)
{
    _state = state;
    if (TTSPlayerEventListener *target = listener())
        target->onPlayerStateChanged(state);
}

void TTSDefaultPlayer::_changeToSounding()
{
    if (!_outputMissing) {
        _changeState(TTSPlayerState::playing);
        return;
    }
    _changeState(TTSPlayerState::loading);
    if (TTSPlayerEventListener *target = listener())
        target->onPlayerOutputMissing();
}

void TTSDefaultPlayer::_cancelContinuation()
{
    _continueTimer.stop();
    _continueOnResume = false;
}

void TTSDefaultPlayer::play(const TTSTask &task)
{
    _cancelContinuation();
    _clearTaskFields();
    _text = task.spokenText();
    // A new utterance: the synthesiser says again if it has no output.
    _outputMissing = false;
    TtsPlugin::instance().play(*_text);
    _changeState(TTSPlayerState::playing);
}

void TTSDefaultPlayer::pause()
{
    if (_continueTimer.isActive()) {
        // The utterance is already stopped; speak on from the same word at resume.
        _continueTimer.stop();
        _continueOnResume = true;
    } else {
        TtsPlugin::instance().pause();
    }
    _changeState(TTSPlayerState::paused);
}

void TTSDefaultPlayer::resume()
{
    if (_continueOnResume) {
        _continueOnResume = false;
        _updateRate(_pendingRate);
        _continuePlay();
        return;
    }
    TtsPlugin::instance().resume();
    _changeToSounding();
}

void TTSDefaultPlayer::stop()
{
    _cancelContinuation();
    _clearTaskFields();
    _text.reset();
    TtsPlugin::instance().stop();
    _changeState(TTSPlayerState::stopped);
}

void TTSDefaultPlayer::setRate(double rate, bool reloadImmediately)
{
    if (reloadImmediately)
        _updateRateAndContinuePlay(rate);
    else
        _updateRate(rate);
}

void TTSDefaultPlayer::_updateRate(double rate)
{
    const int value = synthesiserRate(rate);
    Console::log(QStringLiteral("[TTS]:setRate-player:%1").arg(value));
    TtsPlugin::instance().setRate(value);
}

void TTSDefaultPlayer::_updateRateAndContinuePlay(double rate)
{
    _pendingRate = rate;
    if (_continueOnResume)
        return; // paused with a restart pending: `resume` applies the newest rate
    if (_continueTimer.isActive()) {
        // A second change within the wait: one restart, at the newest rate.
        _continueTimer.start(kRateRestartDelayMs, [this] {
            _updateRate(_pendingRate);
            _continuePlay();
        });
        return;
    }
    _started = false;
    _lastWordReached = false;
    // Silently stopped, so the completion event the stop may cause is ignored.
    _state = TTSPlayerState::stopped;
    TtsPlugin::instance().stop();
    _continueTimer.start(kRateRestartDelayMs, [this] {
        _updateRate(_pendingRate);
        _continuePlay();
    });
}

void TTSDefaultPlayer::_continuePlay()
{
    if (!_text)
        return;
    QString rest;
    if (_utterance && _wordLocation && *_wordLocation >= 0 && *_wordLocation < _utterance->size()) {
        rest = _utterance->mid(*_wordLocation);
        _textOffset += *_wordLocation;
    } else {
        // No word of this utterance was announced yet: speak it again from its start.
        rest = _text->mid(_textOffset);
    }
    if (rest.isEmpty())
        return;
    // The next word event locates words in the new utterance.
    _utterance.reset();
    _wordLocation.reset();
    _outputMissing = false;
    TtsPlugin::instance().play(rest);
    _changeState(TTSPlayerState::playing);
}

void TTSDefaultPlayer::onWordWillSpeaking(int loc, int len, const QString &string)
{
    _utterance = string;
    _wordLocation = loc;
    if (!_text)
        return;
    const int length = int(_text->size());
    if (loc + _textOffset + len == length)
        _lastWordReached = true;
    const int position = loc + _textOffset;
    if (!_started) {
        _started = true;
        if (TTSPlayerEventListener *target = listener())
            target->onPlayerStart();
        // The listener may have stopped this player.
        if (!_text)
            return;
    }
    if (length > 0) {
        if (TTSPlayerEventListener *target = listener())
            target->onPlayerProgress(double(position) / length);
    }
}

void TTSDefaultPlayer::onComplete(bool finished)
{
    if (!_text || (_state != TTSPlayerState::playing && _state != TTSPlayerState::loading))
        return;
    if (finished || _lastWordReached) {
        _changeState(TTSPlayerState::finished);
        if (TTSPlayerEventListener *target = listener())
            target->onPlayerCompleted();
        return;
    }
    // Not stopped by this player (that clears the text or the state): nothing more will come
    // of this utterance, and waiting for it would leave speech on for good.
    Console::log(QStringLiteral("default player completed unfinished"));
    _fail(QStringLiteral("the utterance ended unfinished"));
}

void TTSDefaultPlayer::onError(const QString &message)
{
    if (!_text || _state == TTSPlayerState::stopped)
        return;
    Console::log(QStringLiteral("[TTS]:synthesiser error - ") + message);
    _fail(message);
}

void TTSDefaultPlayer::_fail(const QString &reason)
{
    // The utterance is over: its completion, which follows, is not reported again.
    _cancelContinuation();
    _clearTaskFields();
    _text.reset();
    _outputMissing = false;
    if (TTSPlayerEventListener *target = listener())
        target->onPlayerError(kSynthesiserErrorCode, reason);
}

void TTSDefaultPlayer::onOutputChanged(bool available)
{
    if (!_text)
        return;
    _outputMissing = !available;
    if (!available && _state == TTSPlayerState::playing) {
        _changeToSounding();
    } else if (available && _state == TTSPlayerState::loading) {
        Console::log(QStringLiteral("[TTS]:sound output back, speech goes on"));
        _changeState(TTSPlayerState::playing);
    }
}
