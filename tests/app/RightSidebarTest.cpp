/*
 * Exercises RightSidebarViewModel through its broadcasts. Two SidebarRecorder receivers,
 * registered after the sidebar on one BusinessDelegator, append what they hear to a shared log,
 * and a listener on the sidebar logs each change notice with the shown index at that moment. SetUp
 * points Preferences at a temporary file, resets event tracking, and advances virtual time by
 * kInitialWidthDelayMs, so the first width broadcast is flushed out of the log before each test.
 * The tests cover the order of notices on show and hide, the delayed first width, width clamping
 * while dragging, tracked title-button clicks, and the closing of font lists.
 */
#include "base/track/EventTrackService.h"
#include "business/home/main/base/appearance/AppearanceViewModelInterface.h"
#include "business/home/main/modules/rightSidebar/ISidebarEvent.h"
#include "business/home/main/modules/rightSidebar/RightSidebarViewModel.h"
#include "framework/bind/BusinessDelegator.h"
#include "framework/core/Preferences.h"
#include "framework/core/VirtualTimeSource.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using RS = RightSidebarViewModel;

// Hears the sidebar's broadcasts; notes the shown index the sidebar reports at that moment.
class SidebarRecorder : public BaseChangeNotifier, public ISidebarEvent, public AppearanceViewModelInterface {
public:
    // _log is borrowed, not owned; the fixture's log is declared before both recorders, so it
    // outlives them.
    explicit SidebarRecorder(QString name, QStringList *log) : _name(std::move(name)), _log(log) {}
    ISidebarInterface *sidebar = nullptr;
    int fontListsClosed = 0;

    void showStatusChanged(int index, bool shown) override
    {
        // Each entry reads name:index:shown-or-hidden@shownIndex, so a line shows what the sidebar
        // reported while the receiver was being told; -9 marks a recorder with no sidebar set.
        _log->append(QStringLiteral("%1:%2:%3@%4").arg(_name).arg(index).arg(shown ? "shown" : "hidden")
                         .arg(sidebar ? sidebar->shownIndex() : -9));
    }
    void sidebarWidthChanged(double width) override { _log->append(_name + ":width:" + QString::number(width)); }
    // A fixed scale ratio of 1, and a count of hiddenFontSelect calls for the font-list test.
    double estimateScaleRatio() const override { return 1; }
    void hiddenFontSelect() override { ++fontListsClosed; }

private:
    QString _name;
    QStringList *_log;
};

class RightSidebarTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        Preferences::useFile(dir.filePath(QStringLiteral("preferences.json")));
        EventTrackService::resetForTests();
        sidebar = std::make_unique<RS>();
        // Each recorder queries the sidebar it hears, to log its shown index in the middle of a
        // broadcast.
        first.sidebar = sidebar.get();
        second.sidebar = sidebar.get();
        // The sidebar comes first in the page's registry; both others hear it in their order.
        BusinessDelegator::create()->init({sidebar.get(), &first, &second});
        sidebar->addListener([this] {
            log.append(QStringLiteral("notify@%1").arg(sidebar->shownIndex()));
        });
        time.advance(RS::kInitialWidthDelayMs);
        // Clearing after the delayed width broadcast means every test starts from an empty log.
        log.clear();
    }
    // Tracked dots are cleared after each test as well as before it, so none carry over into the
    // next test.
    void TearDown() override { EventTrackService::resetForTests(); }

    QStringList trackedTopMenu() const
    {
        QStringList found;
        // Keeps only dots whose tid is top_menu and formats each as ea=ev; a dot with no params or
        // no ev key yields "ea=".
        for (const DotModel &dot : EventTrackService::instance().dotList) {
            if (dot.tid != "top_menu")
                continue;
            QString ev;
            for (const auto &[key, value] : dot.params.value_or(EventTracker::Params{}))
                if (key == "ev")
                    ev = value.toString();
            found.append(dot.ea + "=" + ev);
        }
        return found;
    }

    QTemporaryDir dir;
    VirtualTimeSource time;
    QStringList log;
    SidebarRecorder first{QStringLiteral("a"), &log};
    SidebarRecorder second{QStringLiteral("b"), &log};
    std::unique_ptr<RS> sidebar;
};

