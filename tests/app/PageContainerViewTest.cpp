#include "fakes/FakeWindowManager.h"

#include "business/home/main/HomeMainPage.h"
#include "framework/bind/AppProviders.h"
#include "framework/core/BasePage.h"
#include "framework/core/BasePageState.h"
#include "framework/core/VirtualTimeSource.h"
#include "framework/widget/PageContainer.h"
#include "framework/widget/PageContainerState.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

namespace {

QString sourceRoot()
{
    return QFileInfo(QStringLiteral(__FILE__)).absoluteDir().absoluteFilePath(QStringLiteral("../.."));
}

class MovableTestPage : public BasePage {
public:
    MovableTestPage() { windowSettings().resizable = false; }
    QString viewPath() const override
    {
        return QUrl::fromLocalFile(sourceRoot() + QStringLiteral("/tests/app/qml/MovableTestPage.qml"))
            .toString();
    }
};

// The container's view in a real window on the offscreen platform, over the fake window manager.
class PageContainerViewTest : public testing::Test {
protected:
    void SetUp() override
    {
        container.state()->setQmlBaseUrl(QUrl::fromLocalFile(sourceRoot() + QStringLiteral("/reader_app/")));
        window.resize(800, 600);
        window.show();
        ASSERT_TRUE(container.mount(engine, &window));
        EXPECT_TRUE(container.state()->mounted());
    }
    void TearDown() override { AppProviders::reset(); }

    QQuickItem *show(BasePage *page)
    {
        page->setPageSettings({QStringLiteral("/test"), QStringLiteral("0")});
        container.state()->switchPage(page);
        QCoreApplication::processEvents();
        return container.rootItem()->findChild<QQuickItem *>(QStringLiteral("pageLoader"));
    }

    void mouse(QEvent::Type type, QPointF position, Qt::MouseButtons buttons)
    {
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, position, window.mapToGlobal(position), button, buttons, Qt::NoModifier);
        QGuiApplication::sendEvent(&window, &event);
    }
    void drag(QPointF from, QList<QPointF> through, bool release = true)
    {
        mouse(QEvent::MouseButtonPress, from, Qt::LeftButton);
        for (const QPointF &point : through)
            mouse(QEvent::MouseMove, point, Qt::LeftButton);
        if (release)
            mouse(QEvent::MouseButtonRelease, through.isEmpty() ? from : through.last(), Qt::NoButton);
    }

    VirtualTimeSource time;
    FakeWindowManager windowManager;
    QQmlEngine engine;
    QQuickWindow window;
    PageContainer container{windowManager};
};

TEST_F(PageContainerViewTest, BeforeTheFirstPageTheContainerShowsNothing)
{
    QQuickItem *loader = container.rootItem()->findChild<QQuickItem *>(QStringLiteral("pageLoader"));
    ASSERT_NE(loader, nullptr);
    EXPECT_EQ(loader->property("item").value<QObject *>(), nullptr);
}

TEST_F(PageContainerViewTest, DraggingAMovablePageMovesTheWindowByTheSameOffset)
{
    QQuickItem *loader = show(new MovableTestPage());
    ASSERT_NE(loader->property("item").value<QObject *>(), nullptr);
    windowManager.setBounds(QRectF(300, 200, 800, 600));
    windowManager.clearCalls();

    // Pressing without moving leaves the window alone.
    drag({100, 100}, {});
    EXPECT_TRUE(windowManager.calls().isEmpty());

    drag({100, 100}, {{110, 100}});
    EXPECT_EQ(windowManager.bounds(), QRectF(310, 200, 800, 600));
}

TEST_F(PageContainerViewTest, PressingAnIgnoredControlSuspendsDraggingUntilReleased)
{
    show(new MovableTestPage());
    windowManager.setBounds(QRectF(300, 200, 800, 600));
    windowManager.clearCalls();

    drag({450, 350}, {{470, 350}, {490, 360}}, false);
    EXPECT_FALSE(container.state()->movableEnabled());
    EXPECT_TRUE(windowManager.calls().isEmpty());
    mouse(QEvent::MouseButtonRelease, {490, 360}, Qt::NoButton);
    EXPECT_TRUE(container.state()->movableEnabled());

    drag({100, 100}, {{100, 120}});
    EXPECT_EQ(windowManager.bounds(), QRectF(300, 220, 800, 600));
}

TEST_F(PageContainerViewTest, TheMainPageIsNoDragHandleButHasItsOwnDragAndMoveAreas)
{
    QQuickItem *loader = show(new HomeMainPage());
    auto *page = loader->property("item").value<QQuickItem *>();
    ASSERT_NE(page, nullptr);
    auto *state = qobject_cast<BasePageState *>(container.state()->pageState());
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->overlayLayer(), page->findChild<QQuickItem *>(QStringLiteral("overlayLayer")));
    windowManager.clearCalls();

    // A drag in the reading area hands the window to the system's move, never to the
    // content-drag of the container.
    drag({300, 300}, {{305, 300}, {320, 300}, {340, 300}, {360, 300}});
    EXPECT_EQ(windowManager.calls(), QStringList{"startDragging()"});

    // The title strip moves the window at the press.
    windowManager.clearCalls();
    drag({300, 20}, {});
    EXPECT_EQ(windowManager.calls(), QStringList{"startDragging()"});
}

TEST_F(PageContainerViewTest, TheEdgesResizeTheWindowOnlyWhenThePageIsResizable)
{
    show(new HomeMainPage());
    windowManager.clearCalls();
    drag({1, 300}, {});
    drag({799, 599}, {});
    EXPECT_EQ(windowManager.calls(),
              (QStringList{QStringLiteral("startResizing(%1)").arg(int(Qt::LeftEdge)),
                           QStringLiteral("startResizing(%1)").arg(int(Qt::RightEdge | Qt::BottomEdge))}));

    show(new MovableTestPage());
    windowManager.clearCalls();
    drag({1, 300}, {});
    EXPECT_TRUE(windowManager.callsNamed("startResizing").isEmpty());
}

} // namespace
