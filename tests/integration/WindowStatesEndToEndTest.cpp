#include "AppProcess.h"
#include "ManagedDesktop.h"
#include "OwnDisplay.h"
#include "TestSupport.h"

#include <QDebug>
#include <QDir>
#include <QImage>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <ostream>
#include <vector>

using app_process::App;
using app_process::Home;
using test_support::envPath;

namespace {

QString windowBook(Home &home)
{
    QString text = QStringLiteral("窗口书\n第一章 窗口\n");
    for (int paragraph = 0; paragraph < 60; ++paragraph)
        text += QStringLiteral("第%1段。窗口外面的天空很蓝，我们在窗前读书，一直读到太阳落山。\n").arg(paragraph);
    return home.addBook(QStringLiteral("窗口书.txt"), text);
}

// The double-page decision sees the size the window takes when the window manager maximises it
// and restores it: two pages on the whole screen, one again at the window's own size. The window
// manager is busy when the caption button is clicked: it has passed the press on, but reads what
// the app asks only later. The app waits for the size it brings, and when it waits no longer, it
// still follows the size once it comes.
TEST(WindowStatesEndToEndTest, MaximisingAndRestoringSwitchThePageModeToTheNewSize)
{
    std::optional<own_display::Display> desktop;
    ASSERT_TRUE(managed_desktop::start(desktop, QStringLiteral("1600x1000x24")));

    Home home;
    ASSERT_TRUE(home.isValid());
    const QString book = windowBook(home);
    ASSERT_FALSE(book.isEmpty());
    App app(QDir(envPath("QUORVEL_BIN_DIR")).filePath("quorvel"), home.path(), {book});
    ASSERT_TRUE(app.waitForImportedBook()) << app.output().toStdString();
    ASSERT_TRUE(app.waitForOutput("double mode update: window size 800.0 600.0")) << app.output().toStdString();
    // The picture of the window at `size` once it has come to rest.
    const auto atRest = [&](const QString &what, const QSize &size) {
        const app_process::Seen seen = app_process::waitForPicture(
            app, {.what = what,
                  .ready = [size](const QImage &shot) { return shot.size() == size; },
                  .still = QRect(QPoint(0, 0), size)});
        EXPECT_TRUE(seen) << seen.failure.toStdString();
    };
    // The caption buttons drawn where the click goes.
    atRest("the window drawn at 800 x 600", QSize(800, 600));

    struct Toggle {
        const char *what;
        // The window's size before and after; the caption button second from the right, 70 from
        // its right edge, maximises and restores.
        QSize before;
        QSize after;
        // As the app logs the state, and the page mode's event for the new size.
        const char *state;
        const char *pages;
        // The window manager busy until the app waits no longer, rather than for a second.
        bool pastTheWait;
        const char *screenshot;
    };
    const Toggle toggles[] = {
        {"maximised", {800, 600}, {1600, 1000}, "maximised", "app.click.click_double.book-0607 {ev: 2", false,
         "window_states_maximised.png"},
        {"restored", {1600, 1000}, {800, 600}, "normal", "app.click.click_double.book-0607 {ev: 1", false,
         "window_states_restored.png"},
        {"maximised, the window manager busy past the app's wait", {800, 600}, {1600, 1000}, "maximised",
         "app.click.click_double.book-0607 {ev: 2", true, "window_states_maximised_late.png"},
    };
    for (const Toggle &toggle : toggles) {
        SCOPED_TRACE(toggle.what);
        const qsizetype from = app.mark();
        const auto since = [&] { return app.output().mid(from).toStdString(); };
        ASSERT_TRUE(app_process::xdotool({"mousemove", "--window", app.visibleWindow(),
                                          QString::number(toggle.before.width() - 70), "26", "mousedown", "1"}));
        ASSERT_TRUE(desktop->managerCaughtUp()) << "the window manager did not answer";
        app_process::Stopped manager(desktop->managerPid());
        ASSERT_TRUE(manager.stopped()) << "the window manager could not be stopped";
        ASSERT_TRUE(app_process::xdotool({"mouseup", "1"}));
        const QString state = QStringLiteral("[WindowManager] window %1").arg(QLatin1String(toggle.state));
        ASSERT_TRUE(app.waitForOutput(state + QStringLiteral(", awaiting its size"), from, 30000))
            << "the app did not take the click\n" << since();
        const QString decided = QStringLiteral("double mode update: window size ");
        if (toggle.pastTheWait) {
            // Told with the size it has: the page mode stays.
            const QString unchanged = QStringLiteral("%1x%2, no new size")
                                          .arg(toggle.before.width())
                                          .arg(toggle.before.height());
            ASSERT_TRUE(app.waitForOutput(state + QStringLiteral(" at ") + unchanged, from, 30000))
                << "the app never stopped waiting for the size\n" << since();
            EXPECT_TRUE(app.waitForOutput(decided, from, 30000)) << since();
        } else {
            app.runFor(1000);
            EXPECT_FALSE(app.output().mid(from).contains(decided))
                << "the page mode was decided before the window manager brought the size\n" << since();
        }
        manager.goOn();
        EXPECT_TRUE(app.waitForOutput(decided + QStringLiteral("%1.0 %2.0").arg(toggle.after.width()).arg(toggle.after.height()),
                                      from, 30000))
            << since();
        EXPECT_TRUE(app.waitForOutput(QLatin1String(toggle.pages), from, 30000)) << "the page mode did not follow\n" << since();
        atRest(QStringLiteral("the window drawn at %1 x %2").arg(toggle.after.width()).arg(toggle.after.height()),
               toggle.after);
        app_process::screenshot(QLatin1String(toggle.screenshot));
        if (HasFailure())
            return;
    }
    app.stop();
}

// A later launch brings the window to the front in the state it is in, active: maximised it stays
// maximised at the screen's size and keeps its two pages, minimised and maximised it comes back
// maximised, and the mini window, minimised or not, stays the mini window. Each book handed over
// is imported.
TEST(WindowStatesEndToEndTest, AHandOverBringsTheWindowToTheFrontInTheStateItIsIn)
{
    std::optional<own_display::Display> desktop;
    ASSERT_TRUE(managed_desktop::start(desktop, QStringLiteral("1600x1000x24")));
    const QRect screen(0, 0, 1600, 1000);

    Home home;
    ASSERT_TRUE(home.isValid());
    const QString book = windowBook(home);
    ASSERT_FALSE(book.isEmpty());
    const QString program = QDir(envPath("QUORVEL_BIN_DIR")).filePath("quorvel");
    App app(program, home.path(), {book});
    ASSERT_TRUE(app.waitForImportedBook()) << app.output().toStdString();
    const QString window = app.visibleWindow();
    ASSERT_TRUE(app.waitForShownGeometry(QRect(100, 100, 800, 600)));
    const auto states = [&] { return app_process::windowStates(window).value_or(QStringList()); };
    const auto maximised = [&] {
        return states().contains("_NET_WM_STATE_MAXIMIZED_VERT") && states().contains("_NET_WM_STATE_MAXIMIZED_HORZ");
    };
    const auto hidden = [&] { return states().contains("_NET_WM_STATE_HIDDEN"); };
    const auto active = [&] {
        const std::optional<QString> id = app_process::xdotool({"getactivewindow"});
        return id && id->trimmed() == window;
    };
    // The caption button second from the right, 70 from its right edge, once it is drawn.
    ASSERT_TRUE(app_process::waitForPicture(
        app, {.what = "the window drawn at 800 x 600",
              .ready = [](const QImage &shot) { return shot.size() == QSize(800, 600); },
              .still = QRect(0, 0, 800, 600)}));
    qsizetype from = app.mark();
    ASSERT_TRUE(app.click(800 - 70, 26));
    ASSERT_TRUE(test_support::spinUntil(maximised, 30000)) << app.output().mid(from).toStdString();
    ASSERT_TRUE(app.waitForOutput("[WindowManager] window maximised at 1600x1000", from))
        << app.output().mid(from).toStdString();
    ASSERT_TRUE(app.waitForOutput("app.click.click_double.book-0607 {ev: 2", from)) << app.output().mid(from).toStdString();

    struct Case {
        const char *what;
        const char *book;
        bool minimised;
        bool mini;
    };
    const Case cases[] = {
        {"maximised", "乙书", false, false},
        {"maximised and minimised", "丙书", true, false},
        {"the mini window", "丁书", false, true},
        {"the mini window minimised", "戊书", true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.mini && !app.output().contains("switch page(/home/float")) {
            from = app.mark();
            // The mini window button, 270 from the title bar's right edge.
            ASSERT_TRUE(app.click(1600 - 270 - 12, 26));
            ASSERT_TRUE(app.waitForShownSize(QSize(220, 48))) << app.output().mid(from).toStdString();
            // The mini window is a normal one: the app has taken that state before the hand-over.
            ASSERT_TRUE(app.waitForOutput("[WindowManager] window normal at", from)) << app.output().mid(from).toStdString();
        }
        const QRect before = app_process::windowGeometry(window).value_or(QRect());
        if (c.minimised) {
            ASSERT_TRUE(app_process::xdotool({"windowminimize", window}));
            ASSERT_TRUE(test_support::spinUntil(hidden, 30000)) << states().join(',').toStdString();
        }
        from = app.mark();
        const QString handed = home.addBook(QString::fromUtf8(c.book) + ".txt", QString::fromUtf8(c.book) + "\n第一章\n一句。\n");
        const app_process::Ended later = app_process::runToEnd(program, home.path(), {handed});
        ASSERT_TRUE(later.ended && later.exitCode == 0) << later.out.toStdString() << later.err.toStdString();
        ASSERT_TRUE(app.waitForOutput(QStringLiteral("[FileManageViewModel] import local file, convert finished"), from,
                                      app_process::kStartMs))
            << app.output().mid(from).toStdString();
        EXPECT_TRUE(test_support::spinUntil([&] { return !hidden() && active(); }, 30000))
            << "not brought to the front: " << states().join(',').toStdString();
        EXPECT_EQ(app_process::windowGeometry(window), before);
        if (c.mini) {
            EXPECT_TRUE(app.waitForOutput(QStringLiteral("[Toast] 书籍《%1》已导入").arg(QString::fromUtf8(c.book)), from))
                << app.output().mid(from).toStdString();
            EXPECT_FALSE(app.output().mid(from).contains("switch page(/home/main")) << app.output().mid(from).toStdString();
        } else {
            EXPECT_TRUE(maximised()) << states().join(',').toStdString();
            // The reader shows the book handed over on two pages of the screen's size.
            EXPECT_TRUE(app.waitForOutput(QStringLiteral("[ReaderViewModel] on BookInfo update: %1").arg(QString::fromUtf8(c.book)), from));
            EXPECT_FALSE(app.output().mid(from).contains("double mode update: window size 800.0 600.0"))
                << app.output().mid(from).toStdString();
        }
        if (!c.minimised) {
            EXPECT_FALSE(app.output().mid(from).contains("[WindowManager] window normal"))
                << app.output().mid(from).toStdString();
        }
        app_process::screenshot(QStringLiteral("window_states_handed_over_%1.png").arg(&c - cases));
        if (HasFailure())
            return;
    }
    app.stop();
}

// A screen at a scale other than 1, as a user sets it, with openbox managing the window.
struct ScaleCase {
    const char *name;
    const char *screen;
    const char *variable;
    const char *value;
    double scale;
    QSize screenSize;
    // The edges dragged out by 100 pixels and back in: the side the window grows to.
    std::vector<Qt::Edges> edges;
};

// A row by its name in a failure.
void PrintTo(const ScaleCase &row, std::ostream *os)
{
    *os << row.name;
}

// The base size the window hints to the window manager (WM_NORMAL_HINTS), or nothing when it
// hints none.
std::optional<QSize> hintedBaseSize(const QString &window)
{
    const std::optional<QString> hints =
        process_tools::runTool(QStringLiteral("xprop"), {"-id", window, "WM_NORMAL_HINTS"});
    const QRegularExpressionMatch base =
        QRegularExpression(QStringLiteral("base size: (-?\\d+) by (-?\\d+)")).match(hints.value_or(QString()));
    if (!base.hasMatch())
        return std::nullopt;
    return QSize(base.captured(1).toInt(), base.captured(2).toInt());
}

const ScaleCase kScaleCases[] = {
    {"scale2", "2560x1600x24", "QT_SCALE_FACTOR", "2", 2.0, {2560, 1600},
     {Qt::RightEdge, Qt::LeftEdge, Qt::BottomEdge, Qt::TopEdge, Qt::RightEdge | Qt::BottomEdge}},
    // Qt counts this screen 1093 x 614 logical pixels, a window of its full height a device
    // pixel taller than the screen.
    {"scale1_25", "1366x768x24", "QT_SCREEN_SCALE_FACTORS", "1.25", 1.25, {1366, 768}, {Qt::RightEdge, Qt::LeftEdge}},
};

class WindowScaleEndToEndTest : public testing::TestWithParam<ScaleCase> {};

// Maximised by the title bar's button and by a double click on its caption, the window fills the
// screen and stays so once it has settled; restored, it has its bounds from before, and those are
// what is saved. Each edge dragged out and back in resizes the window, its far side staying put.
TEST_P(WindowScaleEndToEndTest, MaximiseHoldsAndRestoresAndEveryEdgeResizes)
{
    const ScaleCase &row = GetParam();
    std::optional<own_display::Display> desktop;
    ASSERT_TRUE(managed_desktop::start(desktop, QString::fromLatin1(row.screen)));

    Home home;
    ASSERT_TRUE(home.isValid());
    const QString book = windowBook(home);
    ASSERT_FALSE(book.isEmpty());
    qputenv(row.variable, row.value);
    App app(QDir(envPath("QUORVEL_BIN_DIR")).filePath("quorvel"), home.path(), {book});
    qunsetenv(row.variable);
    ASSERT_TRUE(app.waitForImportedBook()) << app.output().toStdString();
    const QString window = app.visibleWindow();
    std::optional<QRect> normal = app_process::windowGeometry(window);
    ASSERT_TRUE(normal);
    ASSERT_EQ(normal->size(), QSize(qRound(800 * row.scale), qRound(600 * row.scale))) << testing::PrintToString(normal);
    // A window manager that reads a negative base size unsigned (fluxbox) would make the window
    // 65534 pixels square.
    const std::optional<QSize> base = hintedBaseSize(window);
    EXPECT_TRUE(!base || (base->width() >= 0 && base->height() >= 0)) << "hinted base size " << testing::PrintToString(base);
    const QRect screen(QPoint(0, 0), row.screenSize);
    const auto logical = [&](double device) { return int(std::lround(device / row.scale)); };
    const auto saved = [&] { return home.savedWindowBounds(); };
    // Where the normal window is, in logical pixels, to a pixel of rounding.
    const auto isNormal = [&](const std::optional<QRect> &bounds) {
        return bounds && std::abs(bounds->x() - logical(normal->x())) <= 1 && std::abs(bounds->y() - logical(normal->y())) <= 1
            && bounds->size() == QSize(800, 600);
    };

    // Moved by its title bar first, so that its normal bounds are saved before it is maximised:
    // the window manager moves it from the step past the drag distance.
    const QPoint caption = normal->topLeft() + QPoint(qRound(300 * row.scale), qRound(25 * row.scale));
    const QPoint handedOver = caption + QPoint(qRound(20 * row.scale), 0);
    const QRect moved = normal->translated(60, 0);
    const QString movedProblem =
        app.dragByWindowManager(caption, {handedOver, handedOver + QPoint(30, 0), handedOver + QPoint(60, 0)}, 1, moved);
    ASSERT_TRUE(movedProblem.isEmpty()) << movedProblem.toStdString();
    normal = moved;
    std::optional<QRect> savedNormal;
    ASSERT_TRUE(test_support::spinUntil([&] { return isNormal(savedNormal = saved()); }, 30000))
        << "saved after a move: " << testing::PrintToString(savedNormal) << ", not the normal " << testing::PrintToString(normal);
    const auto maximised = [&] {
        const std::optional<QStringList> states = app_process::windowStates(window);
        return states && states->contains("_NET_WM_STATE_MAXIMIZED_VERT")
            && states->contains("_NET_WM_STATE_MAXIMIZED_HORZ");
    };

    // What the reader decides the page mode by once it has taken a size, in logical pixels.
    const auto decidedAt = [&](const QSize &size) {
        return QStringLiteral("double mode update: window size %1.0 %2.0").arg(size.width()).arg(size.height());
    };

    // Maximised by `maximise`, settled, and restored by `restore`, each a click on the window; the
    // next click waits until the app has taken the state the last one brought.
    const auto maximiseAndRestore = [&](const char *how, const std::function<bool()> &maximise,
                                        const std::function<bool()> &restore) {
        SCOPED_TRACE(how);
        qsizetype from = app.mark();
        ASSERT_TRUE(maximise());
        ASSERT_TRUE(test_support::spinUntil(maximised, 30000)) << "not maximised\n" << app.output().mid(from).toStdString();
        ASSERT_EQ(app.waitForShownGeometry(screen), screen);
        // The reader takes the screen's size once the window manager has brought it; a second
        // later (the pixel-ratio check of a move) the window must still be what it is.
        const QString onScreen = decidedAt(QSize(logical(screen.width()), logical(screen.height())));
        ASSERT_TRUE(app.waitForOutput(onScreen, from, 30000)) << app.output().mid(from).toStdString();
        app.runFor(1500);
        ASSERT_TRUE(maximised()) << "the maximised state went\n" << app.output().mid(from).toStdString();
        ASSERT_EQ(app_process::windowGeometry(window), screen);
        const std::optional<QRect> savedMaximised = saved();
        EXPECT_TRUE(isNormal(savedMaximised)) << "saved while maximised: " << testing::PrintToString(savedMaximised)
                                              << ", not the normal " << testing::PrintToString(normal);

        from = app.mark();
        ASSERT_TRUE(restore());
        ASSERT_TRUE(test_support::spinUntil([&] { return !maximised(); }, 30000))
            << "still maximised\n" << app.output().mid(from).toStdString();
        ASSERT_EQ(app.waitForShownGeometry(*normal), normal) << "not back at its bounds";
        ASSERT_TRUE(app.waitForOutput(decidedAt(QSize(800, 600)), from, 30000)) << app.output().mid(from).toStdString();
    };
    // The maximise button, 70 from the title bar's right edge, 26 from its top.
    const auto captionButton = [&] {
        const std::optional<QRect> now = app_process::windowGeometry(window);
        return now && app.click(now->width() - qRound(70 * row.scale), qRound(26 * row.scale));
    };
    const auto doubleClickCaption = [&] {
        return bool(app_process::xdotool({"mousemove", "--window", window, QString::number(qRound(300 * row.scale)),
                                          QString::number(qRound(26 * row.scale)), "click", "--repeat", "2", "--delay",
                                          "80", "1"}));
    };
    maximiseAndRestore("the caption button", captionButton, captionButton);
    if (HasFatalFailure())
        return;
    maximiseAndRestore("a double click on the caption", doubleClickCaption, doubleClickCaption);
    if (HasFatalFailure())
        return;
    app_process::screenshot(QStringLiteral("window_states_%1_restored.png").arg(QLatin1String(row.name)));

    // Each edge, pressed 2 pixels inside it, out by 100 pixels and back.
    for (const Qt::Edges edges : row.edges) {
        QString edgesText;
        QDebug(&edgesText) << edges;
        SCOPED_TRACE(edgesText.toStdString());
        const QPoint out(edges & Qt::RightEdge ? 100 : edges & Qt::LeftEdge ? -100 : 0,
                         edges & Qt::BottomEdge ? 100 : edges & Qt::TopEdge ? -100 : 0);
        const QPoint at(edges & Qt::RightEdge ? normal->right() - 1 : edges & Qt::LeftEdge ? normal->left() + 2
                                                                                          : normal->center().x(),
                        edges & Qt::BottomEdge ? normal->bottom() - 1 : edges & Qt::TopEdge ? normal->top() + 2
                                                                                           : normal->center().y());
        QRect grown = *normal;
        if (edges & Qt::RightEdge)
            grown.setRight(grown.right() + 100);
        if (edges & Qt::LeftEdge)
            grown.setLeft(grown.left() - 100);
        if (edges & Qt::BottomEdge)
            grown.setBottom(grown.bottom() + 100);
        if (edges & Qt::TopEdge)
            grown.setTop(grown.top() - 100);
        QString problem = app.dragByWindowManager(at, {at + out / 4, at + out / 2, at + out}, 0, grown);
        ASSERT_TRUE(problem.isEmpty()) << "dragged out: " << problem.toStdString();
        ASSERT_EQ(app.waitForShownGeometry(grown), grown) << "dragged out";
        problem = app.dragByWindowManager(at + out, {at + out * 3 / 4, at + out / 2, at}, 0, *normal);
        ASSERT_TRUE(problem.isEmpty()) << "dragged back in: " << problem.toStdString();
        ASSERT_EQ(app.waitForShownGeometry(*normal), normal) << "dragged back in";
    }

    // The bounds saved are the normal window's (a resize is saved once it has settled).
    std::optional<QRect> last;
    EXPECT_TRUE(test_support::spinUntil([&] { return isNormal(last = saved()); }, 30000)) << testing::PrintToString(last);
    app.stop();
}

INSTANTIATE_TEST_SUITE_P(Table, WindowScaleEndToEndTest, testing::ValuesIn(kScaleCases),
                         [](const testing::TestParamInfo<ScaleCase> &info) { return info.param.name; });

// A screen at a scale, as a user sets it, for the mini window's way there and back.
struct MiniWindowScaleCase {
    const char *name;
    const char *screen;
    const char *scaleFactor;
    double scale;
    QSize screenSize;
};

void PrintTo(const MiniWindowScaleCase &row, std::ostream *os)
{
    *os << row.name;
}

const MiniWindowScaleCase kMiniWindowScaleCases[] = {
    {"scale1", "1600x1000x24", nullptr, 1.0, {1600, 1000}},
    {"scale2", "2560x1600x24", "2", 2.0, {2560, 1600}},
};

class MiniWindowStatesEndToEndTest : public testing::TestWithParam<MiniWindowScaleCase> {};

// The window maximised, then the mini window: the bar opens at the right edge of the window the
// user saw, the screen's, and its way back brings the window back maximised, which restored has
// the bounds it had before, still the ones saved.
TEST_P(MiniWindowStatesEndToEndTest, AMaximisedWindowComesBackMaximisedFromTheMiniWindow)
{
    const MiniWindowScaleCase &row = GetParam();
    std::optional<own_display::Display> desktop;
    ASSERT_TRUE(managed_desktop::start(desktop, QString::fromLatin1(row.screen)));
    const QRect screen(QPoint(0, 0), row.screenSize);
    const auto device = [&](double logical) { return int(std::lround(logical * row.scale)); };

    Home home;
    ASSERT_TRUE(home.isValid());
    const QString book = windowBook(home);
    ASSERT_FALSE(book.isEmpty());
    if (row.scaleFactor)
        qputenv("QT_SCALE_FACTOR", row.scaleFactor);
    App app(QDir(envPath("QUORVEL_BIN_DIR")).filePath("quorvel"), home.path(), {book});
    qunsetenv("QT_SCALE_FACTOR");
    ASSERT_TRUE(app.waitForImportedBook()) << app.output().toStdString();
    const std::optional<QRect> normal = app_process::windowGeometry(app.visibleWindow());
    ASSERT_TRUE(normal && normal->size() == QSize(device(800), device(600))) << testing::PrintToString(normal);
    // The mini window may be a window made anew: each look asks for the one shown now.
    const auto maximised = [&] {
        const QStringList states = app_process::windowStates(app.shownWindow()).value_or(QStringList());
        return states.contains("_NET_WM_STATE_MAXIMIZED_VERT") && states.contains("_NET_WM_STATE_MAXIMIZED_HORZ");
    };
    const auto clickShown = [&](int x, int y) {
        return bool(app_process::xdotool(
            {"mousemove", "--window", app.shownWindow(), QString::number(x), QString::number(y), "click", "1"}));
    };
    // The state told with the screen's size, in logical pixels.
    const QString maximisedAt = QStringLiteral("[WindowManager] window maximised at %1x%2")
                                    .arg(std::lround(screen.width() / row.scale))
                                    .arg(std::lround(screen.height() / row.scale));
    ASSERT_TRUE(app_process::waitForPicture(
        app, {.what = "the window drawn at its size",
              .ready = [&](const QImage &shot) { return shot.size() == normal->size(); },
              .still = QRect(QPoint(0, 0), normal->size())}));

    // The caption button second from the right, 70 from the title bar's right edge.
    qsizetype from = app.mark();
    ASSERT_TRUE(clickShown(normal->width() - device(70), device(26)));
    ASSERT_TRUE(test_support::spinUntil(maximised, 30000)) << app.output().mid(from).toStdString();
    ASSERT_EQ(app.waitForShownGeometry(screen), screen);
    ASSERT_TRUE(app.waitForOutput(maximisedAt, from, 30000)) << app.output().mid(from).toStdString();

    // The mini window button, 270 from the title bar's right edge.
    from = app.mark();
    ASSERT_TRUE(clickShown(screen.width() - device(270 + 12), device(26)));
    const QSize bar(device(220), device(48));
    const std::optional<QRect> mini = app.waitForShownSize(bar);
    ASSERT_TRUE(mini && mini->size() == bar) << testing::PrintToString(mini) << app.output().mid(from).toStdString();
    EXPECT_EQ(mini->topLeft(), QPoint(screen.width() - bar.width(), 0)) << app.output().mid(from).toStdString();
    EXPECT_FALSE(maximised());
    const app_process::Seen drawn = app_process::waitForPicture(
        app, {.what = "the mini window's bar drawn",
              .ready = [](const QImage &shot) { return app_process::miniBarDrawn(shot.scaled(QSize(220, 48))); },
              .window = app.shownWindow()});
    ASSERT_TRUE(drawn) << drawn.failure.toStdString();
    app_process::screenshot(QStringLiteral("window_states_mini_from_maximised_%1.png").arg(QLatin1String(row.name)));

    // Its way back, at the bar's left end.
    from = app.mark();
    ASSERT_TRUE(clickShown(device(24), device(24)));
    ASSERT_TRUE(app.waitForOutput("[PageManager] switch page(/home/main", from, 30000)) << app.output().mid(from).toStdString();
    EXPECT_TRUE(test_support::spinUntil(maximised, 30000)) << app.output().mid(from).toStdString();
    EXPECT_EQ(app.waitForShownGeometry(screen), screen);
    EXPECT_TRUE(app.waitForOutput(maximisedAt, from, 30000)) << app.output().mid(from).toStdString();
    // The page mode is the screen's again.
    EXPECT_TRUE(app.waitForOutput(QStringLiteral("double mode update: window size %1.0 %2.0")
                                      .arg(std::lround(screen.width() / row.scale))
                                      .arg(std::lround(screen.height() / row.scale)),
                                  from, 30000))
        << app.output().mid(from).toStdString();
    const app_process::Seen back = app_process::waitForPicture(
        app, {.what = "the main window drawn on the whole screen",
              .ready = [&](const QImage &shot) { return shot.size() == screen.size(); },
              .still = QRect(0, 0, screen.width(), device(52)),
              .window = app.shownWindow()});
    EXPECT_TRUE(back) << back.failure.toStdString();
    app_process::screenshot(QStringLiteral("window_states_back_maximised_%1.png").arg(QLatin1String(row.name)));
    if (HasFailure())
        return;

    // Restored, it has the bounds it had before it was maximised, and those are saved.
    from = app.mark();
    ASSERT_TRUE(clickShown(screen.width() - device(70), device(26)));
    EXPECT_TRUE(test_support::spinUntil([&] { return !maximised(); }, 30000)) << app.output().mid(from).toStdString();
    EXPECT_EQ(app.waitForShownGeometry(*normal), normal) << app.output().mid(from).toStdString();
    const QRect normalLogical(int(std::lround(normal->x() / row.scale)), int(std::lround(normal->y() / row.scale)), 800, 600);
    std::optional<QRect> saved;
    EXPECT_TRUE(test_support::spinUntil([&] { return (saved = home.savedWindowBounds()) == normalLogical; }, 30000))
        << testing::PrintToString(saved) << " saved, not " << testing::PrintToString(normalLogical);
    app.stop();
}

INSTANTIATE_TEST_SUITE_P(Table, MiniWindowStatesEndToEndTest, testing::ValuesIn(kMiniWindowScaleCases),
                         [](const testing::TestParamInfo<MiniWindowScaleCase> &info) { return info.param.name; });

} // namespace
