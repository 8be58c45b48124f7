#pragma once

#include "framework/core/TimeSource.h"

#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>

// Time that moves only when told. Installs itself while it lives (and puts back the source
// that was current before it when it dies). The wall clock starts at `startMs`, the steady clock
// with it; timers run on the steady clock, and the wall clock can be stepped on its own.
class VirtualTimeSource : public TimeSource {
public:
    explicit VirtualTimeSource(qint64 startMs = 1700000000000);
    ~VirtualTimeSource() override;

    qint64 nowMs() const override { return _now + _wallOffset; }
    qint64 steadyMs() const override { return _now; }
    TimerId startTimer(qint64 delayMs, bool repeat, std::function<void()> fire) override;
    void cancelTimer(TimerId id) override;

    // Moves the clock forward by `ms` (0 or less: not at all), firing every timer that falls due
    // on the way, in order of due time and then of starting, with the clock at each one's due
    // time while it runs. Timers started by callbacks take part.
    void advance(qint64 ms);
    // Fires what is due now without moving the clock.
    void runDue() { advance(0); }
    // Moves both clocks, so that the wall clock reads `ms`, without firing anything: time a test
    // skips, not a clock step (that is `stepWallClock`). Timers keep their due times (those now
    // in the past fire at the next `advance` or `runDue`).
    void setNow(qint64 ms) { _now = ms - _wallOffset; }
    // Steps the wall clock alone by `deltaMs`, either way, as NTP or the user does; the steady
    // clock and the timers go on as before.
    void stepWallClock(qint64 deltaMs) { _wallOffset += deltaMs; }
    std::size_t pendingTimers() const { return _timers.size(); }
    // When the earliest pending timer falls due, on the steady clock; none while nothing is
    // pending.
    std::optional<qint64> nextDueMs() const
    {
        return _timers.empty() ? std::nullopt : std::optional<qint64>(_timers.begin()->first.first);
    }

private:
    struct Pending {
        qint64 interval;
        bool repeat;
        // Shared so a repeating callback stays alive while it cancels its own timer.
        std::shared_ptr<std::function<void()>> fire;
    };
    // The steady clock, on which the timers run; the wall clock is it plus the offset.
    qint64 _now;
    qint64 _wallOffset = 0;
    // The source installed before this one (expired or empty: the system source).
    std::weak_ptr<TimeSource *> _previous;
    // (due time, id) keeps due order and, within one due time, start order (ids only grow).
    std::map<std::pair<qint64, TimerId>, Pending> _timers;
    std::unordered_map<TimerId, qint64> _dueOf;
};
