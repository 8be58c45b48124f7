#include "TestSupport.h"
#include "fakes/FakeWindowManager.h"

#include "base/track/EventTrackService.h"
#include "base/widget/WidgetLoader.h"
#include "business/home/main/HomeMainPage.h"
#include "business/home/main/base/appearance/AppearanceViewModel.h"
#include "business/home/main/base/theme/AppThemeViewModel.h"
#include "business/home/main/modules/settings/SettingsViewModel.h"
#include "framework/bind/AppProviders.h"
#include "framework/core/BasePage.h"
#include "framework/core/BasePageState.h"
#include "framework/core/Preferences.h"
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

#include <gtest/gtest.h>

#include <functional>
#include <string>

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
        ASSERT_TRUE(preferencesDir.isValid());
        Preferences::useFile(preferencesDir.filePath(QStringLiteral("preferences.json")));
        container.state()->setQmlBaseUrl(QUrl::fromLocalFile(sourceRoot() + QStringLiteral("/reader_app/")));
        window.resize(800, 600);
        window.show();
        ASSERT_TRUE(container.mount(engine, &window));
        EXPECT_TRUE(container.state()->mounted());
    }
    void TearDown() override
    {
        AppProviders::reset();
        // Written while its folder is still there.
        Preferences::instance().flush();
    }

    QQuickItem *show(BasePage *page)
    {
        page->setPageSettings({QStringLiteral("/test"), QStringLiteral("0")});
        container.state()->switchPage(page);
        QCoreApplication::processEvents();
        return container.rootItem()->findChild<QQuickItem *>(QStringLiteral("pageLoader"));
    }

    void mouse(QEvent::Type type, QPointF position, Qt::MouseButtons buttons)
    {
        mouse(type, position, window.mapToGlobal(position), buttons);
    }
    // At `position` in the window and `global` on the screen: a window that follows the pointer
    // keeps it on the spot it pressed.
    void mouse(QEvent::Type type, QPointF position, QPointF global, Qt::MouseButtons buttons)
    {
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, position, global, button, buttons, Qt::NoModifier);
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

    QTemporaryDir preferencesDir;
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

// The window follows a press that starts on a control taking it too, by the pointer's way on the
// screen from the press; a press that dragged is no click on the control, one without a move is.
TEST_F(PageContainerViewTest, AMovablePageIsDraggedFromAControlAndADragIsNoClick)
{
    QQuickItem *page = show(new MovableTestPage())->property("item").value<QQuickItem *>();
    ASSERT_NE(page, nullptr);
    QQuickItem *button = page->findChild<QQuickItem *>(QStringLiteral("button"));
    ASSERT_NE(button, nullptr);
    windowManager.setBounds(QRectF(300, 200, 800, 600));

    const QPointF at(150, 450);
    const QPointF global = window.mapToGlobal(at);
    mouse(QEvent::MouseButtonPress, at, global, Qt::LeftButton);
    for (const QPointF way : {QPointF(2, 1), QPointF(20, 10), QPointF(-60, 80)}) {
        mouse(QEvent::MouseMove, at, global + way, Qt::LeftButton);
        EXPECT_EQ(windowManager.bounds(), QRectF(QPointF(300, 200) + way, QSizeF(800, 600)));
    }
    QCoreApplication::processEvents();
    mouse(QEvent::MouseButtonRelease, at, global + QPointF(-60, 80), Qt::NoButton);
    EXPECT_EQ(button->property("clicks").toInt(), 0);

    windowManager.clearCalls();
    drag(at, {});
    EXPECT_EQ(button->property("clicks").toInt(), 1);
    EXPECT_TRUE(windowManager.calls().isEmpty());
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
    EXPECT_EQ(windowManager.callsNamed("startDragging"), QStringList{"startDragging()"});

    // The title strip moves the window once a press on it drags; a click stays a click.
    windowManager.clearCalls();
    drag({300, 20}, {});
    drag({300, 20}, {{302, 21}});
    EXPECT_TRUE(windowManager.calls().isEmpty());
    drag({300, 20}, {{302, 21}, {330, 40}, {360, 60}});
    EXPECT_EQ(windowManager.callsNamed("startDragging"), QStringList{"startDragging()"});
}

