#pragma once

#include <QtGlobal>

#include <cstdint>
#include <functional>

// Every clock read and timer of the application goes through the current time source, so tests
// can swap in virtual time and run minutes of timers without sleeping.
class TimeSource {
public:
    using TimerId = std::uint64_t;

    virtual ~TimeSource();

    // Wall-clock milliseconds since the Unix epoch.
    virtual qint64 nowMs() const = 0;

    // Calls `fire` on the UI thread after `delayMs` (at once on the next turn when 0 or less),
    // and again every `delayMs` when `repeat` is set, until cancelled. Ids are never 0.
    virtual TimerId startTimer(qint64 delayMs, bool repeat, std::function<void()> fire) = 0;
    // Cancelling an unknown or finished timer does nothing.
    virtual void cancelTimer(TimerId id) = 0;

    // The system source unless a test installed another.
    static TimeSource &current();
    // Installs `source` (not owned); null restores the system source.
    static void install(TimeSource *source);
};

// A timer owned by its user: stops when destroyed, so a callback never outlives its owner.
class Timer {
public:
    Timer() = default;
    ~Timer();
    Timer(const Timer &) = delete;
    Timer &operator=(const Timer &) = delete;

    // Replaces whatever this timer had pending.
    void start(qint64 delayMs, std::function<void()> fire);
    void startRepeating(qint64 intervalMs, std::function<void()> fire);
    void stop();
    bool isActive() const { return _id != 0; }

private:
    TimeSource::TimerId _id = 0;
    TimeSource *_source = nullptr;
};