// Each step: the call, then what the listeners and the two receivers heard, in order, and the
// state after it. The views hear first; a receiver already sees the new shown index.
TEST_F(RightSidebarTest, ShowAndHideTellTheViewsThenEveryReceiverInOrder)
{
    // lastShowIndex changes only when a page is hidden, and then to that page: 0 at the start, 2
    // after hiding 2, 1 after hiding 1.
    struct Step {
        const char *call;
        int index;
        QStringList heard;
        int showIndex;
        int lastShowIndex;
    };
    const std::vector<Step> steps = {
        {"showOrHide", 2, {"notify@2", "a:2:shown@2", "b:2:shown@2"}, 2, 0},
        {"showOrHide", 2, {"notify@-1", "a:2:hidden@-1", "b:2:hidden@-1"}, -1, 2},
        {"showOrHide", 0, {"notify@0", "a:0:shown@0", "b:0:shown@0"}, 0, 2},
        // Switching pages: only the new page is told; the last shown page stays.
        {"showOrHide", 1, {"notify@1", "a:1:shown@1", "b:1:shown@1"}, 1, 2},
        // Hiding a page that is not shown does nothing at all.
        {"hide", 0, {}, 1, 2},
        {"hide", 1, {"notify@-1", "a:1:hidden@-1", "b:1:hidden@-1"}, -1, 1},
        {"hide", 1, {}, -1, 1},
    };
    for (const Step &step : steps) {
        log.clear();
        if (QByteArray(step.call) == "hide")
            sidebar->hide(step.index);
        else
            sidebar->showOrHide(step.index);
        const QString what = QStringLiteral("%1(%2)").arg(step.call).arg(step.index);
        EXPECT_EQ(log, step.heard) << what.toStdString();
        EXPECT_EQ(sidebar->shownIndex(), step.showIndex) << what.toStdString();
        EXPECT_EQ(sidebar->lastShowIndex(), step.lastShowIndex) << what.toStdString();
    }
}

// A second sidebar made here starts its own first-width timer from the current virtual time.
TEST_F(RightSidebarTest, TheFirstWidthIsBroadcastAHundredMillisecondsAfterCreation)
{
    RS fresh;
    QStringList heard;
    SidebarRecorder receiver(QStringLiteral("r"), &heard);
    BusinessDelegator::create()->init({&fresh, &receiver});
    // 222 is both the starting width and the lower bound that the drags clamp to.
    EXPECT_EQ(fresh.sideBarWidth(), 222);
    time.advance(RS::kInitialWidthDelayMs - 1);
    EXPECT_TRUE(heard.isEmpty());
    time.advance(1);
    EXPECT_EQ(heard, QStringList{"r:width:222"});
    // Ten more seconds bring nothing, so the first width is sent only once.
    time.advance(10000);
    EXPECT_EQ(heard.size(), 1);
}

// Dragging the left edge: the width follows the pointer, kept to 222..500; each drag starts
// from the width the previous one left.
TEST_F(RightSidebarTest, DraggingTheEdgeClampsTheWidth)
{
    struct Move {
        double x;
        double width;
    };
    // Each update computes dragStartWidth + (1000 - x) and clamps it: 222 + 72 = 294 at x = 928,
    // and 222 + 640 = 862 clamps to 500 at x = 360.
    sidebar->dragStart(1000);
    const std::vector<Move> moves = {
        {1078, 222}, // would be 144
        {928, 294},
        {360, 500},  // would be 862
        {582, 500},  // would be 640
        {778, 444},
        {900, 322},
    };
    for (const Move &move : moves) {
        log.clear();
        sidebar->dragUpdate(move.x);
        EXPECT_EQ(sidebar->sideBarWidth(), move.width) << move.x;
        // Every update notifies the listeners, with no page shown, and then both receivers, even
        // when clamping leaves the width at 500 as before.
        EXPECT_EQ(log, (QStringList{"notify@-1", "a:width:" + QString::number(move.width),
                                    "b:width:" + QString::number(move.width)}))
            << move.x;
    }
    // dragStartWidth stays at the drag's starting width until dragEnd stores the last one.
    EXPECT_EQ(sidebar->dragStartWidth(), 222);
    sidebar->dragEnd();
    EXPECT_EQ(sidebar->dragStartWidth(), 322);

    // The next drag goes on from 322.
    sidebar->dragStart(500);
    // 322 + (500 - 450) = 372; then 322 + (500 - 900) = -78 clamps up to 222.
    sidebar->dragUpdate(450);
    EXPECT_EQ(sidebar->sideBarWidth(), 372);
    sidebar->dragUpdate(900);
    EXPECT_EQ(sidebar->sideBarWidth(), 222);
    sidebar->dragEnd();
    EXPECT_EQ(sidebar->dragStartWidth(), 222);
}

TEST_F(RightSidebarTest, TitleButtonsRecordWhetherThePanelIsShownAfterTheClick)
{
    // Each click is tracked after its showOrHide, so ev is 1 if the panel is now shown and 0 if
    // the click hid it; indexes 0, 2 and 1 record bookself, search and setting.
    sidebar->showOrHide(0);
    sidebar->trackTitleButton(0);
    sidebar->showOrHide(2);
    sidebar->trackTitleButton(2);
    sidebar->showOrHide(2);
    sidebar->trackTitleButton(2);
    sidebar->showOrHide(1);
    sidebar->trackTitleButton(1);
    EXPECT_EQ(trackedTopMenu(), (QStringList{"click_bookself=1", "click_search=1", "click_search=0",
                                             "click_setting=1"}));
}

TEST_F(RightSidebarTest, ATapOnThePanelClosesEveryFontList)
{
    // One call reaches every receiver, and each has hiddenFontSelect called exactly once.
    sidebar->hiddenFontSelectWidget();
    EXPECT_EQ(first.fontListsClosed, 1);
    EXPECT_EQ(second.fontListsClosed, 1);
}

} // namespace