// The window manager takes a press it moves the window by, and its release with it: the views
// let go of the press all the same, nothing starts another move from it, and the next click is a
// click, a double click on the title strip maximising the window.
TEST_F(PageContainerViewTest, AfterTheWindowManagerTookADragTheNextClickIsAClick)
{
    QQuickItem *page = show(new HomeMainPage())->property("item").value<QQuickItem *>();
    ASSERT_NE(page, nullptr);
    auto *moveArea = page->findChild<QQuickItem *>(QStringLiteral("titleBarMoveArea"));
    ASSERT_NE(moveArea, nullptr);
    windowManager.clearCalls();

    // Dragged by the title strip: the window manager has it, and the release never comes here.
    drag({400, 25}, {{405, 27}, {430, 40}, {550, 115}}, false);
    EXPECT_EQ(windowManager.calls(), QStringList{"startDragging()"});
    QCoreApplication::processEvents();
    EXPECT_FALSE(moveArea->property("pressed").toBool()) << "the title strip still holds the press";
    // What reaches the window of that press later starts nothing.
    mouse(QEvent::MouseMove, {600, 300}, Qt::LeftButton);
    QCoreApplication::processEvents();

    // A click in the text: the pointer comes without the button (which ends the window
    // manager's move, should it still run), then presses and releases.
    mouse(QEvent::MouseMove, {500, 400}, Qt::NoButton);
    drag({500, 400}, {});
    QCoreApplication::processEvents();
    EXPECT_EQ(windowManager.calls(), (QStringList{"startDragging()", "cancelMoveResize()"}));

    // A double click on the title strip.
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonPress,
                              QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease})
        mouse(type, {400, 25}, type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton);
    EXPECT_TRUE(test_support::spinUntil([&] { return window.windowStates().testFlag(Qt::WindowMaximized); }))
        << "the double click did not maximise the window";
    EXPECT_EQ(windowManager.calls(), (QStringList{"startDragging()", "cancelMoveResize()"}));
}

// A press on a resize edge is a resize only: moved inward over the page, which would drag the
// window anywhere else, it starts no move.
TEST_F(PageContainerViewTest, AnEdgePressedAndDraggedInwardOnlyResizes)
{
    show(new HomeMainPage());
    struct Edge {
        QPointF at;
        QPointF inward;
        Qt::Edges edges;
    };
    const Edge edges[] = {
        {{799, 300}, {-1, 0}, Qt::RightEdge},
        {{1, 300}, {1, 0}, Qt::LeftEdge},
        {{400, 599}, {0, -1}, Qt::BottomEdge},
        {{400, 1}, {0, 1}, Qt::TopEdge},
        {{799, 599}, {-1, -1}, Qt::RightEdge | Qt::BottomEdge},
    };
    for (const Edge &edge : edges) {
        windowManager.clearCalls();
        // The window manager has the press, and its release; the moves come here all the same.
        drag(edge.at, {edge.at + edge.inward * 4, edge.at + edge.inward * 60, edge.at + edge.inward * 100}, false);
        QCoreApplication::processEvents();
        mouse(QEvent::MouseMove, edge.at + edge.inward * 120, Qt::LeftButton);
        EXPECT_EQ(windowManager.calls(), QStringList{QStringLiteral("startResizing(%1)").arg(int(edge.edges))})
            << int(edge.edges);
        // The pointer comes back without the button.
        mouse(QEvent::MouseMove, {400, 300}, Qt::NoButton);
        QCoreApplication::processEvents();
    }
}

TEST_F(PageContainerViewTest, TheEdgesResizeTheWindowOnlyWhenThePageIsResizable)
{
    show(new HomeMainPage());
    windowManager.clearCalls();
    drag({1, 300}, {});
    drag({799, 599}, {});
    EXPECT_EQ(windowManager.callsNamed("startResizing"),
              (QStringList{QStringLiteral("startResizing(%1)").arg(int(Qt::LeftEdge)),
                           QStringLiteral("startResizing(%1)").arg(int(Qt::RightEdge | Qt::BottomEdge))}));

    show(new MovableTestPage());
    windowManager.clearCalls();
    drag({1, 300}, {});
    EXPECT_TRUE(windowManager.callsNamed("startResizing").isEmpty());
}

