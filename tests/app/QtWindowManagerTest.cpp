#include "TestSupport.h"

#include "business/home/main/HomeMainPage.h"
#include "framework/bind/AppProviders.h"
#include "framework/core/PageManager.h"
#include "framework/core/Preferences.h"
#include "framework/core/QtWindowManager.h"
#include "framework/core/VirtualTimeSource.h"
#include "framework/core/WindowListener.h"
#include "framework/widget/PageContainerState.h"

#include <QDir>
#include <QFileInfo>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QTemporaryDir>

#include <functional>
#include <vector>

#include <gtest/gtest.h>

namespace {

class CountingListener : public WindowListener {
public:
    void onWindowMoved() override { ++moved; }
    void onWindowResized() override { ++resized; }
    int moved = 0;
    int resized = 0;
};

// Qt reports a screen of N device pixels at scale f as round(N / f) logical ones, and sizes a
// window of L logical pixels at round(L * f): at a fractional scale the frame a window may take
// never comes out larger than the screen, and gives up at most one logical pixel for it.
TEST(QtWindowManagerTest, AScreenFrameHoldsAWindowOfItsSizeAtEveryScale)
{
    for (double ratio : {1.25, 1.5, 1.75, 2.25, 2.5}) {
        for (int native = 300; native <= 2600; ++native) {
            const int logical = qRound(native / ratio);
            const QRectF frame = QtWindowManager::windowFrameOf(QRect(0, 0, logical, logical), ratio);
            const int fitted = int(frame.width());
            ASSERT_LE(qRound(fitted * ratio), native) << ratio << " " << native;
            ASSERT_GE(fitted, logical - 1) << ratio << " " << native;
            ASSERT_EQ(frame.height(), frame.width());
        }
    }
    // At a whole scale a screen's logical size is its device size divided, and a window of that
    // size fills it exactly: a maximised window is the frame, not a pixel short of it.
    for (double ratio : {1.0, 2.0, 3.0}) {
        for (int logical = 300; logical <= 2600; ++logical) {
            ASSERT_EQ(QtWindowManager::windowFrameOf(QRect(0, 0, logical, logical), ratio),
                      QRectF(0, 0, logical, logical)) << ratio << " " << logical;
        }
    }
    // 1024 x 600 at 1.5 and 1366 x 768 at 1.25, as Qt reports them; 2560 x 1440 and 1920 x 1080
    // at 2; an unscaled screen keeps its size, and every frame its place.
    EXPECT_EQ(QtWindowManager::windowFrameOf(QRect(0, 0, 683, 400), 1.5), QRectF(0, 0, 682, 400));
    EXPECT_EQ(QtWindowManager::windowFrameOf(QRect(0, 0, 1093, 614), 1.25), QRectF(0, 0, 1093, 613));
    EXPECT_EQ(QtWindowManager::windowFrameOf(QRect(0, 0, 1280, 720), 2.0), QRectF(0, 0, 1280, 720));
    EXPECT_EQ(QtWindowManager::windowFrameOf(QRect(0, 0, 960, 540), 2.0), QRectF(0, 0, 960, 540));
    EXPECT_EQ(QtWindowManager::windowFrameOf(QRect(1920, 30, 1920, 1050), 1.0), QRectF(1920, 30, 1920, 1050));
}

TEST(QtWindowManagerTest, PreparesTheWindowAndCallsReadyOnALaterTurn)
{
    VirtualTimeSource time;
    QtWindowManager manager;
    EXPECT_EQ(manager.window(), nullptr);

    WindowOptions options;
    options.size = QSizeF(800, 600);
    options.minimumSize = QSizeF(800, 600);
    options.titleBarHidden = true;
    bool ready = false;
    manager.waitUntilReadyToShow(options, [&] { ready = true; });
    QQuickWindow *window = manager.window();
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(ready);
    EXPECT_EQ(window->size(), QSize(800, 600));
    EXPECT_EQ(window->minimumSize(), QSize(800, 600));
    EXPECT_TRUE(window->flags().testFlag(Qt::FramelessWindowHint));
    EXPECT_FALSE(window->isVisible());

    time.runDue();
    EXPECT_TRUE(ready);
}

TEST(QtWindowManagerTest, ReportsMovesOfTheWindow)
{
    QtWindowManager manager;
    manager.ensureInitialized();
    CountingListener listener;
    manager.addListener(&listener);
    manager.show();

    manager.setBounds(QRectF(120, 80, 900, 700));
    EXPECT_EQ(manager.bounds(), QRectF(120, 80, 900, 700));
    ASSERT_TRUE(test_support::spinUntil([&] { return listener.moved > 0; }));

    manager.setAlwaysOnTop(true);
    EXPECT_TRUE(manager.window()->flags().testFlag(Qt::WindowStaysOnTopHint));
    manager.setResizable(false);
    EXPECT_FALSE(manager.isResizable());
    EXPECT_FALSE(manager.screenFrames().isEmpty());
    EXPECT_GT(manager.devicePixelRatio(), 0.0);
    manager.removeListener(&listener);
}

TEST(QtWindowManagerTest, MinimiseMinimisesTheShownWindow)
{
    QtWindowManager manager;
    manager.minimize(); // no window yet: nothing to do
    manager.ensureInitialized();
    manager.show();
    EXPECT_FALSE(manager.window()->windowStates().testFlag(Qt::WindowMinimized));
    manager.minimize();
    EXPECT_TRUE(test_support::spinUntil([&] { return manager.window()->windowStates().testFlag(Qt::WindowMinimized); }));
}

// Applies what the window system queued for the window.
void settle(QQuickWindow *window, const QSize &size)
{
    EXPECT_TRUE(test_support::spinUntil([&] { return window->size() == size; })) << size.width() << "x" << size.height();
    QCoreApplication::processEvents();
}

// The manager's window shown at `size`, its start-up long past.
QQuickWindow *shownAt(QtWindowManager &manager, VirtualTimeSource &time, const QSize &size, const QSize &minimum)
{
    WindowOptions options;
    options.size = QSizeF(size);
    options.minimumSize = QSizeF(minimum);
    manager.waitUntilReadyToShow(options, [] {});
    manager.show();
    QQuickWindow *window = manager.window();
    settle(window, size);
    time.advance(10000);
    return window;
}

// The resize notice is the user's resize once it settled: one per drag, also right after the
// application set a size; none for the sizes of start-up, of the application's own bounds and of
// state changes.
TEST(QtWindowManagerTest, AUserResizeIsReportedOnceWhenItSettles)
{
    VirtualTimeSource time;
    QtWindowManager manager;
    CountingListener listener;
    manager.addListener(&listener);
    QQuickWindow *window = shownAt(manager, time, QSize(800, 600), QSize(640, 480));
    EXPECT_EQ(listener.resized, 0) << "start-up";

    struct Step {
        const char *name;
        std::function<QSize()> act;
        int resized; // notices sent by the step
    };
    // A drag sends a size every 40 ms; the window system, not the application, sets them.
    const auto drag = [&](int from, int count) {
        const int at = listener.resized;
        for (int i = 1; i <= count; ++i) {
            if (i > 1)
                time.advance(40);
            window->resize(from + 10 * i, 600);
            settle(window, QSize(from + 10 * i, 600));
            EXPECT_EQ(listener.resized, at) << "not settled while the sizes come";
        }
        return QSize(from + 10 * count, 600);
    };
    const std::vector<Step> steps = {
        {"own bounds", [&] { manager.setBounds(QRectF(50, 40, 900, 700)); return QSize(900, 700); }, 0},
        {"own size", [&] { manager.setSize(QSizeF(820, 610)); return QSize(820, 610); }, 0},
        {"a drag", [&] { return drag(800, 12); }, 1},
        {"a drag right after the application's own size", [&] {
             manager.setSize(QSizeF(780, 600));
             return drag(780, 4);
         }, 1},
        {"a second drag", [&] { return drag(920, 3); }, 1},
        {"a drag the application's bounds end", [&] {
             drag(800, 3);
             manager.setBounds(QRectF(50, 40, 860, 640));
             return QSize(860, 640);
         }, 0},
        {"full screen and back", [&] {
             manager.setFullScreen(true);
             QCoreApplication::processEvents();
             manager.setFullScreen(false);
             QCoreApplication::processEvents();
             return window->size();
         }, 0},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        // Clear of whatever the step before did.
        time.advance(QtWindowManager::kResizeSettleMs);
        const int before = listener.resized;
        const QSize size = step.act();
        settle(window, size);
        time.advance(QtWindowManager::kResizeSettleMs - 1);
        EXPECT_EQ(listener.resized, before) << "one settle time after the last size at the earliest";
        time.advance(1 + 10000);
        EXPECT_EQ(listener.resized - before, step.resized);
    }
    manager.removeListener(&listener);
    manager.releaseWindow();
}

// What a listener sees of the window's size when told of a state change.
class StateListener : public WindowListener {
public:
    explicit StateListener(const WindowManager &manager) : _manager(manager) {}
    void onWindowMaximize() override { seen.append(note("maximise")); }
    void onWindowUnmaximize() override { seen.append(note("unmaximise")); }
    void onWindowEnterFullScreen() override { seen.append(note("full screen")); }
    void onWindowLeaveFullScreen() override { seen.append(note("leave full screen")); }
    QStringList seen;

private:
    QString note(const char *what) const
    {
        const QSizeF size = _manager.size();
        return QStringLiteral("%1 %2x%3").arg(QLatin1String(what)).arg(size.width()).arg(size.height());
    }
    const WindowManager &_manager;
};

// The window system may report a state before the size it brings: the double-page decision,
// which asks for the size when told, must see the maximised or full-screen size.
TEST(QtWindowManagerTest, MaximiseAndFullScreenAreToldWithTheSizeTheyBring)
{
    VirtualTimeSource time;
    QtWindowManager manager;
    StateListener listener(manager);
    manager.addListener(&listener);
    QQuickWindow *window = shownAt(manager, time, QSize(500, 400), QSize(300, 200));
    struct Step {
        const char *name;
        std::function<void()> act;
        const char *seen;
        bool normal; // back at the window's own size
    };
    const std::vector<Step> steps = {
        {"maximise", [&] { window->showMaximized(); }, "maximise", false},
        {"restore", [&] { window->showNormal(); }, "unmaximise", true},
        {"full screen", [&] { manager.setFullScreen(true); }, "full screen", false},
        {"back", [&] { manager.setFullScreen(false); }, "leave full screen", true},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        listener.seen.clear();
        step.act();
        ASSERT_TRUE(test_support::spinUntil([&] { return (window->size() == QSize(500, 400)) == step.normal; }));
        QCoreApplication::processEvents();
        time.advance(QtWindowManager::kStateSettleMs);
        const QSize size = window->size();
        EXPECT_EQ(listener.seen, QStringList{QStringLiteral("%1 %2x%3").arg(QLatin1String(step.seen))
                                                 .arg(size.width()).arg(size.height())});
        // What the page manager asks before it sets bounds or saves them.
        EXPECT_EQ(manager.isMaximized(), QLatin1String(step.seen) == QLatin1String("maximise"));
        EXPECT_EQ(manager.isFullScreen(), QLatin1String(step.seen) == QLatin1String("full screen"));
        time.advance(10000);
    }
    manager.removeListener(&listener);
    manager.releaseWindow();
}

// A state may bring no new size: the window already had the screen's size, or no window manager
// acts on it. Once the window manager has had its time to bring one, the state is told with the
// size there is (a window of the screen's size goes full screen).
TEST(QtWindowManagerTest, AStateThatBringsNoNewSizeIsToldAllTheSame)
{
    VirtualTimeSource time;
    QtWindowManager manager;
    StateListener listener(manager);
    manager.addListener(&listener);
    QQuickWindow *window = shownAt(manager, time, QSize(800, 800), QSize());
    ASSERT_EQ(window->screen()->geometry().size(), QSize(800, 800));

    manager.setFullScreen(true);
    QCoreApplication::processEvents();
    ASSERT_TRUE(manager.isFullScreen());
    ASSERT_EQ(window->size(), QSize(800, 800));
    time.advance(QtWindowManager::kStateSizeWaitMs);
    EXPECT_EQ(listener.seen, QStringList{QStringLiteral("full screen 800x800")})
        << "not told once the window manager had its time";
    manager.removeListener(&listener);
    manager.releaseWindow();
}

// The whole start on the real window: prepared, mounted, the main page switched in and shown.
TEST(QtWindowManagerTest, TheRealWindowOpensWithTheMainPage)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    Preferences::useFile(folder.filePath(QStringLiteral("preferences.json")));
    VirtualTimeSource time;
    QQmlEngine engine;
    QtWindowManager windowManager;
    {
        PageManager manager(windowManager);
        RouteTable routes;
        routes.add(PageManager::kHomeMain, [] { return new HomeMainPage(); });
        auto prepared = manager.prepare(std::move(routes));
        manager.pageContainer()->state()->setQmlBaseUrl(QUrl::fromLocalFile(
            QFileInfo(QStringLiteral(__FILE__)).absoluteDir().absoluteFilePath(QStringLiteral("../../reader_app/"))));
        ASSERT_TRUE(manager.pageContainer()->mount(engine, windowManager.window()));

        time.advance(30 + 100);
        QQuickWindow *window = windowManager.window();
        EXPECT_TRUE(window->isVisible());
        EXPECT_TRUE(window->flags().testFlag(Qt::FramelessWindowHint));
        EXPECT_EQ(window->minimumSize(), QSize(800, 600));
        // The main page's bounds, moved in onto the offscreen platform's screen of 800 by 800.
        ASSERT_EQ(windowManager.screenFrames(), QList<QRectF>{QRectF(0, 0, 800, 800)});
        EXPECT_EQ(windowManager.bounds(), QRectF(0, 100, 800, 600));
        EXPECT_NE(window->contentItem()->findChild<QQuickItem *>(QStringLiteral("homeMainPage")), nullptr);
    }
    windowManager.releaseWindow();
    AppProviders::reset();
}

} // namespace
