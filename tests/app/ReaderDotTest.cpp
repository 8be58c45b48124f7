/*
 * Tests how ReaderDot turns reading actions into tracked events, read back from the
 * EventTrackService queue's dotList. Each test gets a fresh preferences file in a temporary
 * directory and an emptied queue. The page-mode report waits on a debounce that VirtualTimeSource
 * advances, so the tests check both before and after the delay. Shortcut reports go through a
 * native channel, answered either by the real plugins or by FakeNativeSide.
 */
#include "NativeChannelHarness.h"

#include "base/track/EventTrackService.h"
#include "business/home/main/modules/reader/utils/ReaderDot.h"
#include "framework/core/Preferences.h"
#include "framework/core/VirtualTimeSource.h"
#include "framework/utils/DebounceUtil.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

using native_channels::AttachedHost;
using native_channels::FakeNativeSide;

// One tracked event as the tracking queue recorded it: "page.action.name" and the parameters.
struct Tracked {
    QString id;
    QList<QPair<QString, QString>> params;

    // Defaulted equality compares the id and then the parameter list in order, so EXPECT_EQ on
    // vectors also checks the parameter order.
    bool operator==(const Tracked &) const = default;
};

// Lets gtest print a Tracked in failure messages instead of raw bytes.
std::ostream &operator<<(std::ostream &out, const Tracked &event)
{
    out << event.id.toStdString() << " {";
    for (const auto &[key, value] : event.params)
        out << key.toStdString() << "=" << value.toStdString() << " ";
    return out << "}";
}

class ReaderDotTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // Preferences are pointed into the temporary directory, which the assert above has already
        // checked is valid.
        Preferences::useFile(dir.filePath(QStringLiteral("preferences.json")));
        EventTrackService::resetForTests();
    }
    void TearDown() override
    {
        // Cancels any page-mode report still pending under its debounce tag.
        DebounceUtil::cancel(ReaderDot::kDoubleModeTrackTag);
        EventTrackService::resetForTests();
    }

    // The queue holds at most 14 events before it sends them; each test stays below that.
    static std::vector<Tracked> tracked()
    {
        std::vector<Tracked> found;
        for (const DotModel &dot : EventTrackService::instance().dotList) {
            // The id joins tid, ec and ea with dots; an event with no parameters gets an empty
            // list.
            Tracked event{dot.tid + "." + dot.ec + "." + dot.ea, {}};
            // Values are compared as strings, so each one is converted with toString.
            for (const auto &[key, value] : dot.params.value_or(EventTracker::Params{}))
                event.params.append({key, value.toString()});
            found.push_back(event);
        }
        return found;
    }

    static Tracked turning(const QString &ev, const QString &og, const QString &oid)
    {
        // Every scroll turn carries od "2"; og is "1" only when the playing flag was true.
        return {"app.click.click_turning",
                {{"ev", ev}, {"od", "2"}, {"og", og}, {"oid", oid}}};
    }
    static Tracked doubleMode(const QString &ev, const QString &oid)
    {
        return {"app.click.click_double", {{"ev", ev}, {"oid", oid}}};
    }

    QTemporaryDir dir;
    // Advancing this clock is what lets the debounced reports fire.
    VirtualTimeSource time;
};