// The app read a press only after its button had gone up (it was busy): the press is not handed
// to the window manager, which would move or resize the window with no button held, and its
// release, on its way, ends it here.
TEST_F(PageContainerViewTest, APressReadAfterItsButtonWentUpIsNotHandedToTheWindowManager)
{
    struct Late {
        const char *what;
        QPointF from;
        QList<QPointF> through;
    };
    const Late presses[] = {
        {"the title strip dragged", {400, 25}, {{405, 27}, {430, 40}, {550, 115}}},
        {"the reading area dragged", {300, 300}, {{305, 300}, {340, 300}, {360, 300}}},
        {"the right edge pressed", {799, 300}, {{820, 300}, {900, 300}}},
        {"the top-left corner pressed", {1, 1}, {}},
    };
    for (const Late &late : presses) {
        SCOPED_TRACE(late.what);
        QQuickItem *page = show(new HomeMainPage())->property("item").value<QQuickItem *>();
        ASSERT_NE(page, nullptr);
        auto *moveArea = page->findChild<QQuickItem *>(QStringLiteral("titleBarMoveArea"));
        ASSERT_NE(moveArea, nullptr);
        windowManager.clearCalls();
        windowManager.leftButtonHeld = false;
        drag(late.from, late.through);
        QCoreApplication::processEvents();
        time.advance(4 * PageContainerState::kHandedOverCheckMs);
        EXPECT_TRUE(windowManager.calls().isEmpty()) << windowManager.calls().join(", ").toStdString();
        EXPECT_EQ(container.state()->pressSerial(), 0u) << "the press is not over";
        EXPECT_FALSE(moveArea->property("pressed").toBool()) << "the title strip still holds the press";
    }
}

// A move or resize handed over is ended as soon as the button is known to be up: by its release
// reaching the window (the window manager had not taken the press), by the button seen up on
// the window system while no event comes, or by the next press. Once only, and not while the
// button is held.
TEST_F(PageContainerViewTest, AMoveOrResizeHandedOverIsEndedOnceTheButtonIsUp)
{
    struct HandOver {
        const char *what;
        QPointF from;
        QList<QPointF> through;
        QString started;
    };
    const HandOver handOvers[] = {
        {"a move", {400, 25}, {{405, 27}, {430, 40}}, QStringLiteral("startDragging()")},
        {"a resize", {799, 599}, {{810, 610}}, QStringLiteral("startResizing(%1)").arg(int(Qt::RightEdge | Qt::BottomEdge))},
    };
    struct Up {
        const char *how;
        std::function<void(QPointF)> goUp;
    };
    const Up ups[] = {
        {"its release reaches the window", [this](QPointF at) { mouse(QEvent::MouseButtonRelease, at, Qt::NoButton); }},
        {"the button is up on the window system",
         [this](QPointF) {
             windowManager.leftButtonHeld = false;
             time.advance(PageContainerState::kHandedOverCheckMs);
         }},
        {"the next press comes", [this](QPointF) { drag({300, 300}, {}); }},
    };
    for (const HandOver &handOver : handOvers) {
        for (const Up &up : ups) {
            SCOPED_TRACE(std::string(handOver.what) + ", " + up.how);
            show(new HomeMainPage());
            windowManager.leftButtonHeld = true;
            windowManager.clearCalls();
            drag(handOver.from, handOver.through, false);
            QCoreApplication::processEvents();
            time.advance(4 * PageContainerState::kHandedOverCheckMs);
            ASSERT_EQ(windowManager.calls(), QStringList{handOver.started}) << "ended while the button was held";

            up.goUp(handOver.through.last());
            EXPECT_EQ(windowManager.calls(), (QStringList{handOver.started, "cancelMoveResize()"}));
            windowManager.leftButtonHeld = false;
            mouse(QEvent::MouseMove, {300, 300}, Qt::NoButton);
            time.advance(4 * PageContainerState::kHandedOverCheckMs);
            EXPECT_EQ(windowManager.calls(), (QStringList{handOver.started, "cancelMoveResize()"})) << "ended twice";
        }
    }
}

