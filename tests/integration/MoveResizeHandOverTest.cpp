// The X side of handing a press to the window manager: the app's real window on an X server of
// the test's own, with the main page, a stand-in window manager that notes every
// _NET_WM_MOVERESIZE message sent to it, and presses, moves and releases made by XTest. A move
// or resize is sent only while the button is down on the server, and one handed over is
// cancelled once the button is up there.

#include "StandInWindowManager.h"
#include "TestSupport.h"

#include "business/home/main/HomeMainPage.h"
#include "business/home/main/guide/GuideViewModel.h"
#include "framework/bind/AppProviders.h"
#include "framework/core/PageManager.h"
#include "framework/core/Preferences.h"
#include "framework/core/QtWindowManager.h"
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
#include <QTemporaryDir>
#include <QtGui/qguiapplication_platform.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <xcb/xcb.h>

namespace {

using MoveResize = StandInWindowManager::MoveResize;

// Counts the left button's releases that come to a window from the window system.
class ReleaseCounter : public QObject {
public:
    int count = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::MouseButtonRelease && event->spontaneous()
            && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
            ++count;
        return QObject::eventFilter(watched, event);
    }
};

// A press handed over: where it starts and goes, on the app's window, and what the window
// manager is to be asked for.
struct HandOver {
    const char *what;
    std::function<QPoint(QQuickWindow *)> from;
    // Past the drag distance for a move; none for a resize, which starts at the press.
    QPoint way;
    quint32 direction;
};

std::vector<HandOver> handOvers()
{
    return {
        {"a move by the title bar",
         [](QQuickWindow *window) {
             auto *area = window->contentItem()->findChild<QQuickItem *>(QStringLiteral("titleBarMoveArea"));
             return area ? area->mapToGlobal(QPointF(area->width() / 2, area->height() / 2)).toPoint() : QPoint();
         },
         {40, 20}, StandInWindowManager::kMove},
        {"a resize by the bottom-right corner",
         [](QQuickWindow *window) { return window->mapToGlobal(QPoint(window->width() - 2, window->height() - 2)); },
         {}, StandInWindowManager::kSizeBottomRight},
    };
}

class MoveResizeHandOverTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"))
            << "needs Qt's xcb platform on an X server of the test's own, as CTest runs it";
        ASSERT_TRUE(standIn.failure.isEmpty()) << standIn.failure.toStdString();
        ASSERT_TRUE(folder.isValid());
        Preferences::useFile(folder.filePath(QStringLiteral("preferences.json")));
        // Past the first-run guide.
        Preferences::instance().setInt(GuideViewModel::kAppFirstGuideKey, 1);
        pages.emplace(windowManager);
        RouteTable routes;
        routes.add(PageManager::kHomeMain, [] { return new HomeMainPage(); });
        prepared.emplace(pages->prepare(std::move(routes)));
        pages->pageContainer()->state()->setQmlBaseUrl(QUrl::fromLocalFile(
            QFileInfo(QStringLiteral(__FILE__)).absoluteDir().absoluteFilePath(QStringLiteral("../../reader_app/"))));
        ASSERT_TRUE(pages->pageContainer()->mount(engine, windowManager.window()));
        time.advance(30 + 100);
        window = windowManager.window();
        // The window is shown once the stand-in's properties were read: Qt reads the events of its
        // connection in order.
        ASSERT_TRUE(test_support::spinUntil([&] { return window->isExposed(); }, 30000));
        window->installEventFilter(&releases);
    }
    void TearDown() override
    {
        standIn.release();
        if (window)
            window->removeEventFilter(&releases);
        pages.reset();
        windowManager.releaseWindow();
        AppProviders::reset();
    }

    // Every request of the app's has reached the server, and every message it sent to the
    // stand-in has been read.
    void settle()
    {
        xcb_connection_t *app = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
        std::free(xcb_get_input_focus_reply(app, xcb_get_input_focus(app), nullptr));
        standIn.sync();
        standIn.read();
    }
    std::vector<MoveResize> movesAndResizes()
    {
        settle();
        std::vector<MoveResize> found;
        for (const MoveResize &message : standIn.received) {
            if (message.direction != StandInWindowManager::kCancel)
                found.push_back(message);
        }
        return found;
    }
    // The app's own cancels (Qt's own, which it sends when it sees the release, name no button).
    std::vector<MoveResize> cancels()
    {
        settle();
        std::vector<MoveResize> found;
        for (const MoveResize &message : standIn.received) {
            if (message.direction == StandInWindowManager::kCancel && message.button == XCB_BUTTON_INDEX_1)
                found.push_back(message);
        }
        return found;
    }
    quint32 windowId() const { return quint32(window->winId()); }

    // Presses at `from`, moves by `way` when there is one, and answers where the pointer is.
    QPoint pressAndDrag(QPoint from, QPoint way)
    {
        EXPECT_TRUE(standIn.moveTo(from));
        EXPECT_TRUE(standIn.press());
        if (way.isNull())
            return from;
        EXPECT_TRUE(standIn.moveTo(from + way));
        return from + way;
    }

    QTemporaryDir folder;
    VirtualTimeSource time;
    StandInWindowManager standIn;
    QQmlEngine engine;
    QtWindowManager windowManager;
    std::optional<PageManager> pages;
    std::optional<QCoro::Task<void>> prepared;
    QQuickWindow *window = nullptr;
    ReleaseCounter releases;
};

