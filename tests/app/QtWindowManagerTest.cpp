#include "TestSupport.h"
#include "fakes/QtGeometryPrinters.h"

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
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class CountingListener : public WindowListener {
public:
    void onWindowMoved() override { ++moved; }
    void onWindowResized() override { ++resized; }
    int moved = 0;
    int resized = 0;
};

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

TEST(QtWindowManagerTest, ReportsMovesAndResizesOfTheWindow)
{
    QtWindowManager manager;
    manager.ensureInitialized();
    CountingListener listener;
    manager.addListener(&listener);
    manager.show();

    manager.setBounds(QRectF(120, 80, 900, 700));
    EXPECT_EQ(manager.bounds(), QRectF(120, 80, 900, 700));
    ASSERT_TRUE(test_support::spinUntil([&] { return listener.moved > 0 && listener.resized > 0; }));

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
        EXPECT_EQ(windowManager.bounds(), QRectF(100, 100, 800, 600));
        EXPECT_NE(window->contentItem()->findChild<QQuickItem *>(QStringLiteral("homeMainPage")), nullptr);
    }
    windowManager.releaseWindow();
    AppProviders::reset();
}

} // namespace