// A slider of the settings panel at either end has its whole thumb inside the panel. A press on
// the thumb's outermost column, or on the track, is the slider's whichever way it is dragged,
// out of the panel too: it moves the slider and never the window.
TEST_F(PageContainerViewTest, ASliderOfTheSettingsPanelAtItsEndsMovesAndNeverTheWindow)
{
    EventTrackService::resetForTests();
    // A returning user, past both guides, which take every press.
    Preferences::instance().setInt(QStringLiteral("kAppFirstGuideKey"), 1);
    Preferences::instance().setString(SettingsViewModel::kSettingsGuideKey, QStringLiteral("1"));
    AppProviders::declare<AppThemeViewModel>([] { return new AppThemeViewModel(); });
    AppProviders::declare<AppearanceViewModel>([] { return new AppearanceViewModel(); });
    WidgetLoader::setBaseUrl(QUrl::fromLocalFile(sourceRoot() + QStringLiteral("/reader_app/base/widget/")));
    QQuickItem *page = show(new HomeMainPage())->property("item").value<QQuickItem *>();
    ASSERT_NE(page, nullptr);
    // In the drawn tree: a repeater's rows are no children of the object that holds it.
    const auto find = [&](const QString &name, QQuickItem *under = nullptr) -> QQuickItem * {
        QList<QQuickItem *> open{under ? under : page};
        while (!open.isEmpty()) {
            QQuickItem *item = open.takeFirst();
            if (item->objectName() == name)
                return item;
            open.append(item->childItems());
        }
        return nullptr;
    };
    const auto settle = [&] {
        for (int i = 0; i < 20; ++i) {
            time.advance(20);
            QCoreApplication::processEvents();
        }
    };
    const auto sceneRect = [](QQuickItem *item) {
        return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    };
    settle();
    QQuickItem *settingsButton = find(QStringLiteral("settingsButton"));
    ASSERT_NE(settingsButton, nullptr);
    drag(sceneRect(settingsButton).center(), {});
    settle();
    QQuickItem *list = find(QStringLiteral("settingsList"));
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(list->isVisible()) << "the settings panel did not open";

    QList<QQuickItem *> sliders;
    for (const char *name : {"rateSlider", "sizeSlider0", "sizeSlider1", "sizeSlider2", "sizeSlider3"}) {
        QQuickItem *slider = find(QString::fromLatin1(name));
        ASSERT_NE(slider, nullptr) << name;
        sliders.append(slider);
    }
    for (QQuickItem *slider : sliders) {
        // The panel scrolled to show the slider.
        auto *content = list->property("contentItem").value<QQuickItem *>();
        const double top = slider->mapToItem(content, QPointF(0, 0)).y();
        list->setProperty("contentY", std::max(0.0, top - list->height() / 2));
        QCoreApplication::processEvents();
        QQuickItem *thumb = find(QStringLiteral("sliderThumb"), slider);
        ASSERT_NE(thumb, nullptr);
        for (const double end : {1.0, 0.0}) {
            SCOPED_TRACE(slider->objectName().toStdString() + (end > 0 ? " at its right end" : " at its left end"));
            const QRectF track = sceneRect(slider);
            const double outward = end > 0 ? 1 : -1;
            drag(track.center(),
                 {track.center() + QPointF(outward * 40, 0), track.center() + QPointF(outward * track.width(), 0)});
            ASSERT_EQ(slider->property("currentValue").toDouble(), end);

            const QRectF drawn = sceneRect(thumb);
            EXPECT_TRUE(track.contains(drawn)) << "the thumb reaches out of the slider";
            EXPECT_TRUE(sceneRect(list).contains(drawn)) << "the panel's edge cuts the thumb";

            // Its outermost column, dragged out of the panel and back in.
            windowManager.clearCalls();
            const QPointF outermost(end > 0 ? drawn.right() - 0.5 : drawn.left() + 0.5, drawn.center().y());
            drag(outermost, {outermost + QPointF(outward * 12, 0), outermost + QPointF(outward * 30, 4),
                             outermost - QPointF(outward * 40, 0)});
            EXPECT_TRUE(windowManager.calls().isEmpty()) << windowManager.calls().join(", ").toStdString();
            EXPECT_NE(slider->property("currentValue").toDouble(), end) << "the slider did not take the press";

            // The track, dragged across it.
            drag(track.center(), {track.center() + QPointF(0, 12), track.center() + QPointF(outward * 20, 40)});
            EXPECT_TRUE(windowManager.calls().isEmpty()) << windowManager.calls().join(", ").toStdString();
        }
    }
    // The panel's margin, right of the sliders' ends, still drags the window.
    const QPointF beside(sceneRect(list).right() + 8, sceneRect(sliders.last()).center().y());
    drag(beside, {beside + QPointF(-5, 0), beside + QPointF(-30, 0), beside + QPointF(-60, 0)});
    EXPECT_EQ(windowManager.callsNamed("startDragging"), QStringList{"startDragging()"});
    EventTrackService::resetForTests();
}

} // namespace
