/*
 * Drives the home main page inside a real offscreen window mounted by a PageContainer, and checks
 * the title bar, the first-run guide, the welcome panel, menu placement and the colour picker by
 * looking up QML items by object name. Before each test the fixture points preferences at a file
 * in a fresh temporary directory, declares the theme, reader-data and speech view-model providers,
 * and sets the QML base URLs to the source tree; it then shows the window and mounts the container
 * into it. Tests show the page with showMainPage. They move timed behaviour with settle, which
 * advances the virtual clock. Input is sent straight to the window as synthetic mouse, wheel and
 * key events. TearDown resets the providers so that each test declares them afresh.
 */
#include "fakes/FakeWindowManager.h"

#include "business/home/main/HomeMainPage.h"
#include "business/home/main/base/theme/AppThemeViewModel.h"
#include "business/home/main/guide/GuideViewModel.h"
#include "business/home/main/modules/fileManage/FileManageViewModel.h"
#include "business/home/main/modules/fileManage/FilePicker.h"
#include "business/home/main/modules/reader/viewModel/module/readerData/ReaderDataViewModel.h"
#include "business/home/main/modules/speech/viewModel/SpeechViewModel.h"
#include "base/widget/MenuAlert.h"
#include "base/widget/WidgetLoader.h"
#include "framework/bind/AppProviders.h"
#include "framework/core/BasePageState.h"
#include "framework/core/Preferences.h"
#include "framework/core/VirtualTimeSource.h"
#include "framework/widget/PageContainer.h"
#include "framework/widget/PageContainerState.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QWheelEvent>

#include "Screenshots.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace {

// Takes the absolute directory of this source file and goes two levels up. With this file under
// tests/app, that gives the directory that holds reader_app.
QString sourceRoot()
{
    return QFileInfo(QStringLiteral(__FILE__)).absoluteDir().absoluteFilePath(QStringLiteral("../.."));
}

// A null item records a fatal failure and returns from click only. The calling test carries on, so
// the caller must check its own pointers before clicking.
void click(QQuickWindow &window, QQuickItem *item)
{
    ASSERT_NE(item, nullptr);
    // Clicks far apart in time, so that two in a row never make a double click.
    static ulong timestamp = 0;
    // The counter is static, so it is shared by every test in the process. The first click is
    // stamped 10000 and the next 20000, which keeps any two clicks 10000 ms apart.
    timestamp += 10000;
    const QPointF at = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        // The press reports the left button as held and the release reports no button held. Both
        // events are sent at the item's centre, mapped to scene and then to global coordinates.
        QMouseEvent event(type, at, window.mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        // Press and release carry the same timestamp, so only the gap between separate clicks
        // grows.
        event.setTimestamp(timestamp);
        QGuiApplication::sendEvent(&window, &event);
    }
}

