/*
 * Simulates a URL audio player on timers of the current time source, so tests can step its
 * loading, progress and end. `play` resets the source and starts a one-shot load timer; `_loaded`
 * then either reports a scripted failure or reports the duration and starts repeating ticks.
 * `_tick` moves the position forward until it reaches the duration, then completes. Losing the
 * sound output, either through `setOutput(false)` or by having none at load, stops the timer and
 * sets `_waiting`; restoring it restarts whichever timer was cut off. Each public request is also
 * counted or recorded for assertions.
 */
#include "fakes/FakeUrlAudioPlayer.h"

#include <algorithm>

FakeUrlAudioPlayer::FakeUrlAudioPlayer(QString playerId) : UrlAudioPlayer(std::move(playerId)) {}

void FakeUrlAudioPlayer::play(const QUrl &url)
{
    _timer.stop();
    played.append(url);
    _source = url;
    _position = 0;
    _waiting = false;
    _hasLoaded = false;
    // URLs not listed in `durations` last `defaultDurationMs`; the duration is only reported once
    // the load timer fires.
    _duration = durations.value(url.toString(), defaultDurationMs);
    _setState(State::playing);
    _timer.start(loadMs, [this] { _loaded(); });
}

void FakeUrlAudioPlayer::setOutput(bool available)
{
    _output = available;
    if (!_source || _state == State::completed)
        return;
    if (!available) {
        _waitForOutput();
        return;
    }
    if (!_waiting)
        return;
    _waiting = false;
    if (_state == State::playing) {
        // `_hasLoaded` tells which step was cut off: a loaded source goes on ticking from its kept
        // position, and one that had not loaded starts its load again.
        if (_hasLoaded)
            _timer.startRepeating(tickMs, [this] { _tick(); });
        else
            _timer.start(loadMs, [this] { _loaded(); });
    }
    emit outputChanged(true);
}

void FakeUrlAudioPlayer::_waitForOutput()
{
    if (_waiting)
        return;
    _waiting = true;
    _timer.stop();
    emit outputChanged(false);
}

void FakeUrlAudioPlayer::pause()
{
    ++pauses;
    if (_state != State::playing)
        return;
    _timer.stop();
    _setState(State::paused);
}

void FakeUrlAudioPlayer::resume()
{
    ++resumes;
    if (_state != State::paused)
        return;
    _setState(State::playing);
    if (!_waiting)
        _timer.startRepeating(tickMs, [this] { _tick(); });
}

void FakeUrlAudioPlayer::stop()
{
    ++stops;
    _timer.stop();
    const bool had = _source.has_value() || _state != State::stopped;
    _source.reset();
    _position = 0;
    _waiting = false;
    if (had)
        _setState(State::stopped);
}

void FakeUrlAudioPlayer::_loaded()
{
    if (!_output) {
        _waitForOutput();
        return;
    }
    _hasLoaded = true;
    const auto failure = failures.constFind(_source->toString());
    if (failure != failures.cend()) {
        emit errorOccurred(failure->first, failure->second);
        return;
    }
    emit durationChanged(_duration);
    emit positionChanged(0);
    _timer.startRepeating(tickMs, [this] { _tick(); });
}

void FakeUrlAudioPlayer::_tick()
{
    // The last tick is clipped to the duration: with 250 ms and 100 ms ticks the positions are
    // 100, 200 and 250, and the third tick completes.
    _position = std::min(_position + tickMs, _duration);
    emit positionChanged(_position);
    if (_position < _duration)
        return;
    _timer.stop();
    _setState(State::completed);
    emit completed();
}

void FakeUrlAudioPlayer::_setState(State state)
{
    if (_state == state)
        return;
    _state = state;
    emit stateChanged(state);
}
