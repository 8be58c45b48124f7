#pragma once

#include "framework/core/TimeSource.h"

#include <functional>
#include <memory>

// A count-down with a tick callback on the current time source. The creator sets
// the tick period and the time to run, then starts it: the callback gets the time still to run
// at once and after every period, and 0 at the end. One object per count-down; UI thread only.
// The tick callback may cancel or restart the count-down, or destroy the object; what it throws
// is caught and logged.
class TimerUtil {
public:
    explicit TimerUtil(qint64 intervalMs = 0, qint64 totalTimeMs = 0);
    ~TimerUtil();
    TimerUtil(const TimerUtil &) = delete;
    TimerUtil &operator=(const TimerUtil &) = delete;

    // The tick period in milliseconds.
    qint64 interval() const { return _interval; }
    void setInterval(qint64 ms) { _interval = ms; }
    // The time still to run in milliseconds; lowered by `interval` at every tick, 0 at the end.
    qint64 totalTime() const { return _totalTime; }
    void setTotalTime(qint64 ms) { _totalTime = ms; }
    // True from the start of the count-down until it ends or is cancelled.
    bool isActive() const { return _isActive; }

    // Replaces an earlier callback; it takes the remaining milliseconds.
    void setOnTimerTickCallback(std::function<void(qint64)> callback);
    // Does nothing while active, or when `totalTime` or `interval` is 0 or less.
    void startCountDown();
    // Stops the count-down (the final short wait too); `totalTime` keeps its value.
    void cancel();

private:
    void _doCallback(qint64 ms);
    void _onTick();
    void _finish();

    Timer _timer;
    bool _isActive = false;
    qint64 _interval;
    qint64 _totalTime;
    std::function<void(qint64)> _onTimerTickCallback;
    // Bumped at every start and cancel, so code after a callback sees whether the callback
    // cancelled or restarted the count-down.
    quint64 _run = 0;
    // Expires when the object dies, so code after a callback sees whether it still exists.
    std::shared_ptr<int> _life = std::make_shared<int>(0);
};