// The main page with its title bar, welcome panel and guide, in a real window offscreen.
class ChromeViewTest : public testing::Test {
protected:
    // If the temporary directory cannot be made, the fatal assertion ends SetUp and gtest skips
    // the test body. A fresh preferences file means the guide key is absent unless a test sets it.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        Preferences::useFile(dir.filePath(QStringLiteral("preferences.json")));
        // The providers are declared as factories. Tests later fetch the instances with
        // AppProviders::lookup, which is how they reach the same view models the page binds to.
        AppProviders::declare<AppThemeViewModel>([] { return new AppThemeViewModel(); });
        AppProviders::declare<ReaderDataViewModel>([] { return new ReaderDataViewModel(); });
        AppProviders::declare<SpeechViewModel>([] { return new SpeechViewModel(); });
        container.state()->setQmlBaseUrl(QUrl::fromLocalFile(sourceRoot() + QStringLiteral("/reader_app/")));
        window.resize(900, 600);
        window.show();
        // The window is shown before mounting. A failed mount fails SetUp.
        ASSERT_TRUE(container.mount(engine, &window));
        // The page's toasts and dialogs load from the source tree too.
        WidgetLoader::setBaseUrl(QUrl::fromLocalFile(sourceRoot() + QStringLiteral("/reader_app/base/widget/")));
    }
    // Clears the declarations so that the next test's SetUp starts from none.
    void TearDown() override { AppProviders::reset(); }

    // Switches the container to a new main page for the route "/home/main" and processes events
    // once so that the loader can create the page item. Returns null when no pageLoader is found.
    QQuickItem *showMainPage()
    {
        HomeMainPage *page = new HomeMainPage();
        page->setPageSettings({QStringLiteral("/home/main"), QStringLiteral("0")});
        container.state()->switchPage(page);
        QCoreApplication::processEvents();
        auto *loader = container.rootItem()->findChild<QQuickItem *>(QStringLiteral("pageLoader"));
        return loader ? loader->property("item").value<QQuickItem *>() : nullptr;
    }
    // findChild follows QObject parentage by object name and returns null when nothing matches. It
    // does not walk visual children, which is why the menu test walks childItems itself.
    template <typename T = QQuickItem>
    T *find(QQuickItem *root, const char *name)
    {
        return root->findChild<T *>(QString::fromLatin1(name));
    }
    // settle(0) only runs pending events. A positive value first moves the virtual clock on, so
    // timers driven by it can fire.
    void settle(qint64 ms)
    {
        time.advance(ms);
        QCoreApplication::processEvents();
    }

    QTemporaryDir dir;
    VirtualTimeSource time;
    // The container holds this by reference, so it is declared before the container.
    FakeWindowManager windowManager;
    QQmlEngine engine;
    QQuickWindow window;
    // Members are built in declaration order and destroyed in reverse. The container is therefore
    // made last and destroyed first, before the window and the engine it was mounted with.
    PageContainer container{windowManager};
};

TEST_F(ChromeViewTest, TheTitleBarShowsTheProductNameAndTheCaptionButtons)
{
    QQuickItem *page = showMainPage();
    ASSERT_NE(page, nullptr);
    QQuickItem *title = find(page, "titleText");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->property("text").toString(), QStringLiteral("Quorvel听书"));
    // The right edge of each caption button must lie within the window's last 140 px. At a width
    // of 900, that is between 760 and 900.
    for (const char *name : {"captionButton_minimise", "captionButton_maximise", "captionButton_close"}) {
        QQuickItem *button = find(page, name);
        ASSERT_NE(button, nullptr) << name;
        // At the strip's right end, inside the window.
        const QPointF right = button->mapToScene(QPointF(button->width(), 0));
        EXPECT_LE(right.x(), window.width()) << name;
        EXPECT_GE(right.x(), window.width() - 140) << name;
    }
    EXPECT_TRUE(find(page, "welcomeGreeting")->isVisible());
    // A long book name is cut before the title-bar buttons, never drawn under them.
    title->setProperty("text", QStringLiteral("一个很长很长的书名").repeated(10) + QStringLiteral(" 12.5%"));
    QQuickItem *firstButton = find(page, "floatButtonSlot");
    ASSERT_NE(firstButton, nullptr);
    EXPECT_TRUE(title->property("truncated").toBool());
    EXPECT_LT(title->mapToScene(QPointF(title->width(), 0)).x(), firstButton->mapToScene(QPointF(0, 0)).x());

    // Maximise turns into restore, and back.
    click(window, find(page, "captionButton_maximise"));
    QCoreApplication::processEvents();
    EXPECT_EQ(window.visibility(), QWindow::Maximized);
    click(window, find(page, "captionButton_restore"));
    QCoreApplication::processEvents();
    EXPECT_EQ(window.visibility(), QWindow::Windowed);
    EXPECT_NE(find(page, "captionButton_maximise"), nullptr);
}

