/*
 * Timers sit in a map ordered by (due time, id), and a second map from id to due time gives
 * cancelTimer the key to erase. advance takes the earliest entry while it is due by the target,
 * reschedules it if it repeats, and then runs its callback.
 */
#include "framework/core/VirtualTimeSource.h"

#include <algorithm>

VirtualTimeSource::VirtualTimeSource(qint64 startMs)
    : _now(startMs)
{
    _previous = TimeSource::current().handle();
    install(this);
}

VirtualTimeSource::~VirtualTimeSource()
{
    // This runs only if nothing was installed after this source. An expired predecessor locks to
    // null, and install reads null as the system source.
    if (&TimeSource::current() == this) {
        const std::shared_ptr<TimeSource *> previous = _previous.lock();
        install(previous ? *previous : nullptr);
    }
}

TimeSource::TimerId VirtualTimeSource::startTimer(qint64 delayMs, bool repeat,
                                                  std::function<void()> fire)
{
    const TimerId id = nextTimerId();
    // A one-shot delay of -5 becomes 0, due at once on the next runDue. A repeating delay of 0
    // becomes 1.
    const qint64 interval = repeat ? std::max<qint64>(delayMs, 1) : std::max<qint64>(delayMs, 0);
    const qint64 due = _now + interval;
    _timers.emplace(std::make_pair(due, id),
                    Pending{interval, repeat,
                            std::make_shared<std::function<void()>>(std::move(fire))});
    _dueOf.emplace(id, due);
    return id;
}

void VirtualTimeSource::cancelTimer(TimerId id)
{
    const auto due = _dueOf.find(id);
    if (due == _dueOf.end())
        return;
    _timers.erase(std::make_pair(due->second, id));
    _dueOf.erase(due);
}

void VirtualTimeSource::advance(qint64 ms)
{
    const qint64 target = _now + std::max<qint64>(ms, 0);
    while (!_timers.empty()) {
        const auto first = _timers.begin();
        const auto [due, id] = first->first;
        if (due > target)
            break;
        // setNow can leave a timer overdue; the clock never goes back to fire it.
        _now = std::max(_now, due);
        Pending pending = std::move(first->second);
        _timers.erase(first);
        _dueOf.erase(id);
        if (pending.repeat) {
            // Rescheduled before the callback, under the same id, so the callback may cancel it.
            const qint64 next = due + pending.interval;
            // The next due time counts from this due time, not from the clock. With period 100,
            // due 1000 and the clock set to 1350, one runDue fires at 1000, 1100, 1200 and 1300,
            // and the timer is left due at 1400.
            _timers.emplace(std::make_pair(next, id), pending);
            _dueOf.emplace(id, next);
        }
        invokeGuarded(*pending.fire);
    }
    _now = std::max(_now, target);
}
