#include "framework/core/TimeSource.h"

#include "framework/utils/Console.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QObject>
#include <QThread>
#include <QTimerEvent>

#include <algorithm>
#include <climits>
#include <exception>
#include <time.h>
#include <unordered_map>

namespace {

// The process's own clock: wall time from the system, steady time from the boot-time clock,
// timers as Qt timers of one helper object that lives on the UI thread. A Qt timer takes at most
// INT_MAX ms, so longer delays are served in pieces.
class SystemTimeSource final : public TimeSource, private QObject {
public:
    ~SystemTimeSource() override
    {
        for (const auto &[qtId, id] : _byQtId)
            QObject::killTimer(qtId);
    }

    qint64 nowMs() const override { return QDateTime::currentMSecsSinceEpoch(); }
    qint64 steadyMs() const override
    {
        // The boot-time clock: immune to wall-clock steps like the monotonic one, and it also
        // counts a suspend, so an age (a cached audio URL's) is right after the machine wakes.
        timespec now {};
        ::clock_gettime(CLOCK_BOOTTIME, &now);
        return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
    }

    TimerId startTimer(qint64 delayMs, bool repeat, std::function<void()> fire) override
    {
        Q_ASSERT_X(QThread::currentThread() == QObject::thread(), "TimeSource",
                   "timers are started on the UI thread only");
        const TimerId id = nextTimerId();
        Entry entry;
        entry.intervalMs = repeat ? std::max<qint64>(delayMs, 1) : std::max<qint64>(delayMs, 0);
        entry.repeat = repeat;
        entry.fire = std::make_shared<std::function<void()>>(std::move(fire));
        _entries.emplace(id, std::move(entry));
        arm(id, _entries.at(id).intervalMs);
        return id;
    }

    void cancelTimer(TimerId id) override
    {
        const auto it = _entries.find(id);
        if (it == _entries.end())
            return;
        disarm(it->second);
        _entries.erase(it);
    }

protected:
    void timerEvent(QTimerEvent *event) override
    {
        const auto byQt = _byQtId.find(event->timerId());
        if (byQt == _byQtId.end()) {
            QObject::killTimer(event->timerId());
            return;
        }
        const TimerId id = byQt->second;
        Entry &entry = _entries.at(id);
        if (entry.restMs > 0) {
            // A piece of a long delay has passed; wait for the next one.
            disarm(entry);
            arm(id, entry.restMs);
            return;
        }
        const std::shared_ptr<std::function<void()>> fire = entry.fire;
        if (!entry.repeat) {
            disarm(entry);
            _entries.erase(id);
        } else if (entry.chunked) {
            disarm(entry);
            arm(id, entry.intervalMs);
        }
        // The callback may cancel or start timers; `entry` is not touched after this.
        invokeGuarded(*fire);
    }

private:
    struct Entry {
        qint64 intervalMs = 0;
        bool repeat = false;
        std::shared_ptr<std::function<void()>> fire;
        int qtId = 0;
        // What remains of a delay longer than one Qt timer once the current piece has passed.
        qint64 restMs = 0;
        bool chunked = false;
    };

    void arm(TimerId id, qint64 delayMs)
    {
        Entry &entry = _entries.at(id);
        const qint64 piece = std::min<qint64>(delayMs, INT_MAX);
        entry.restMs = delayMs - piece;
        entry.chunked = entry.chunked || entry.restMs > 0;
        // A repeating Qt timer serves a repeating entry whose period fits; anything else is
        // re-armed by hand at each event.
        entry.qtId = QObject::startTimer(int(piece), Qt::PreciseTimer);
        if (entry.qtId == 0) {
            Console::log(QStringLiteral("[TimeSource] a timer could not be started (no event loop "
                                        "on this thread)"));
            return;
        }
        _byQtId.emplace(entry.qtId, id);
    }

    void disarm(Entry &entry)
    {
        if (entry.qtId == 0)
            return;
        QObject::killTimer(entry.qtId);
        _byQtId.erase(entry.qtId);
        entry.qtId = 0;
    }

    std::unordered_map<TimerId, Entry> _entries;
    std::unordered_map<int, TimerId> _byQtId;
};

SystemTimeSource &systemSource()
{
    // Destroyed with the module (at unload or exit), which stops every Qt timer it started, so no
    // timer outlives the code of its callback.
    static SystemTimeSource source;
    return source;
}

TimeSource *g_installed = nullptr;
TimeSource::TimerId g_lastTimerId = 0;

} // namespace

TimeSource::TimeSource()
    : _self(std::make_shared<TimeSource *>(this))
{
}

TimeSource::~TimeSource()
{
    if (g_installed == this)
        g_installed = nullptr;
}

TimeSource &TimeSource::current()
{
    return g_installed ? *g_installed : systemSource();
}

void TimeSource::install(TimeSource *source)
{
    g_installed = source == &systemSource() ? nullptr : source;
}

TimeSource::TimerId TimeSource::nextTimerId()
{
    return ++g_lastTimerId;
}

void TimeSource::invokeGuarded(const std::function<void()> &fire)
{
    if (!fire)
        return;
    try {
        fire();
    } catch (const std::exception &error) {
        Console::log(QStringLiteral("[TimeSource] a timer callback threw: ")
                     + QString::fromUtf8(error.what()));
    } catch (...) {
        Console::log(QStringLiteral("[TimeSource] a timer callback threw an unknown exception"));
    }
}

Timer::~Timer()
{
    stop();
}

void Timer::start(qint64 delayMs, std::function<void()> fire)
{
    stop();
    TimeSource &source = TimeSource::current();
    _source = source.handle();
    // The one-shot id is cleared before the callback runs, so inside it the timer is inactive
    // and may be restarted, stopped or destroyed along with its owner.
    const TimeSource::TimerId id = source.startTimer(
        delayMs, false, [this, fire = std::move(fire)] {
            _id = 0;
            if (fire)
                fire();
        });
    _id = id;
}

void Timer::startRepeating(qint64 intervalMs, std::function<void()> fire)
{
    stop();
    TimeSource &source = TimeSource::current();
    _source = source.handle();
    _id = source.startTimer(intervalMs, true, std::move(fire));
}

void Timer::stop()
{
    const TimeSource::TimerId id = _id;
    _id = 0;
    if (id == 0)
        return;
    if (const std::shared_ptr<TimeSource *> source = _source.lock())
        (*source)->cancelTimer(id);
    _source.reset();
}