TEST_F(ChromeViewTest, TheGuideStepsThroughAndIsStoredOnlyAtTheEndOfTheFade)
{
    QQuickItem *page = showMainPage();
    ASSERT_NE(page, nullptr);
    QQuickItem *guide = find(page, "guide");
    ASSERT_NE(guide, nullptr);
    // The guide is hidden right after the page appears. It shows only once 300 ms of virtual time
    // have passed.
    EXPECT_FALSE(guide->isVisible());

    settle(0);
    settle(300);
    ASSERT_TRUE(guide->isVisible());
    QQuickItem *step1 = find(page, "guideStep1");
    ASSERT_NE(step1, nullptr);
    EXPECT_TRUE(step1->isVisible());
    screenshots::save(window, QStringLiteral("guide_step1.png"));

    // A click beside the bubble reaches nothing.
    windowManager.clearCalls();
    // The variable named greeting holds the open-file button. A click on it while step 1 shows
    // must leave step 1 showing.
    QQuickItem *greeting = find(page, "openFileButton");
    click(window, greeting);
    EXPECT_TRUE(step1->isVisible());

    // The first step's button moves the guide to step 2 after one settle(0), and it hides step 1.
    click(window, find(step1, "guideButton"));
    settle(0);
    QQuickItem *step2 = find(page, "guideStep2");
    ASSERT_NE(step2, nullptr);
    EXPECT_TRUE(step2->isVisible());
    EXPECT_FALSE(step1->isVisible());
    screenshots::save(window, QStringLiteral("guide_step2.png"));

    click(window, find(step2, "guideButton"));
    // 100 ms after the last button, the guide is still fading and the key is absent. By 400 ms it
    // is hidden and the key is 1, so the key is written only when the fade ends.
    settle(100);
    EXPECT_TRUE(guide->isVisible());
    EXPECT_FALSE(Preferences::instance().contains(GuideViewModel::kAppFirstGuideKey));
    settle(300);
    EXPECT_FALSE(guide->isVisible());
    EXPECT_EQ(Preferences::instance().getInt(GuideViewModel::kAppFirstGuideKey), 1);

    screenshots::save(window, QStringLiteral("welcome.png"));
}

// On a window as small as a small or scaled screen leaves (1024 x 600 at 1.5), each step's
// bubble and its button lie inside it, and Escape leaves the guide at either step; it is then
// done, as at its end.
class ChromeViewGuideTest : public ChromeViewTest, public testing::WithParamInterface<int> {};

TEST_P(ChromeViewGuideTest, OnASmallWindowTheGuideFitsAndEscapeLeavesIt)
{
    // The number of steps walked before Escape: 1 leaves at step 1, and 2 clicks through to step 2
    // first.
    const int leaveAt = GetParam();
    // 682 x 400 is 1024 x 600 divided by 1.5 and rounded down. The window is resized before the
    // page is shown, so the page lays out at that size.
    window.resize(682, 400);
    const QRectF inside(0, 0, 682, 400);
    QQuickItem *page = showMainPage();
    ASSERT_NE(page, nullptr);
    settle(0);
    settle(300);
    QQuickItem *guide = find(page, "guide");
    ASSERT_TRUE(guide && guide->isVisible());
    for (int step = 1; step <= leaveAt; ++step) {
        QQuickItem *bubble = find(page, step == 1 ? "guideStep1" : "guideStep2");
        ASSERT_NE(bubble, nullptr);
        ASSERT_TRUE(bubble->isVisible()) << step;
        QQuickItem *button = find(bubble, "guideButton");
        // The bubble and its button are mapped to scene coordinates and must lie inside the 682 x
        // 400 rectangle.
        EXPECT_TRUE(inside.contains(bubble->mapRectToScene(bubble->boundingRect()))) << step;
        EXPECT_TRUE(inside.contains(button->mapRectToScene(button->boundingRect()))) << step;
        screenshots::save(window, QStringLiteral("guide_small_step%1.png").arg(step));
        // The button is clicked only on steps before leaveAt. With leaveAt = 2, step 1 is clicked
        // and step 2 is left open for Escape.
        if (step < leaveAt) {
            click(window, button);
            settle(0);
        }
    }

    // The bubbles hide as soon as Escape is sent. The key is still absent until the 300 ms fade
    // ends, just as when the guide is finished by its last button.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QGuiApplication::sendEvent(&window, &escape);
    settle(0);
    EXPECT_FALSE(find(page, "guideStep1")->isVisible());
    EXPECT_FALSE(find(page, "guideStep2")->isVisible());
    EXPECT_FALSE(Preferences::instance().contains(GuideViewModel::kAppFirstGuideKey));
    settle(300);
    EXPECT_FALSE(guide->isVisible());
    EXPECT_EQ(Preferences::instance().getInt(GuideViewModel::kAppFirstGuideKey), 1);
}

