/*
 * Tests the time sources. A VirtualTimeSource replaces TimeSource::current while it lives and
 * fires timers only when advance or runDue is called. The system source runs real timers on the
 * event loop. Timer is a wrapper over whichever source is current. Virtual tests express times as
 * milliseconds after kStart. One test starts a separate probe process under libfaketime to show
 * that the system steady clock ignores wall-clock steps. spinUntil from test_support waits on a
 * condition, with an optional timeout.
 */
#include "FakeTime.h"
#include "TestSupport.h"

#include "framework/core/TimeSource.h"
#include "framework/core/VirtualTimeSource.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

namespace {

using test_support::spinUntil;

// One firing, with a defaulted == and a PrintTo so that gtest failures show entries as name@time.
struct Fired {
    QString name;
    qint64 at; // virtual milliseconds after the start
    bool operator==(const Fired &) const = default;
};

// gtest finds this by argument-dependent lookup when it prints a Fired value.
void PrintTo(const Fired &fired, std::ostream *os)
{
    *os << fired.name.toStdString() << "@" << fired.at;
}

// The wall-clock reading a newly made VirtualTimeSource reports, as the first test checks.
constexpr qint64 kStart = 1700000000000;

TEST(VirtualTimeSourceTest, InstallsItselfWhileItLivesAndPutsBackThePreviousSource)
{
    TimeSource *system = &TimeSource::current();
    {
        VirtualTimeSource outer;
        EXPECT_EQ(&TimeSource::current(), &outer);
        EXPECT_EQ(TimeSource::current().nowMs(), kStart);
        {
            VirtualTimeSource inner(5);
            EXPECT_EQ(&TimeSource::current(), &inner);
        }
        // Destroying the inner source restores the outer one, so sources nest like a stack.
        EXPECT_EQ(&TimeSource::current(), &outer);
    }
    EXPECT_EQ(&TimeSource::current(), system);
    const qint64 wall = QDateTime::currentMSecsSinceEpoch();
    // With every virtual source gone, current() is the system source again and reads within a
    // minute of the real wall clock.
    EXPECT_LE(std::abs(TimeSource::current().nowMs() - wall), 60000);
}

TEST(VirtualTimeSourceTest, FiresInOrderOfDueTimeThenOfStartingWithTheClockAtTheDueTime)
{
    VirtualTimeSource time;
    std::vector<Fired> fired;
    auto record = [&](const char *name) {
        return [&fired, &time, name] { fired.push_back({name, time.nowMs() - kStart}); };
    };
    time.startTimer(30, false, record("c30"));
    time.startTimer(10, false, record("a10"));
    time.startTimer(20, false, record("b20"));
    time.startTimer(10, false, record("a10-second"));
    // Zero and negative delays are due at once. They fire at 0 in start order, ahead of a10.
    time.startTimer(0, false, record("zero"));
    time.startTimer(-7, false, record("negative"));
    EXPECT_EQ(time.pendingTimers(), 6u);

    time.advance(25);
    // Equal due times fire in start order, so a10 comes before a10-second, and the clock reads
    // each timer's due time while its callback runs.
    const std::vector<Fired> early{{"zero", 0}, {"negative", 0}, {"a10", 10},
                                   {"a10-second", 10}, {"b20", 20}};
    EXPECT_EQ(fired, early);
    EXPECT_EQ(time.nowMs(), kStart + 25);

    // At 29 ms c30 is not yet due; the 30th millisecond fires it, so a due time counts as reached
    // when the clock equals it.
    time.advance(4);
    EXPECT_EQ(fired.size(), 5u);
    time.advance(1);
    ASSERT_EQ(fired.size(), 6u);
    EXPECT_EQ(fired.back(), (Fired{"c30", 30}));
    EXPECT_EQ(time.pendingTimers(), 0u);
}

TEST(VirtualTimeSourceTest, TimersStartedByCallbacksTakePartInTheSameAdvance)
{
    VirtualTimeSource time;
    std::vector<Fired> fired;
    time.startTimer(10, false, [&] {
        fired.push_back({"first", time.nowMs() - kStart});
        time.startTimer(5, false, [&] {
            fired.push_back({"child", time.nowMs() - kStart});
            time.startTimer(0, false, [&] { fired.push_back({"grandchild", time.nowMs() - kStart}); });
        });
        time.startTimer(50, false, [&] { fired.push_back({"late", time.nowMs() - kStart}); });
    });
    // The child started at 10 with a 5 ms delay is due at 15, inside this advance, and its 0 ms
    // grandchild also runs at 15. Late is due at 60, beyond 20.
    time.advance(20);
    const std::vector<Fired> expected{{"first", 10}, {"child", 15}, {"grandchild", 15}};
    EXPECT_EQ(fired, expected);
    EXPECT_EQ(time.pendingTimers(), 1u);
    // 20 + 40 = 60 reaches late's due time exactly.
    time.advance(40);
    EXPECT_EQ(fired.back(), (Fired{"late", 60}));
}

TEST(VirtualTimeSourceTest, RunDueFiresWhatIsDueWithoutMovingTheClock)
{
    VirtualTimeSource time;
    int fired = 0;
    time.startTimer(0, false, [&] { ++fired; });
    time.startTimer(1, false, [&] { ++fired; });
    // Only the zero-delay timer is due; the 1 ms one waits.
    time.runDue();
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(time.nowMs(), kStart);
    // setNow moves the clock without firing anything; the next runDue fires what is now due.
    time.setNow(kStart + 100);
    time.runDue();
    EXPECT_EQ(fired, 2);
    EXPECT_EQ(time.nowMs(), kStart + 100);
}

TEST(VirtualTimeSourceTest, TheWallClockStepsAloneWhileTheSteadyClockAndTheTimersGoOn)
{
    VirtualTimeSource time;
    const qint64 steadyStart = time.steadyMs();
    std::vector<qint64> firedAtSteady;
    time.startTimer(100, false, [&] { firedAtSteady.push_back(time.steadyMs() - steadyStart); });
    // Stepping the wall clock a day back leaves the steady clock and the timer's due time
    // unchanged.
    time.stepWallClock(-86400000);
    EXPECT_EQ(time.nowMs(), kStart - 86400000);
    EXPECT_EQ(time.steadyMs(), steadyStart);
    time.advance(60);
    // A forward step of 365 days must not fire the 100 ms timer, because timers follow steady
    // time.
    time.stepWallClock(qint64(365) * 86400000);
    EXPECT_EQ(time.steadyMs() - steadyStart, 60);
    EXPECT_TRUE(firedAtSteady.empty()) << "a step forward fired a timer";
    time.advance(40);
    EXPECT_EQ(firedAtSteady, std::vector<qint64>{100});
    // The wall clock equals kStart - 1 day + 365 days + 100 ms of advance.
    EXPECT_EQ(time.nowMs(), kStart - 86400000 + qint64(365) * 86400000 + 100);
    // Skipping time moves both clocks, and keeps what lies between them.
    time.setNow(kStart);
    EXPECT_EQ(time.nowMs(), kStart);
    // The net offset of the two steps, 364 days, survives setNow.
    EXPECT_EQ(time.nowMs() - time.steadyMs(), qint64(364) * 86400000);
}

TEST(SystemTimeSourceTest, TheSteadyClockMovesWithRealTime)
{
    TimeSource &system = TimeSource::current();
    const qint64 before = system.steadyMs();
    QElapsedTimer elapsed;
    elapsed.start();
    // Busy-waits for at least 20 ms of real time; the upper bound only rejects a badly wrong
    // clock.
    ASSERT_TRUE(spinUntil([&] { return elapsed.elapsed() >= 20; }));
    const qint64 after = system.steadyMs();
    EXPECT_GE(after - before, 20);
    EXPECT_LT(after - before, 60000);
}

// The system source's steady clock read in a process whose wall clock libfaketime steps a day
// forward, then two days back: the wall clock jumps, the steady clock moves on only by the time
// that passed.
TEST(SystemTimeSourceTest, TheSteadyClockDoesNotFollowAStepOfTheWallClock)
{
    // An empty string means libfaketime is usable; otherwise the assert prints the reason.
    const QString problem = fake_time::missing(LIBFAKETIME_PATH);
    ASSERT_TRUE(problem.isEmpty()) << problem.toStdString();
    QTemporaryDir dir;
    const QString stamp = dir.filePath("stamp");
    // fake_time::step writes the offset into the stamp file that the probe's environment points
    // libfaketime at.
    ASSERT_TRUE(fake_time::step(stamp, "+0"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const auto &[name, value] : fake_time::environment(LIBFAKETIME_PATH, stamp))
        env.insert(name, value);
    QProcess probe;
    probe.setProcessEnvironment(env);
    probe.start(STEADY_CLOCK_PROBE_PATH);
    ASSERT_TRUE(probe.waitForStarted(30000)) << probe.errorString().toStdString();
    // "<wall> <steady>" in milliseconds, read now.
    const auto read = [&probe]() -> std::pair<qint64, qint64> {
        // A newline asks the probe for one reading.
        probe.write("\n");
        QByteArray line;
        spinUntil(
            [&] {
                probe.waitForReadyRead(10);
                line += probe.readAll();
                // Stops at a full line or when the probe exits, so a dead probe does not wait out
                // the whole 30 s.
                return line.endsWith('\n') || probe.state() == QProcess::NotRunning;
            },
            30000);
        const QList<QByteArray> parts = line.trimmed().split(' ');
        if (parts.size() != 2)
            return {0, 0};
        return {parts[0].toLongLong(), parts[1].toLongLong()};
    };
    constexpr qint64 kDay = 86400000;
    // Time a loaded machine may take between two readings.
    constexpr qint64 kSlack = 60000;
    const auto [wall0, steady0] = read();
    ASSERT_TRUE(fake_time::step(stamp, "+1d"));
    const auto [wall1, steady1] = read();
    // Going from +1d to -1d is a two-day step backwards.
    ASSERT_TRUE(fake_time::step(stamp, "-1d"));
    const auto [wall2, steady2] = read();
    probe.closeWriteChannel();
    probe.waitForFinished(10000);

    ASSERT_NE(wall0, 0) << "no reading from the probe";
    ASSERT_NE(wall2, 0) << "no reading from the probe";
    // The steps did happen.
    EXPECT_GE(wall1 - wall0, kDay) << "libfaketime did not step the wall clock";
    EXPECT_LT(wall1 - wall0, kDay + kSlack);
    // wall2 - wall1 is minus two days plus the real time that passed, so it lies in [-2 days, -2
    // days + slack).
    EXPECT_GE(wall2 - wall1, -2 * kDay);
    EXPECT_LT(wall2 - wall1, -2 * kDay + kSlack) << "libfaketime did not step the wall clock";
    // The steady clock did not take them.
    EXPECT_GE(steady1 - steady0, 0);
    EXPECT_LT(steady1 - steady0, kSlack) << "the steady clock followed the wall clock a day forward";
    EXPECT_GE(steady2 - steady1, 0) << "the steady clock followed the wall clock two days back";
    EXPECT_LT(steady2 - steady1, kSlack);
}

TEST(VirtualTimeSourceTest, CancelInsideACallbackStopsOtherTimersAndItsOwnRepeatingTimer)
{
    VirtualTimeSource time;
    std::vector<Fired> fired;
    TimeSource::TimerId victim = time.startTimer(20, false, [&] { fired.push_back({"victim", 0}); });
    time.startTimer(10, false, [&] {
        fired.push_back({"killer", time.nowMs() - kStart});
        time.cancelTimer(victim);
        time.cancelTimer(victim); // twice: nothing
    });
    int repeats = 0;
    TimeSource::TimerId repeating = 0;
    // repeating is assigned before its callback can run, because callbacks fire only inside
    // advance.
    repeating = time.startTimer(7, true, [&] {
        if (++repeats == 3)
            time.cancelTimer(repeating);
    });
    time.advance(1000);
    const std::vector<Fired> expected{{"killer", 10}};
    EXPECT_EQ(fired, expected);
    // It fires at 7, 14 and 21 ms, then cancels itself from inside its own callback.
    EXPECT_EQ(repeats, 3);
    EXPECT_EQ(time.pendingTimers(), 0u);
    // Cancelling an id that is not pending does nothing.
    time.cancelTimer(123456789); // unknown: nothing
}

TEST(VirtualTimeSourceTest, RepeatingTimersFireEveryPeriodUntilCancelled)
{
    VirtualTimeSource time;
    std::vector<qint64> at;
    const TimeSource::TimerId id =
        time.startTimer(100, true, [&] { at.push_back(time.nowMs() - kStart); });
    // Each period counts from the last due time: 100, 200 and 300 within 350 ms, then 400 after 50
    // more.
    time.advance(350);
    EXPECT_EQ(at, (std::vector<qint64>{100, 200, 300}));
    time.advance(50);
    EXPECT_EQ(at, (std::vector<qint64>{100, 200, 300, 400}));
    EXPECT_EQ(time.pendingTimers(), 1u);
    time.cancelTimer(id);
    time.advance(1000);
    EXPECT_EQ(at.size(), 4u);
    EXPECT_EQ(time.pendingTimers(), 0u);
}

TEST(VirtualTimeSourceTest, ARepeatingPeriodOfZeroCountsAsOneMillisecond)
{
    VirtualTimeSource time;
    int fired = 0;
    time.startTimer(0, true, [&] { ++fired; });
    // A period of 0 repeats every millisecond, so 5 ms gives five firings.
    time.advance(5);
    EXPECT_EQ(fired, 5);
}

TEST(VirtualTimeSourceTest, IdsAreNeverZeroAndUniqueAcrossSources)
{
    std::vector<TimeSource::TimerId> ids;
    {
        VirtualTimeSource first;
        ids.push_back(first.startTimer(1, false, [] {}));
        ids.push_back(first.startTimer(1, false, [] {}));
    }
    VirtualTimeSource second;
    // An id from a new source differs from those of the destroyed one, so ids are not restarted
    // per source.
    ids.push_back(second.startTimer(1, false, [] {}));
    for (std::size_t i = 0; i < ids.size(); ++i) {
        EXPECT_NE(ids[i], 0u);
        for (std::size_t j = i + 1; j < ids.size(); ++j)
            EXPECT_NE(ids[i], ids[j]);
    }
}

TEST(VirtualTimeSourceTest, AThrowingCallbackIsLoggedAndTheRestStillRuns)
{
    VirtualTimeSource time;
    bool after = false;
    time.startTimer(1, false, [] { throw std::runtime_error("boom"); });
    time.startTimer(2, false, [&] { after = true; });
    // The source prints the exception's message on stdout; capturing stdout lets the test check
    // it.
    testing::internal::CaptureStdout();
    time.advance(5);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(after);
    EXPECT_NE(out.find("[TimeSource] a timer callback threw: boom"), std::string::npos) << out;
}

TEST(TimerTest, OneShotIsActiveUntilItFiresAndMayRestartItselfInTheCallback)
{
    VirtualTimeSource time;
    Timer timer;
    EXPECT_FALSE(timer.isActive());
    std::vector<qint64> at;
    bool activeInside = true;
    timer.start(10, [&] {
        // Inside its own callback a one-shot Timer already reports inactive, so calling start()
        // there begins a fresh timer.
        activeInside = timer.isActive();
        at.push_back(time.nowMs() - kStart);
        if (at.size() < 3)
            timer.start(10, [&] { at.push_back(time.nowMs() - kStart); });
    });
    EXPECT_TRUE(timer.isActive());
    time.advance(100);
    EXPECT_FALSE(activeInside);
    // The restarted callback does not restart again, so there are two entries, at 10 and 20.
    EXPECT_EQ(at, (std::vector<qint64>{10, 20}));
    EXPECT_FALSE(timer.isActive());
}

TEST(TimerTest, StartReplacesStopCancelsAndDestructionStops)
{
    VirtualTimeSource time;
    std::vector<QString> fired;
    {
        Timer timer;
        timer.start(10, [&] { fired.push_back("first"); });
        // The second start replaces the first: at 15 neither has fired, and first, due at 10,
        // never will.
        timer.start(20, [&] { fired.push_back("second"); });
        time.advance(15);
        EXPECT_TRUE(fired.empty());
        timer.stop();
        EXPECT_FALSE(timer.isActive());
        time.advance(100);
        EXPECT_TRUE(fired.empty());
        timer.startRepeating(10, [&] { fired.push_back("tick"); });
        // Repeating every 10 ms from 115, it ticks at 125 and 135 within the 25 ms.
        time.advance(25);
        EXPECT_EQ(fired.size(), 2u);
    }
    // Leaving the scope destroyed the Timer, which cancelled the repeating timer.
    time.advance(100);
    EXPECT_EQ(fired.size(), 2u);
    EXPECT_EQ(time.pendingTimers(), 0u);
}

TEST(TimerTest, ACallbackMayDestroyItsOwnTimer)
{
    VirtualTimeSource time;
    auto timer = std::make_unique<Timer>();
    int fired = 0;
    timer->startRepeating(10, [&] {
        ++fired;
        // Destroying the Timer inside its own callback cancels its repeating timer, with no
        // further firing.
        timer.reset();
    });
    time.advance(100);
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(time.pendingTimers(), 0u);
}

TEST(TimerTest, ATimerThatOutlivesItsSourceGoesQuiet)
{
    Timer timer;
    {
        VirtualTimeSource time;
        timer.start(10, [] { FAIL() << "must not fire"; });
        EXPECT_TRUE(timer.isActive());
    }
    // The source went away first, and the Timer now reports inactive.
    EXPECT_FALSE(timer.isActive());
    timer.stop(); // nothing to cancel any more; must not touch the dead source
}

TEST(SystemTimeSourceTest, RealTimersFireOnTheEventLoopAndCanBeCancelled)
{
    TimeSource &system = TimeSource::current();
    // No VirtualTimeSource is alive here, so current() must be the system source.
    ASSERT_EQ(dynamic_cast<VirtualTimeSource *>(&system), nullptr);

    bool oneShot = false;
    bool cancelled = false;
    bool atOnce = false;
    int repeats = 0;
    // A negative delay on the system source fires as soon as the event loop runs.
    system.startTimer(-1, false, [&] { atOnce = true; });
    system.startTimer(15, false, [&] { oneShot = true; });
    const TimeSource::TimerId doomed = system.startTimer(5, false, [&] { cancelled = true; });
    system.cancelTimer(doomed);
    TimeSource::TimerId repeating = 0;
    repeating = system.startTimer(5, true, [&] {
        if (++repeats == 3)
            system.cancelTimer(repeating);
    });

    ASSERT_TRUE(spinUntil([&] { return oneShot && atOnce && repeats >= 3; }, 10000));
    // A sentinel started after everything else has fired; by then the cancelled timer had its
    // chance and the repeating one stayed cancelled.
    bool sentinel = false;
    system.startTimer(20, false, [&] { sentinel = true; });
    ASSERT_TRUE(spinUntil([&] { return sentinel; }, 10000));
    EXPECT_FALSE(cancelled);
    EXPECT_EQ(repeats, 3);

    Timer timer;
    bool viaTimer = false;
    timer.start(1, [&] { viaTimer = true; });
    ASSERT_TRUE(spinUntil([&] { return viaTimer; }, 10000));
    // On the system source too, a one-shot Timer is inactive once it has fired.
    EXPECT_FALSE(timer.isActive());
}

} // namespace