TEST_F(ReaderDotTest, ScrollingCountsOneTurnPerTenParagraphsFromTheLastCountedTurn)
{
    // sent is the event this step adds, if any; anchorAfter is the anchor expected after the call.
    struct Step {
        int index;
        std::optional<bool> playing;
        std::optional<Tracked> sent;
        std::optional<int> anchorAfter;
    };
    const std::vector<Step> steps = {
        // The first position only sets the anchor.
        {100, false, std::nullopt, 100},
        {109, false, std::nullopt, 100},
        {109, true, std::nullopt, 100},
        {110, std::nullopt, turning("1", "0", "书"), 110},
        {101, true, std::nullopt, 110},
        {100, true, turning("0", "1", "书"), 100},
        {90, std::nullopt, turning("0", "0", "书"), 90},
        {80, false, turning("0", "0", "书"), 80},
        {200, true, turning("1", "1", "书"), 200},
    };
    ReaderDot dot;
    std::vector<Tracked> expected;
    // The expected list only grows, so each check also proves that no earlier event was changed or
    // dropped.
    for (const Step &step : steps) {
        dot.scrollDot(step.index, "书", step.playing);
        if (step.sent)
            expected.push_back(*step.sent);
        // Trace: the anchor is 100, and 110 is ten paragraphs ahead, so ev "1" is sent and the
        // anchor moves to 110. Then 101 is only 9 back, so nothing is sent, and 100 is 10 back, so
        // ev "0" is sent.
        EXPECT_EQ(tracked(), expected) << "at " << step.index;
        EXPECT_EQ(dot.turningAnchorIndex, step.anchorAfter) << "at " << step.index;
        // lastScrollIndex follows every call, even one that counts nothing.
        EXPECT_EQ(dot.lastScrollIndex, step.index);
    }
}

TEST_F(ReaderDotTest, TheSameTopAgainIsIgnoredAndAMissingBookSendsAnEmptyIdentifier)
{
    ReaderDot dot;
    // The first call only sets the anchor; at 30, with playing true, the turn is forward with og
    // "1" and an empty oid.
    dot.scrollDot(0, "", false);
    dot.scrollDot(30, "", true);
    // A repeat of the last top must not count again, even after the anchor moved to it.
    dot.scrollDot(30, "", true);
    EXPECT_EQ(tracked(), (std::vector<Tracked>{turning("1", "1", "")}));
}

TEST_F(ReaderDotTest, PageModeReportsGoOut500msAfterTheLastQualifyingCall)
{
    struct Case {
        const char *description;
        std::optional<bool> reported; // the mode reported before the calls
        std::vector<bool> calls; // made 100 ms apart
        std::vector<Tracked> expected;
        std::optional<bool> lastAfter;
    };
    const std::vector<Case> cases = {
        {"the first call always reports", std::nullopt, {true}, {doubleMode("2", "书")}, true},
        {"single reported: double then single sends double once", false, {true, false},
         {doubleMode("2", "书")}, true},
        {"double reported: single then double sends single once", true, {false, true},
         {doubleMode("1", "书")}, false},
        {"nothing reported: a later qualifying call replaces the pending one", std::nullopt,
         {true, false}, {doubleMode("1", "书")}, false},
        {"the reported mode again sends nothing", true, {true, true}, {}, true},
    };
    for (const Case &c : cases) {
        // The fixture is shared by all cases, so the queue is emptied for each one.
        EventTrackService::resetForTests();
        ReaderDot dot;
        // Only a call that differs from this reported mode arms the report. In the "single
        // reported" case, true arms "2"; the following false matches false, so the report keeps
        // "2".
        dot.lastDoubleMode = c.reported;
        for (bool mode : c.calls) {
            dot.doubleModeDot(mode, "书");
            time.advance(100);
        }
        // The last call was followed by 100 ms of waiting, and nothing may be sent yet.
        EXPECT_EQ(tracked(), std::vector<Tracked>{}) << c.description << ": too early";
        time.advance(ReaderDot::kDoubleModeTrackDelayMs);
        EXPECT_EQ(tracked(), c.expected) << c.description;
        // lastDoubleMode is updated only when the report is actually sent.
        EXPECT_EQ(dot.lastDoubleMode, c.lastAfter) << c.description;
    }
}

TEST_F(ReaderDotTest, APendingPageModeReportDiesWithItsOwner)
{
    {
        ReaderDot dot;
        dot.doubleModeDot(true, "书");
    }
    // The ReaderDot has already been destroyed, so its armed report must not reach the queue.
    time.advance(ReaderDot::kDoubleModeTrackDelayMs);
    EXPECT_TRUE(tracked().empty());
}