// A press the app reads only after its button went up (it was busy) is not handed over: the
// window manager would move or resize the window with no button held. One read while the button
// is down is, from the app's window, with the first button and the pointer's place on the screen.
TEST_F(MoveResizeHandOverTest, APressIsHandedToTheWindowManagerOnlyWhileItsButtonIsDown)
{
    // Each press far from the one before: none is the second click of a double click.
    for (const HandOver &handOver : handOvers()) {
        SCOPED_TRACE(std::string(handOver.what) + ", pressed, dragged and released before the app reads any of it");
        const QPoint from = handOver.from(window);
        ASSERT_FALSE(from.isNull()) << "not found on the main page";
        const int released = releases.count;
        pressAndDrag(from, handOver.way);
        ASSERT_TRUE(standIn.release());
        ASSERT_TRUE(test_support::spinUntil([&] { return releases.count > released; }, 30000))
            << "the release never reached the window";
        EXPECT_EQ(movesAndResizes(), std::vector<MoveResize>{}) << "handed over with the button up";
        standIn.received.clear();
    }
    for (const HandOver &handOver : handOvers()) {
        SCOPED_TRACE(std::string(handOver.what) + ", read while the button is down");
        const QPoint at = pressAndDrag(handOver.from(window), handOver.way);
        ASSERT_TRUE(test_support::spinUntil([&] { return !movesAndResizes().empty(); }, 30000))
            << "nothing was handed to the window manager";
        const std::vector<MoveResize> sent = movesAndResizes();
        ASSERT_EQ(sent.size(), 1u) << testing::PrintToString(sent);
        EXPECT_EQ(sent.front().window, windowId());
        EXPECT_EQ(sent.front().direction, handOver.direction);
        EXPECT_EQ(sent.front().button, quint32(XCB_BUTTON_INDEX_1));
        EXPECT_EQ(sent.front().point, at);
        EXPECT_TRUE(sent.front().buttonDown);

        // Ended for the next case.
        ASSERT_TRUE(standIn.release());
        time.advance(PageContainerState::kHandedOverCheckMs);
        settle();
        standIn.received.clear();
    }
}

// The window manager takes a press handed over and its release with it, so the app's window
// sees nothing of the release: the app finds the button up on the server and cancels the move
// or resize, once, for its window; in case the window manager took the press only after the
// release, the window would follow a pointer with no button held.
TEST_F(MoveResizeHandOverTest, AMoveOrResizeHandedOverIsCancelledOnceTheButtonIsUp)
{
    for (const HandOver &handOver : handOvers()) {
        SCOPED_TRACE(handOver.what);
        const QPoint from = handOver.from(window);
        ASSERT_FALSE(from.isNull()) << "not found on the main page";
        pressAndDrag(from, handOver.way);
        ASSERT_TRUE(test_support::spinUntil([&] { return !movesAndResizes().empty(); }, 30000))
            << "nothing was handed to the window manager";
        ASSERT_TRUE(movesAndResizes().front().taken) << "the stand-in could not take the pointer";

        // Held: nothing is cancelled.
        time.advance(4 * PageContainerState::kHandedOverCheckMs);
        EXPECT_EQ(cancels(), std::vector<MoveResize>{}) << "cancelled while the button was held";

        const int released = releases.count;
        ASSERT_TRUE(standIn.release());
        time.advance(PageContainerState::kHandedOverCheckMs);
        const std::vector<MoveResize> cancelled = cancels();
        ASSERT_EQ(cancelled.size(), 1u) << testing::PrintToString(standIn.received);
        EXPECT_EQ(cancelled.front().window, windowId());
        EXPECT_EQ(cancelled.front().source, StandInWindowManager::kFromApplication);
        EXPECT_EQ(releases.count, released) << "the release reached the window: the app did not have to find it";

        time.advance(4 * PageContainerState::kHandedOverCheckMs);
        EXPECT_EQ(cancels().size(), 1u) << "cancelled twice";
        standIn.received.clear();
    }
}

} // namespace
