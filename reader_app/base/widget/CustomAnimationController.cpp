/*
 * Drives a 0..1 position over time for the animation views: the public calls set the mode
 * (_repeat, _mirror) and hand a direction to _run, which starts a repeating timer on the current
 * time source; each _tick advances by the elapsed share of _duration and handles the ends. Status
 * changes only through _setStatus, which emits on change, while running() follows _direction.
 * After dispose the public entry points return early.
 */
#include "base/widget/CustomAnimationController.h"

#include <algorithm>
#include <cmath>

CustomAnimationController::CustomAnimationController(QObject *parent) : QObject(parent) {}

CustomAnimationController::~CustomAnimationController() = default;

void CustomAnimationController::setDuration(int duration)
{
    // Kept once any run has started, and for zero or negative values.
    if (_durationFixed || duration == _duration || duration <= 0)
        return;
    _duration = duration;
    emit durationChanged();
}

void CustomAnimationController::setPosition(double position)
{
    if (_disposed)
        return;
    _ticker.stop();
    _direction = 0;
    _repeat = false;
    position = std::clamp(position, 0.0, 1.0);
    if (position != _position) {
        _position = position;
        emit positionChanged();
    }
    // As the toolkit does: a jump to an end is a rest there.
    if (position <= 0.0)
        _setStatus(Status::dismissed);
    else if (position >= 1.0)
        _setStatus(Status::completed);
}

void CustomAnimationController::forward()
{
    _repeat = false;
    _run(1);
}

void CustomAnimationController::reverse()
{
    _repeat = false;
    _run(-1);
}

void CustomAnimationController::repeat(bool mirror)
{
    _repeat = true;
    _mirror = mirror;
    _run(1);
}

void CustomAnimationController::runFrom(double position, bool forwards)
{
    if (_disposed)
        return;
    // Emits even when the value is unchanged and sets no resting status, unlike setPosition; _run
    // reports the end if it is already there.
    _position = std::clamp(position, 0.0, 1.0);
    emit positionChanged();
    _repeat = false;
    _run(forwards ? 1 : -1);
}

void CustomAnimationController::stop()
{
    _ticker.stop();
    _direction = 0;
    _repeat = false;
}

void CustomAnimationController::apply(int runningType)
{
    if (_disposed)
        return;
    // An int matching no member falls through every case and does nothing.
    switch (CustomAnimationRunningType(runningType)) {
    case CustomAnimationRunningType::play:
        forward();
        break;
    case CustomAnimationRunningType::playReverse:
        reverse();
        break;
    case CustomAnimationRunningType::playFromStart:
        // setPosition first stops any run and rests at the end, so the run starts from there.
        setPosition(0.0);
        forward();
        break;
    case CustomAnimationRunningType::playReverseFromEnd:
        setPosition(1.0);
        reverse();
        break;
    case CustomAnimationRunningType::loop:
        repeat(false);
        break;
    case CustomAnimationRunningType::mirror:
        repeat(true);
        break;
    case CustomAnimationRunningType::stop:
        stop();
        break;
    }
}

void CustomAnimationController::dispose()
{
    stop();
    _disposed = true;
}

void CustomAnimationController::_run(int direction)
{
    if (_disposed)
        return;
    // From here on setDuration ignores changes. A repeat may start from 1: its first tick wraps or
    // turns.
    _durationFixed = true;
    _direction = direction;
    // Already at the end it runs to: a run of no length ends at once.
    if ((direction > 0 && _position >= 1.0 && !_repeat) || (direction < 0 && _position <= 0.0)) {
        _ticker.stop();
        _direction = 0;
        _setStatus(direction > 0 ? Status::completed : Status::dismissed);
        return;
    }
    _setStatus(direction > 0 ? Status::forward : Status::reverse);
    // Timing starts now, so the first tick counts only the time since this call.
    _lastTick = TimeSource::current().steadyMs();
    _ticker.startRepeating(kTickMs, [this] { _tick(); });
}

void CustomAnimationController::_tick()
{
    const qint64 now = TimeSource::current().steadyMs();
    // E.g. 16 ms of a 250 ms duration moves the position by 0.064.
    const double step = double(now - _lastTick) / double(_duration);
    _lastTick = now;
    double position = _position + _direction * step;

    bool ended = false;
    if (position >= 1.0) {
        if (_repeat && _mirror) {
            // Turns at the end, keeping the overshoot so the pace stays even.
            position = std::max(0.0, 2.0 - position);
            _direction = -1;
            _setStatus(Status::reverse);
        } else if (_repeat) {
            // Starts over from 0 keeping the overshoot: 1.05 becomes 0.05.
            position = std::fmod(position, 1.0);
        } else {
            position = 1.0;
            ended = true;
        }
    } else if (position <= 0.0) {
        if (_repeat && _mirror) {
            // The mirrored turn at 0: -0.03 becomes 0.03 and the run heads forwards again.
            position = std::min(1.0, -position);
            _direction = 1;
            _setStatus(Status::forward);
        } else {
            position = 0.0;
            ended = true;
        }
    }
    if (position != _position) {
        _position = position;
        emit positionChanged();
    }
    if (ended) {
        // The direction is read before it is cleared so the end reports completed or dismissed;
        // the position was emitted first, so listeners of the end see the final value.
        const int direction = _direction;
        _ticker.stop();
        _direction = 0;
        _setStatus(direction > 0 ? Status::completed : Status::dismissed);
    }
}

void CustomAnimationController::_setStatus(Status status)
{
    // A repeated status emits nothing.
    if (status == _status)
        return;
    _status = status;
    emit statusChanged(int(status));
}