TEST_F(ReaderDotTest, EventFunctionsSendTheirIdsAndParametersInOrder)
{
    ReaderDot::evtkClickTurningInApp("1", "3", "0", "书");
    ReaderDot::evtkClickDoubleInApp("1", "书");
    ReaderDot::evtkClickShortcutInApp("124", "Control+→", "书");
    ReaderDot::evtkClickChapterInBookshelf("3", "57", "书");
    const std::vector<Tracked> expected = {
        {"app.click.click_turning", {{"ev", "1"}, {"od", "3"}, {"og", "0"}, {"oid", "书"}}},
        {"app.click.click_double", {{"ev", "1"}, {"oid", "书"}}},
        {"app.click.click_shortcut", {{"od", "124"}, {"og", "Control+→"}, {"oid", "书"}}},
        {"bookshelf.click.click_chapter", {{"od", "3"}, {"og", "57"}, {"oid", "书"}}},
    };
    EXPECT_EQ(tracked(), expected);
}

// Builds a table row with default codes and an optional custom binding, which overrides the
// defaults when present.
ShortcutItemModel item(QStringList defaults, std::optional<QStringList> custom)
{
    ShortcutItemModel model;
    model.defaultFlagKeyCode = std::move(defaults);
    model.customFlagKeyCode = std::move(custom);
    return model;
}

TEST_F(ReaderDotTest, AShortcutReportNamesTheKeysBoundToTheActionNow)
{
    AttachedHost host;
    // The real keyboard plugin turns the codes into the readable names expected below.
    ASSERT_TRUE(host.loadRealPlugins());
    struct Case {
        const char *description;
        QStringList action;
        QList<ShortcutItemModel> table;
        QString readable;
    };
    const std::vector<Case> cases = {
        {"a rebound key is named by its new binding", {"124"},
         {item({"124"}, QStringList{"16", "18", "112"})}, "Shift+Alt+F1"},
        {"an item without a custom binding uses its default", {"17", "39"},
         {item({"17", "39"}, std::nullopt)}, "Control+→"},
        {"the last matching item decides", {"124"},
         {item({"124"}, QStringList{"16", "18", "112"}), item({"124"}, QStringList{"17", "39"})},
         "Control+→"},
        {"no matching item names no key", {"124"}, {item({"123"}, QStringList{"17", "39"})}, ""},
    };
    for (const Case &c : cases) {
        EventTrackService::resetForTests();
        ReaderDot dot;
        // od is the action's codes joined with commas; og is the name the plugin gave for the
        // binding chosen from the table.
        native_channels::finish(dot.shortcutDot(c.action, "书", ShortcutModel{c.table}));
        EXPECT_EQ(tracked(), (std::vector<Tracked>{{"app.click.click_shortcut",
                                                    {{"od", c.action.join(",")},
                                                     {"og", c.readable},
                                                     {"oid", "书"}}}}))
            << c.description;
    }
}

TEST_F(ReaderDotTest, AShortcutReportAsksForOneCombinationAndSendsNothingWhenTheChannelFails)
{
    AttachedHost host;
    FakeNativeSide native(host.context(), "keyboard_plugin");
    ReaderDot dot;

    // The fake answers with a list, and its first entry is what the report uses as og.
    native.answerWith(host::ValueMap{{"value", host::ValueList{"F13"}}});
    native_channels::finish(dot.shortcutDot({"124"}, "书", ShortcutModel{{item({"124"}, std::nullopt)}}));
    ASSERT_EQ(native.calls().size(), 1u);
    // The codes are sent as int32 numbers wrapped in one combination list, because this item has
    // no custom binding.
    EXPECT_EQ(native.calls()[0].arguments,
              host::Value(host::ValueMap{
                  {"flagKeyCode", host::ValueList{host::ValueList{std::int32_t(124)}}}}));
    EXPECT_EQ(tracked(), (std::vector<Tracked>{{"app.click.click_shortcut",
                                                {{"od", "124"}, {"og", "F13"}, {"oid", "书"}}}}));

    native.answerWith([](const host::MethodCall &) {
        return host::MethodResponse::error("failed", "no keyboard");
    });
    // With the channel failing, the count stays at the single earlier event.
    native_channels::finish(dot.shortcutDot({"124"}, "书", ShortcutModel{}));
    EXPECT_EQ(tracked().size(), 1u);
}

} // namespace
