#include "framework/core/VirtualTimeSource.h"
#include "framework/utils/TimerUtil.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

struct Tick {
    qint64 at; // virtual milliseconds after the start
    qint64 rest;
    bool operator==(const Tick &) const = default;
};

void PrintTo(const Tick &tick, std::ostream *os)
{
    *os << tick.rest << "@" << tick.at;
}

struct Row {
    const char *name;
    qint64 interval;
    qint64 totalTime;
    std::vector<Tick> expected;
    bool starts;
    qint64 totalTimeAtEnd;
};

void PrintTo(const Row &row, std::ostream *os)
{
    *os << row.name;
}

class CountDownTableTest : public testing::TestWithParam<Row> {
};

TEST_P(CountDownTableTest, TicksAsTheAlgorithmSays)
{
    const Row &row = GetParam();
    VirtualTimeSource time(0);
    TimerUtil timer(row.interval, row.totalTime);
    std::vector<Tick> ticks;
    timer.setOnTimerTickCallback([&](qint64 rest) { ticks.push_back({time.nowMs(), rest}); });
    timer.startCountDown();
    EXPECT_EQ(timer.isActive(), row.starts);
    // Starting twice: the second start does nothing.
    timer.startCountDown();
    time.advance(10 * 60 * 1000);
    EXPECT_EQ(ticks, row.expected);
    EXPECT_FALSE(timer.isActive());
    EXPECT_EQ(timer.totalTime(), row.totalTimeAtEnd);
    EXPECT_EQ(time.pendingTimers(), 0u);
    // A finished object (rest 0) does nothing on a further start.
    const std::size_t before = ticks.size();
    timer.startCountDown();
    time.advance(10 * 60 * 1000);
    if (row.totalTimeAtEnd <= 0) {
        EXPECT_EQ(ticks.size(), before);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, CountDownTableTest,
    testing::Values(
        // Event tracking's values: 120000 at once, 0 after 120 s, then inactive.
        Row{"event_tracking_120s", 120000, 120000, {{0, 120000}, {120000, 0}}, true, 0},
        Row{"whole_periods", 100, 300, {{0, 300}, {100, 200}, {200, 100}, {300, 0}}, true, 0},
        // A rest below one period: the periodic timer stops, the last tick comes after the rest.
        Row{"a_short_rest_waits_for_itself", 100, 250, {{0, 250}, {100, 150}, {250, 0}}, true, 0},
        // Started below one period: the rest is negative at the first tick, so 0 comes at once.
        Row{"started_below_one_period", 100, 50, {{0, 50}, {100, 0}}, true, 0},
        // With totalTime 0 nothing starts.
        Row{"total_time_zero_does_not_start", 100, 0, {}, false, 0},
        Row{"negative_total_time_does_not_start", 100, -5, {}, false, -5},
        // A period of 0 or less would tick forever: it does not start.
        Row{"interval_zero_does_not_start", 0, 1000, {}, false, 1000}),
    [](const testing::TestParamInfo<Row> &info) { return std::string(info.param.name); });

TEST(TimerUtilTest, CancelStopsTheCountDownAndKeepsTheRest)
{
    VirtualTimeSource time(0);
    TimerUtil timer(100, 1000);
    std::vector<qint64> ticks;
    timer.setOnTimerTickCallback([&](qint64 rest) { ticks.push_back(rest); });
    timer.startCountDown();
    time.advance(250);
    timer.cancel();
    EXPECT_FALSE(timer.isActive());
    EXPECT_EQ(timer.totalTime(), 800);
    time.advance(5000);
    EXPECT_EQ(ticks, (std::vector<qint64>{1000, 900, 800}));
    // Started again, it counts down what was left.
    timer.startCountDown();
    time.advance(5000);
    EXPECT_EQ(ticks.back(), 0);
    EXPECT_EQ(ticks.size(), 3u + 9u);
}

TEST(TimerUtilTest, CancelDuringTheFinalShortWaitPreventsTheLastTick)
{
    VirtualTimeSource time(0);
    TimerUtil timer(100, 150);
    std::vector<qint64> ticks;
    timer.setOnTimerTickCallback([&](qint64 rest) { ticks.push_back(rest); });
    timer.startCountDown();
    time.advance(120); // the rest of 50 is now being waited for (no tick for it)
    EXPECT_TRUE(timer.isActive());
    timer.cancel();
    time.advance(5000);
    EXPECT_EQ(ticks, (std::vector<qint64>{150}));
    EXPECT_EQ(time.pendingTimers(), 0u);
}

TEST(TimerUtilTest, ACallbackThatCancelsAtTheFirstTickStopsEverything)
{
    VirtualTimeSource time(0);
    TimerUtil timer(100, 1000);
    int calls = 0;
    timer.setOnTimerTickCallback([&](qint64) {
        ++calls;
        timer.cancel();
    });
    timer.startCountDown();
    EXPECT_FALSE(timer.isActive());
    time.advance(5000);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(time.pendingTimers(), 0u);
}

TEST(TimerUtilTest, ACallbackThatCancelsInTheMiddleStopsEverything)
{
    VirtualTimeSource time(0);
    TimerUtil timer(100, 1000);
    std::vector<qint64> ticks;
    timer.setOnTimerTickCallback([&](qint64 rest) {
        ticks.push_back(rest);
        if (rest == 700)
            timer.cancel();
    });
    timer.startCountDown();
    time.advance(5000);
    EXPECT_EQ(ticks, (std::vector<qint64>{1000, 900, 800, 700}));
    EXPECT_FALSE(timer.isActive());
    EXPECT_EQ(time.pendingTimers(), 0u);
}

TEST(TimerUtilTest, ACallbackThatRestartsItsOwnCountDownRunsTheNewOneOnly)
{
    VirtualTimeSource time(0);
    TimerUtil timer(100, 200);
    std::vector<std::pair<qint64, qint64>> ticks;
    bool restarted = false;
    timer.setOnTimerTickCallback([&](qint64 rest) {
        ticks.emplace_back(time.nowMs(), rest);
        if (rest == 0 && !restarted) {
            restarted = true;
            timer.cancel();
            timer.setTotalTime(300);
            timer.startCountDown();
        }
    });
    timer.startCountDown();
    time.advance(5000);
    const std::vector<std::pair<qint64, qint64>> expected{
        {0, 200}, {100, 100}, {200, 0}, {200, 300}, {300, 200}, {400, 100}, {500, 0}};
    EXPECT_EQ(ticks, expected);
    EXPECT_FALSE(timer.isActive());
    EXPECT_EQ(time.pendingTimers(), 0u);
}

TEST(TimerUtilTest, ACallbackThatRestartsInTheMiddleLeavesOnePeriodicTimer)
{
    VirtualTimeSource time(0);
    TimerUtil timer(100, 300);
    std::vector<std::pair<qint64, qint64>> ticks;
    bool restarted = false;
    timer.setOnTimerTickCallback([&](qint64 rest) {
        ticks.emplace_back(time.nowMs(), rest);
        if (rest == 200 && !restarted) {
            restarted = true;
            timer.cancel();
            timer.setTotalTime(200);
            timer.startCountDown();
        }
    });
    timer.startCountDown();
    EXPECT_EQ(time.pendingTimers(), 1u);
    time.advance(100);
    EXPECT_EQ(time.pendingTimers(), 1u);
    time.advance(5000);
    const std::vector<std::pair<qint64, qint64>> expected{
        {0, 300}, {100, 200}, {100, 200}, {200, 100}, {300, 0}};
    EXPECT_EQ(ticks, expected);
}

TEST(TimerUtilTest, ACallbackMayDestroyTheObject)
{
    VirtualTimeSource time(0);
    auto timer = std::make_unique<TimerUtil>(100, 100);
    int calls = 0;
    timer->setOnTimerTickCallback([&](qint64 rest) {
        ++calls;
        if (rest == 0)
            timer.reset(); // event tracking makes a new object for every count-down
    });
    timer->startCountDown();
    time.advance(5000);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(timer, nullptr);
    EXPECT_EQ(time.pendingTimers(), 0u);

    auto early = std::make_unique<TimerUtil>(100, 500);
    early->setOnTimerTickCallback([&](qint64) { early.reset(); });
    early->startCountDown();
    EXPECT_EQ(early, nullptr);
    time.advance(5000);
    EXPECT_EQ(time.pendingTimers(), 0u);
}

TEST(TimerUtilTest, AThrowingCallbackIsLoggedAndTheCountDownGoesOn)
{
    VirtualTimeSource time(0);
    TimerUtil timer(100, 200);
    std::vector<qint64> ticks;
    timer.setOnTimerTickCallback([&](qint64 rest) {
        ticks.push_back(rest);
        throw std::runtime_error("tick failed");
    });
    testing::internal::CaptureStdout();
    EXPECT_NO_THROW(timer.startCountDown());
    time.advance(5000);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(ticks, (std::vector<qint64>{200, 100, 0}));
    EXPECT_FALSE(timer.isActive());
    EXPECT_NE(out.find("[TimerUtil] the tick callback threw: tick failed"), std::string::npos)
        << out;
}

TEST(TimerUtilTest, WithoutACallbackItStillCountsDownAndTheCallbackCanBeReplaced)
{
    VirtualTimeSource time(0);
    TimerUtil timer(100, 300);
    timer.startCountDown();
    time.advance(100);
    EXPECT_EQ(timer.totalTime(), 200);
    std::vector<qint64> first;
    std::vector<qint64> second;
    timer.setOnTimerTickCallback([&](qint64 rest) { first.push_back(rest); });
    time.advance(100);
    timer.setOnTimerTickCallback([&](qint64 rest) { second.push_back(rest); });
    time.advance(100);
    EXPECT_EQ(first, (std::vector<qint64>{100}));
    EXPECT_EQ(second, (std::vector<qint64>{0}));
    EXPECT_EQ(timer.interval(), 100);
}

} // namespace
