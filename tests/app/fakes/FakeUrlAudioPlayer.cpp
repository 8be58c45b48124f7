#include "fakes/FakeUrlAudioPlayer.h"

#include <algorithm>

FakeUrlAudioPlayer::FakeUrlAudioPlayer(QString playerId) : UrlAudioPlayer(std::move(playerId)) {}

void FakeUrlAudioPlayer::play(const QUrl &url)
{
    _timer.stop();
    played.append(url);
    _source = url;
    _position = 0;
    _duration = durations.value(url.toString(), defaultDurationMs);
    _setState(State::playing);
    _timer.start(loadMs, [this] { _loaded(); });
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
    _timer.startRepeating(tickMs, [this] { _tick(); });
}

void FakeUrlAudioPlayer::stop()
{
    ++stops;
    _timer.stop();
    const bool had = _source.has_value() || _state != State::stopped;
    _source.reset();
    _position = 0;
    if (had)
        _setState(State::stopped);
}

void FakeUrlAudioPlayer::_loaded()
{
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
