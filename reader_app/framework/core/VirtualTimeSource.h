#pragma once

#include "framework/core/TimeSource.h"

#include <map>
#include <utility>

// Time that moves only when told. Installs itself while it lives.
class VirtualTimeSource : public TimeSource {
public:
    explicit VirtualTimeSource(qint64 startMs = 1700000000000);
    ~VirtualTimeSource() override;

    qint64 nowMs() const override { return _now; }
    TimerId startTimer(qint64 delayMs, bool repeat, std::function<void()> fire) override;
    void cancelTimer(TimerId id) override;

    // Moves the clock forward by `ms`, firing every timer that falls due on the way, in order
    // of due time and then of starting. Timers started by callbacks take part.
    void advance(qint64 ms);
    // Fires what is due now without moving the clock.
    void runDue() { advance(0); }
    void setNow(qint64 ms) { _now = ms; }
    std::size_t pendingTimers() const { return _timers.size(); }

private:
    struct Pending {
        qint64 interval;
        bool repeat;
        std::function<void()> fire;
    };
    qint64 _now;
    TimerId _nextId = 1;
    // (due time, id) keeps due order and, within one due time, start order.
    std::map<std::pair<qint64, TimerId>, Pending> _timers;
};
