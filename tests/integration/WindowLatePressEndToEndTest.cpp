#include "AppProcess.h"
#include "ManagedDesktop.h"
#include "OwnDisplay.h"
#include "TestSupport.h"

#include <QDir>
#include <QRect>

#include <gtest/gtest.h>

#include <optional>
#include <ostream>

using app_process::App;
using app_process::Home;
using app_process::Stopped;

namespace {

bool pointerTo(const QPoint &at)
{
    return bool(app_process::xdotool({"mousemove", QString::number(at.x()), QString::number(at.y())}));
}

struct ScaleCase {
    const char *name;
    const char *screen;
    // QT_SCALE_FACTOR, or none.
    const char *factor;
    int scale;
};

void PrintTo(const ScaleCase &row, std::ostream *os)
{
    *os << row.name;
}

const ScaleCase kScaleCases[] = {
    {"scale1", "1600x1000x24", nullptr, 1},
    {"scale2", "2560x1600x24", "2", 2},
};

class WindowLatePressEndToEndTest : public testing::TestWithParam<ScaleCase> {};

// A press on the title bar or an edge that comes late: the app, stopped, reads it after its
// button went up, or the window manager, stopped, reads the move it was handed after the button
// went up. Either way the window does not follow the pointer moved with no button afterwards,
// the next clicks are clicks (the search panel opens and closes), and the window's bounds, as
// shown and as saved, are those from before.
TEST_P(WindowLatePressEndToEndTest, APressSeenLateNeverLeavesTheWindowFollowingThePointer)
{
    const ScaleCase &row = GetParam();
    std::optional<own_display::Display> desktop;
    ASSERT_TRUE(managed_desktop::start(desktop, QString::fromLatin1(row.screen)));

    Home home;
    ASSERT_TRUE(home.isValid());
    const QString book = home.addBook(
        QStringLiteral("迟到书.txt"),
        Home::oneChapterText(QStringLiteral("迟到书"), QStringLiteral("第一章 迟到"),
                             QStringLiteral("按下的时候程序正忙，窗口不能跟着没有按住的指针走。"), 80));
    ASSERT_FALSE(book.isEmpty());
    if (row.factor)
        qputenv("QT_SCALE_FACTOR", row.factor);
    App app(QDir(test_support::envPath("QUORVEL_BIN_DIR")).filePath("quorvel"), home.path(), {book});
    qunsetenv("QT_SCALE_FACTOR");
    ASSERT_TRUE(app.waitForImportedBook()) << app.output().toStdString();
    const int s = row.scale;
    const QRect opened(100 * s, 100 * s, 800 * s, 600 * s);
    ASSERT_EQ(app.waitForShownGeometry(opened), opened);

    // Moved by its title bar to where its bounds are saved: the window manager starts from the
    // step past the drag distance.
    const QPoint caption = opened.topLeft() + QPoint(300, 25) * s;
    const QRect placed = opened.translated(QPoint(60, 40) * s);
    const QString problem = app.dragByWindowManager(
        caption, {caption + QPoint(20, 0) * s, caption + QPoint(50, 20) * s, caption + QPoint(80, 40) * s}, 1, placed);
    ASSERT_TRUE(problem.isEmpty()) << problem.toStdString();
    const QRect placedBounds(160, 140, 800, 600);
    std::optional<QRect> saved;
    ASSERT_TRUE(test_support::spinUntil([&] { return (saved = home.savedWindowBounds()) == placedBounds; }, 30000))
        << "saved after the move: " << testing::PrintToString(saved);

    struct LatePress {
        const char *what;
        // Who reads it late: the app, or the window manager.
        bool appStopped;
        // Where in the window, and the way from there, in logical pixels.
        QPoint at;
        QPoint way;
        const char *handOver;
    };
    const LatePress presses[] = {
        {"the title bar, the app stopped", true, {300, 25}, {150, 90},
         "[PageContainer] window move not handed to the window manager: the button is already up"},
        {"the right edge, the app stopped", true, {799, 300}, {100, 40},
         "[PageContainer] window resize not handed to the window manager: the button is already up"},
        {"the title bar, the window manager stopped", false, {300, 25}, {150, -120},
         "[PageContainer] window move handed to the window manager: taken"},
        {"the bottom edge, the window manager stopped", false, {400, 599}, {30, 100},
         "[PageContainer] window resize handed to the window manager: taken"},
    };
    for (const LatePress &late : presses) {
        SCOPED_TRACE(late.what);
        const QPoint at = placed.topLeft() + late.at * s;
        const QPoint way = late.way * s;
        qsizetype from = app.mark();
        ASSERT_TRUE(pointerTo(at));
        if (late.appStopped) {
            // Pressed, dragged and released while the app reads nothing.
            Stopped busy(app.pid());
            ASSERT_TRUE(busy.stopped()) << "the app could not be stopped";
            ASSERT_TRUE(app_process::xdotool({"mousedown", "1"}));
            for (const QPoint &step : {at + way / 4, at + way / 2, at + way})
                ASSERT_TRUE(pointerTo(step));
            ASSERT_TRUE(app_process::xdotool({"mouseup", "1"}));
            busy.goOn();
            EXPECT_EQ(app.waitForHandOver(from), QString::fromLatin1(late.handOver)) << app.output().mid(from).toStdString();
        } else {
            // Pressed and dragged out of the window while the app reads nothing, the window
            // manager having passed the press on (it holds the presses on a window until it has
            // seen them); the app hands the press over while the button is held, but the window
            // manager reads that only after the release, which, outside the window, the app
            // never sees.
            Stopped busy(app.pid());
            ASSERT_TRUE(busy.stopped()) << "the app could not be stopped";
            ASSERT_TRUE(app_process::xdotool({"mousedown", "1"}));
            for (const QPoint &step : {at + way / 4, at + way / 2, at + way})
                ASSERT_TRUE(pointerTo(step));
            ASSERT_TRUE(desktop->managerCaughtUp()) << "the window manager did not answer";
            Stopped manager(desktop->managerPid());
            ASSERT_TRUE(manager.stopped()) << "the window manager could not be stopped";
            busy.goOn();
            ASSERT_EQ(app.waitForHandOver(from), QString::fromLatin1(late.handOver)) << app.output().mid(from).toStdString();
            ASSERT_TRUE(app_process::xdotool({"mouseup", "1"}));
            ASSERT_TRUE(app.waitForOutput(" ended: the button is up", from, 30000)) << app.output().mid(from).toStdString();
            manager.goOn();
            ASSERT_TRUE(desktop->managerCaughtUp()) << "the window manager did not answer";
        }

        // The pointer moved with no button held: the window stays.
        for (const QPoint &step : {at + QPoint(200, 120) * s, at + QPoint(-120, 160) * s})
            ASSERT_TRUE(pointerTo(step));
        app.runFor(500);
        EXPECT_EQ(app_process::windowGeometry(app.shownWindow()), placed) << "the window followed the pointer";

        // Clicks are clicks: the search button (its right edge 230 from the window's) opens the
        // search panel, a click in the text closes it, and the window stays.
        from = app.mark();
        ASSERT_TRUE(app.click((800 - 230 - 12) * s, 26 * s));
        EXPECT_TRUE(app.waitForOutput("[RightSidebar] opened search", from, 30000)) << app.output().mid(from).toStdString();
        from = app.mark();
        ASSERT_TRUE(app.click(200 * s, 300 * s));
        EXPECT_TRUE(app.waitForOutput("[RightSidebar] closed", from, 30000)) << app.output().mid(from).toStdString();
        EXPECT_EQ(app.waitForShownGeometry(placed), placed) << "a click moved the window";
        EXPECT_EQ(home.savedWindowBounds(), placedBounds);
        if (HasFailure()) {
            app_process::screenshot(QStringLiteral("window_late_press_%1.png").arg(QLatin1String(row.name)));
            return;
        }
    }
    app.stop();
}

INSTANTIATE_TEST_SUITE_P(Table, WindowLatePressEndToEndTest, testing::ValuesIn(kScaleCases),
                         [](const testing::TestParamInfo<ScaleCase> &info) { return info.param.name; });

} // namespace