// Runs the test once leaving at step 1 and once at step 2.
INSTANTIATE_TEST_SUITE_P(Steps, ChromeViewGuideTest, testing::Values(1, 2));

// The guide blocks the page, but the window's close button still closes the window.
TEST_F(ChromeViewTest, TheCloseButtonClosesTheWindowWhileTheGuideShows)
{
    QQuickItem *page = showMainPage();
    ASSERT_NE(page, nullptr);
    settle(0);
    settle(300);
    ASSERT_TRUE(find(page, "guide")->isVisible());

    // Its neighbour stays covered.
    click(window, find(page, "captionButton_maximise"));
    QCoreApplication::processEvents();
    EXPECT_EQ(window.visibility(), QWindow::Windowed);

    click(window, find(page, "captionButton_close"));
    QCoreApplication::processEvents();
    EXPECT_FALSE(window.isVisible());
}

TEST_F(ChromeViewTest, TheWelcomePanelFollowsTheReaderThroughThePageRegistry)
{
    // The key is stored before the page is shown, so the guide never appears and the welcome panel
    // takes clicks.
    Preferences::instance().setInt(GuideViewModel::kAppFirstGuideKey, 1);
    QQuickItem *page = showMainPage();
    ASSERT_NE(page, nullptr);
    settle(0);
    auto *reader = AppProviders::lookup<ReaderDataViewModel>();
    ASSERT_NE(reader, nullptr);
    QQuickItem *welcome = find(page, "welcome");
    ASSERT_NE(welcome, nullptr);

    // While loading, the panel shows its loading view in place of the greeting.
    reader->setLoading(true);
    QCoreApplication::processEvents();
    EXPECT_TRUE(find(page, "welcomeLoading")->isVisible());
    EXPECT_FALSE(find(page, "welcomeGreeting")->isVisible());
    screenshots::save(window, QStringLiteral("welcome_loading.png"));

    // When reading and not loading, the whole welcome panel is hidden. When reading is cleared,
    // the greeting returns.
    reader->setReading(true);
    reader->setLoading(false);
    QCoreApplication::processEvents();
    EXPECT_FALSE(welcome->isVisible());

    reader->setReading(false);
    QCoreApplication::processEvents();
    EXPECT_TRUE(find(page, "welcomeGreeting")->isVisible());

    // The dark theme has its own picture.
    AppProviders::lookup<AppThemeViewModel>()->setAppThemeStyle(AppThemeStyle::dark);
    settle(300);
    // The theme's colour fades run on the toolkit's clock: end them for the picture.
    for (QQuickItem *item : page->findChildren<QQuickItem *>()) {
        if (auto *fade = item->property("animation").value<QObject *>())
            QMetaObject::invokeMethod(fade, "complete");
    }
    // The dark picture is named by a path relative to the QML base, and its kind is "asset".
    EXPECT_EQ(find(page, "welcomeImage")->property("source").toString(),
              QStringLiteral("assets/images/themeImage/welcome_image_dark.png"));
    EXPECT_EQ(find(page, "welcomeImage")->property("kind").toString(), QStringLiteral("asset"));
    screenshots::save(window, QStringLiteral("welcome_dark.png"));
}

// Notes that the file dialog was asked for; the user cancels it.
class CancelledPicker : public FilePicker {
public:
    // Each call increments asked and returns an empty list at once, so no dialog appears.
    QCoro::Task<QStringList> pickFiles(QString, QStringList) override
    {
        ++asked;
        co_return QStringList();
    }
    int asked = 0;
};

