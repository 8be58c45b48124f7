#pragma once

#include "framework/core/TimeSource.h"

#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>

// Time that moves only when told. Installs itself while it lives (and puts back the source
// that was current before it when it dies).
class VirtualTimeSource : public TimeSource {
public:
    explicit VirtualTimeSource(qint64 startMs = 1700000000000);
    ~VirtualTimeSource() override;

    qint64 nowMs() const override { return _now; }
    TimerId startTimer(qint64 delayMs, bool repeat, std::function<void()> fire) override;
    void cancelTimer(TimerId id) override;

    // Moves the clock forward by `ms` (0 or less: not at all), firing every timer that falls due
    // on the way, in order of due time and then of starting, with the clock at each one's due
    // time while it runs. Timers started by callbacks take part.
    void advance(qint64 ms);
    // Fires what is due now without moving the clock.
    void runDue() { advance(0); }
    // Sets the clock; timers keep their due times (those now in the past fire at the next
    // `advance` or `runDue`).
    void setNow(qint64 ms) { _now = ms; }
    std::size_t pendingTimers() const { return _timers.size(); }
    // When the earliest pending timer falls due; none while nothing is pending.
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
    qint64 _now;
    // The source installed before this one (expired or empty: the system source).
    std::weak_ptr<TimeSource *> _previous;
    // (due time, id) keeps due order and, within one due time, start order (ids only grow).
    std::map<std::pair<qint64, TimerId>, Pending> _timers;
    std::unordered_map<TimerId, qint64> _dueOf;
};
