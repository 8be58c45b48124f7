#include "framework/core/VirtualTimeSource.h"
#include "framework/utils/DebounceUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// One call at a virtual moment: a debounce (with the label its callback records) or a cancel.
struct Step {
    qint64 at;
    enum { Debounce, Cancel } action;
    QString tag;
    qint64 duration = 0;
    QString label = {};
};

// A callback that ran: its label, when, and whether it ran inside the `debounce` call.
struct Ran {
    QString label;
    qint64 at;
    bool duringCall = false;
    bool operator==(const Ran &) const = default;
};

void PrintTo(const Ran &run, std::ostream *os)
{
    *os << run.label.toStdString() << "@" << run.at << (run.duringCall ? " (during call)" : "");
}

struct Row {
    const char *name;
    std::vector<Step> steps;
    std::vector<Ran> expected;
    std::vector<QString> pendingAtEnd = {};
};

void PrintTo(const Row &row, std::ostream *os)
{
    *os << row.name;
}

class DebounceTableTest : public testing::TestWithParam<Row> {
};

TEST_P(DebounceTableTest, RunsOnlyWhatTheRowExpects)
{
    const Row &row = GetParam();
    VirtualTimeSource time(0);
    std::vector<Ran> runs;
    bool inCall = false;
    for (const Step &step : row.steps) {
        time.advance(step.at - time.nowMs());
        ASSERT_EQ(time.nowMs(), step.at);
        inCall = true;
        if (step.action == Step::Debounce) {
            const QString label = step.label;
            DebounceUtil::debounce(step.tag, step.duration, [&runs, &time, &inCall, label] {
                runs.push_back({label, time.nowMs(), inCall});
            });
        } else {
            DebounceUtil::cancel(step.tag);
        }
        inCall = false;
    }
    for (const QString &tag : row.pendingAtEnd)
        EXPECT_TRUE(DebounceUtil::isPending(tag)) << tag.toStdString();
    time.advance(10 * 60 * 1000);
    EXPECT_EQ(runs, row.expected);
    for (const Step &step : row.steps)
        EXPECT_FALSE(DebounceUtil::isPending(step.tag)) << step.tag.toStdString();
    EXPECT_EQ(time.pendingTimers(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DebounceTableTest,
    testing::Values(
        // A debounce with tag x and 30 ms, then 10 ms later another with tag x and a second
        // callback: only the second runs, 30 ms after the second call.
        Row{"burst_runs_only_the_last_one_full_duration_after_it",
            {{0, Step::Debounce, "x", 30, "first"}, {10, Step::Debounce, "x", 30, "second"}},
            {{"second", 40}},
            {"x"}},
        // A debounce with tag x and 3 s, then one with tag x and a zero duration: the first is
        // cancelled and the second runs before the second call returns.
        Row{"zero_duration_cancels_and_runs_at_once",
            {{0, Step::Debounce, "x", 3000, "first"}, {5, Step::Debounce, "x", 0, "second"}},
            {{"second", 5, true}}},
        // Debounces with tags x and y at the same moment: both run.
        Row{"different_tags_never_touch_each_other",
            {{0, Step::Debounce, "x", 30, "x"}, {0, Step::Debounce, "y", 30, "y"}},
            {{"x", 30}, {"y", 30}},
            {"x", "y"}},
        // Cancelling tag x while a call is pending: the callback never runs.
        Row{"cancel_drops_the_pending_call",
            {{0, Step::Debounce, "x", 30, "x"}, {10, Step::Cancel, "x"}},
            {}},
        // Cancelling a tag without entry does nothing.
        Row{"cancel_of_an_unknown_tag_does_nothing",
            {{0, Step::Debounce, "y", 30, "y"}, {10, Step::Cancel, "never-used"}},
            {{"y", 30}}},
        Row{"a_call_after_the_timer_fired_starts_anew",
            {{0, Step::Debounce, "x", 30, "first"}, {31, Step::Debounce, "x", 30, "second"}},
            {{"first", 30}, {"second", 61}}},
        Row{"a_negative_duration_runs_on_the_next_turn_not_during_the_call",
            {{0, Step::Debounce, "x", -5, "x"}},
            {{"x", 0}}},
        Row{"the_apps_own_durations_window_bounds_event_queue_toasts",
            {{0, Step::Debounce, "bounds", 30, "bounds"},
             {0, Step::Debounce, "eventQueue", 3000, "queue"},
             {0, Step::Debounce, "toast", 300, "toast"},
             {20, Step::Debounce, "bounds", 30, "bounds2"}},
            {{"bounds2", 50}, {"toast", 300}, {"queue", 3000}}}),
    [](const testing::TestParamInfo<Row> &info) { return std::string(info.param.name); });

TEST(DebounceUtilTest, ACallbackMayDebounceItsOwnTagAgain)
{
    VirtualTimeSource time(0);
    std::vector<qint64> at;
    std::function<void()> again = [&] {
        at.push_back(time.nowMs());
        if (at.size() < 3)
            DebounceUtil::debounce("self", 100, again);
    };
    DebounceUtil::debounce("self", 100, again);
    time.advance(1000);
    EXPECT_EQ(at, (std::vector<qint64>{100, 200, 300}));
    EXPECT_FALSE(DebounceUtil::isPending("self"));
}

TEST(DebounceUtilTest, AThrowingCallbackIsLoggedAndLeavesNoEntryBehind)
{
    VirtualTimeSource time(0);
    bool other = false;
    DebounceUtil::debounce("throws", 10, [] { throw std::runtime_error("bad"); });
    DebounceUtil::debounce("other", 20, [&] { other = true; });
    testing::internal::CaptureStdout();
    time.advance(30);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("[DebounceUtil] the callback of \"throws\" threw: bad"), std::string::npos)
        << out;
    EXPECT_FALSE(DebounceUtil::isPending("throws"));
    EXPECT_TRUE(other);

    // With a zero duration too: the caller is not reached by the exception.
    testing::internal::CaptureStdout();
    EXPECT_NO_THROW(DebounceUtil::debounce("throws", 0, [] { throw 42; }));
    out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("[DebounceUtil] the callback of \"throws\" threw an unknown exception"),
              std::string::npos)
        << out;
    EXPECT_FALSE(DebounceUtil::isPending("throws"));
}

TEST(DebounceUtilTest, APendingCallOfADeadTimeSourceNeverRunsAndIsReplacedCleanly)
{
    bool stale = false;
    {
        VirtualTimeSource first(0);
        DebounceUtil::debounce("stale", 10, [&] { stale = true; });
        EXPECT_TRUE(DebounceUtil::isPending("stale"));
    }
    EXPECT_FALSE(DebounceUtil::isPending("stale"));
    VirtualTimeSource second(0);
    bool fresh = false;
    DebounceUtil::debounce("stale", 10, [&] { fresh = true; });
    second.advance(10);
    EXPECT_FALSE(stale);
    EXPECT_TRUE(fresh);
}

} // namespace