// Where the area holds the greeting it stands in the middle and the wheel moves nothing; in a
// window lower than the greeting (a small or scaled screen) the wheel brings the open-file button
// into the window, where a click opens the file dialog.
TEST_F(ChromeViewTest, OnALowWindowTheWheelBringsTheOpenFileButtonIntoReach)
{
    Preferences::instance().setInt(GuideViewModel::kAppFirstGuideKey, 1);
    const auto sceneRect = [](QQuickItem *item) { return item->mapRectToScene(item->boundingRect()); };
    // Each notch is an angle delta of 120. A positive notch count gives a negative y delta, which
    // scrolls down: 3 notches give -360, and -3 scrolls back up.
    const auto wheel = [this](QPointF at, int notches) {
        QWheelEvent event(at, window.mapToGlobal(at), QPoint(), QPoint(0, -120 * notches), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QGuiApplication::sendEvent(&window, &event);
        QCoreApplication::processEvents();
    };
    QQuickItem *page = showMainPage();
    ASSERT_NE(page, nullptr);
    settle(0);
    // The page's state is asked for its FileManageViewModel by name through a meta-call. The test
    // then swaps in the cancelling picker so that a click can be counted without a real dialog.
    QObject *pageState = page->property("pageState").value<QObject *>();
    ASSERT_NE(pageState, nullptr);
    QObject *fileManage = nullptr;
    QMetaObject::invokeMethod(pageState, "viewModel", Q_RETURN_ARG(QObject *, fileManage),
                              Q_ARG(QString, QStringLiteral("FileManageViewModel")));
    ASSERT_NE(qobject_cast<FileManageViewModel *>(fileManage), nullptr);
    auto picker = std::make_shared<CancelledPicker>();
    qobject_cast<FileManageViewModel *>(fileManage)->setFilePicker(picker);

    QQuickItem *area = find(page, "readingArea");
    QQuickItem *button = find(page, "openFileButton");
    ASSERT_TRUE(area && button);
    const QRectF fits = sceneRect(button);
    // At 900 x 600 the button is centred horizontally in the reading area. Its rectangle is kept
    // as the reference for the later checks.
    EXPECT_EQ(fits.center().x(), sceneRect(area).center().x());
    wheel(sceneRect(area).center(), 3);
    EXPECT_EQ(sceneRect(button), fits) << "a greeting the area holds never moves";
    const auto barShown = [&] {
        QQuickItem *bar = find(page, "welcomeScrollBar");
        return bar && bar->isVisible();
    };
    EXPECT_FALSE(barShown());

    window.resize(800, 300);
    QCoreApplication::processEvents();
    const QRectF inside(0, 0, 800, 300);
    // At a window height of 300 the reading area is 248 high, which leaves 52 px of the window
    // outside it. That is too low for the greeting, so the button is cut off and the scroll bar
    // shows.
    ASSERT_EQ(sceneRect(area).height(), 248);
    EXPECT_FALSE(inside.contains(sceneRect(button))) << "cut off at the window's bottom";
    EXPECT_TRUE(barShown());
    screenshots::save(window, QStringLiteral("welcome_low_top.png"));
    wheel(sceneRect(area).center(), 3);
    EXPECT_TRUE(inside.contains(sceneRect(button))) << sceneRect(button).bottom();
    // Scrolling to the bottom must not push the image's top above the window.
    EXPECT_GE(sceneRect(find(page, "welcomeImage")).top(), 0);
    screenshots::save(window, QStringLiteral("welcome_low_bottom.png"));
    click(window, button);
    // spinUntil polls until the picker has been asked once.
    ASSERT_TRUE(test_support::spinUntil([&] { return picker->asked == 1; }));

    // Back up, and a window that holds it again shows it as before.
    wheel(sceneRect(area).center(), -3);
    window.resize(900, 600);
    QCoreApplication::processEvents();
    EXPECT_EQ(sceneRect(button), fits);
}

// A menu opened near the window's right or bottom edge, or in a small window, lies wholly inside
// the window, so every item can be clicked; one with room opens where it was asked to.
TEST_F(ChromeViewTest, AMenuOpenedNearAnEdgeStaysInsideTheWindow)
{
    Preferences::instance().setInt(GuideViewModel::kAppFirstGuideKey, 1);
    QQuickItem *page = showMainPage();
    ASSERT_NE(page, nullptr);
    settle(0);
    QQuickItem *layer = find(page, "overlayLayer");
    ASSERT_NE(layer, nullptr);
    const QStringList items{"修改书名", "继续阅读", "广告过滤", "重新划分章节", "删除"};
    const struct {
        const char *name;
        QSize window;
        QPointF offset;
    } cases[] = {
        {"with room", {900, 600}, {100, 100}},
        {"at the right edge", {900, 600}, {895, 100}},
        {"at the bottom edge", {900, 600}, {100, 595}},
        {"in the bottom right corner", {900, 600}, {899, 599}},
        {"in a small window", {682, 400}, {600, 300}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        window.resize(c.window);
        QCoreApplication::processEvents();
        QList<int> chosen;
        showMenuAlert(layer, items, c.offset, [&](int index) { chosen.append(index); });
        // QPointer turns null once the menu is destroyed, which is what the later check on menu
        // relies on after the click.
        QPointer<QQuickItem> menu = MenuAlert::instance().openMenu();
        ASSERT_TRUE(menu);
        QCoreApplication::processEvents();
        QQuickItem *panel = find(menu, "menuPanel");
        ASSERT_NE(panel, nullptr);
        const QRectF shown = panel->mapRectToScene(panel->boundingRect());
        EXPECT_TRUE(QRectF(QPointF(0, 0), QSizeF(c.window)).contains(shown)) << shown.right() << ", " << shown.bottom();
        // Five items at 32 px each need at least 160 px.
        EXPECT_GE(shown.height(), items.size() * 32);
        if (QString::fromLatin1(c.name) == QLatin1String("with room")) {
            // Only the case with room must open at exactly the requested point. The other cases
            // may be moved to fit.
            EXPECT_EQ(shown.topLeft(), c.offset);
        }
        // The last item takes a click where it is drawn.
        QQuickItem *last = nullptr;
        // Breadth-first walk over visual children until menuItem4 is found. If it is not found,
        // last stays null and click fails.
        for (QList<QQuickItem *> open{menu}; !open.isEmpty() && !last;) {
            QQuickItem *item = open.takeFirst();
            if (item->objectName() == QLatin1String("menuItem4"))
                last = item;
            open.append(item->childItems());
        }
        click(window, last);
        // After 20 ms the menu must be gone and the callback must have been called exactly once,
        // with index 4.
        settle(20);
        EXPECT_FALSE(menu);
        EXPECT_EQ(chosen, QList<int>{4});
    }
}

TEST_F(ChromeViewTest, TheColourPickerDrawsItsLayoutAndReportsAPress)
{
    // The picker is loaded straight from its QML file, apart from the page.
    QQmlComponent component(&engine, QUrl::fromLocalFile(sourceRoot() + QStringLiteral("/reader_app/base/widget/ColorPicker.qml")));
    // The unique_ptr owns the picker, so it is destroyed at the end of the test, before the
    // fixture's window.
    std::unique_ptr<QQuickItem> picker(qobject_cast<QQuickItem *>(component.create()));
    ASSERT_TRUE(picker) << component.errorString().toStdString();
    // The colour 255,128,64 has a hue of 60 x (128 - 64) / (255 - 64), about 20.1 degrees, which
    // is the hue expected after the press.
    picker->setProperty("startColor", QColor(0xFF, 0x80, 0x40));
    picker->setParentItem(window.contentItem());
    picker->setPosition(QPointF(20, 20));

    QQuickItem *area = find(picker.get(), "colorPickerArea");
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(area->width(), 300);
    EXPECT_EQ(area->height(), 210);
    screenshots::save(window, QStringLiteral("colour_picker.png"));

    // The top right corner of the area: full saturation and value, the hue kept.
    const QPointF at = area->mapToScene(QPointF(299.5, 0.5));
    // Only a press is sent, so the colour is read as the picker reports it on the press.
    QMouseEvent press(QEvent::MouseButtonPress, at, window.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QGuiApplication::sendEvent(&window, &press);
    const QColor current = picker->property("currentColor").value<QColor>();
    EXPECT_NEAR(current.hsvHue(), 20, 1);
    // Saturation and value are checked as at least 253 of 255, which allows for rounding at the
    // area's edge.
    EXPECT_GE(current.hsvSaturation(), 253);
    EXPECT_GE(current.value(), 253);
    EXPECT_EQ(current.alpha(), 255);
}

} // namespace
