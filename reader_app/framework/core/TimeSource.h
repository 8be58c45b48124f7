#pragma once

#include <QtGlobal>

#include <cstdint>
#include <functional>
#include <memory>

// Every clock read and timer of the application goes through the current time source, so tests
// can swap in virtual time and run minutes of timers without sleeping. UI thread only.
class TimeSource {
public:
    using TimerId = std::uint64_t;

    virtual ~TimeSource();

    // Wall-clock milliseconds since the Unix epoch: for dates shown, stored or sent. The user, NTP
    // or a dual boot may step it either way at any moment, so it never measures an interval.
    virtual qint64 nowMs() const = 0;
    // Milliseconds on a clock that only moves forward, at the pace of real time (a suspend
    // included), whatever is done to the wall clock: what every "time since" is measured on. Its
    // zero means nothing, and it does not survive the process.
    virtual qint64 steadyMs() const = 0;

    // Calls `fire` on the UI thread after `delayMs` (at once on the next turn when 0 or less),
    // and again every `delayMs` when `repeat` is set, until cancelled (a repeating period of 0 or
    // less counts as 1 ms, so a repeating timer never spins). Ids are never 0 and are unique
    // across every source of the process. An exception thrown by `fire` is caught and logged.
    virtual TimerId startTimer(qint64 delayMs, bool repeat, std::function<void()> fire) = 0;
    // Cancelling an unknown or finished timer does nothing; a callback may cancel its own timer.
    virtual void cancelTimer(TimerId id) = 0;

    // The system source unless a test installed another.
    static TimeSource &current();
    // Installs `source` (not owned); null restores the system source.
    static void install(TimeSource *source);

    // A handle that expires when this source is destroyed (what `Timer` holds on to).
    std::weak_ptr<TimeSource *> handle() const { return _self; }

protected:
    TimeSource();
    // The next id of the process-wide sequence (never 0).
    static TimerId nextTimerId();
    // Calls a timer's callback, catching and logging what it throws.
    static void invokeGuarded(const std::function<void()> &fire);

private:
    std::shared_ptr<TimeSource *> _self;
};

// A timer owned by its user: stops when destroyed, so a callback never outlives its owner. It
// stays with the source that was current when it started, and goes quiet if that source dies.
class Timer {
public:
    Timer() = default;
    ~Timer();
    Timer(const Timer &) = delete;
    Timer &operator=(const Timer &) = delete;

    // Replaces whatever this timer had pending. A one-shot timer is inactive while its
    // callback runs; the callback may restart, stop or destroy the timer.
    void start(qint64 delayMs, std::function<void()> fire);
    void startRepeating(qint64 intervalMs, std::function<void()> fire);
    void stop();
    bool isActive() const { return _id != 0 && !_source.expired(); }

private:
    TimeSource::TimerId _id = 0;
    std::weak_ptr<TimeSource *> _source;
};
