/*
 * Checks the floating mini window's view model against a fake window manager whose bounds and
 * calls are only recorded, with virtual time driving every delay. Each test builds a page manager
 * on the fake window, switches to the mini page and then creates the view model. The menu tests
 * check that each menu action resizes the window keeping its bottom-right corner at (1200, 248),
 * and that the content is hidden around each resize. Other tests check screen clamping after a
 * drag, and the switch back to the main window.
 */
#include "fakes/FakeWindowManager.h"

#include "base/widget/ToastUtils.h"
#include "business/home/float/viewModel/FloatViewModel.h"
#include "framework/bind/AppProviders.h"
#include "framework/core/BasePage.h"
#include "framework/core/Detached.h"
#include "framework/core/PageManager.h"
#include "framework/core/PageUtils.h"
#include "framework/core/Preferences.h"
#include "framework/core/VirtualTimeSource.h"
#include "framework/widget/PageContainer.h"
#include "framework/widget/PageContainerState.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace {

using Menu = FloatViewModel::MenuAction;

// The mini window's view model over a window that exists only as state, on virtual time.
class FloatViewModelTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        Preferences::useFile(dir.filePath(QStringLiteral("preferences.json")));
        ToastUtils::fToast().clear();
        RouteTable routes;
        routes.add(PageManager::kHomeMain, [] { return new BasePage(); });
        routes.add(QStringLiteral("/home/float"), [] { return new BasePage(); });
        auto prepared = pages.prepare(routes);
        // The container is mounted and the switch to the float route happens before the view model
        // exists, so it starts with the mini page current.
        pages.pageContainer()->state()->setMounted(true);
        time.advance(30);
        PageManager::switchPage(QStringLiteral("/home/float"));
        // These are the bounds initialBounds gives for a main window at (300, 200) and 900 wide,
        // so every menu resize starts from them.
        window.setBounds(QRectF(980, 200, 220, 48));
        // Clearing here makes moves() report only calls made after the view model exists.
        window.clearCalls();
        vm = std::make_unique<FloatViewModel>(&window);
    }
    void TearDown() override { AppProviders::reset(); }

    // A menu change as the views ask for it, run until everything it started has settled.
    void change(Menu action, qint64 thenMs = 1000)
    {
        runDetached(vm->changeMenuAction(action), QString());
        time.advance(thenMs);
    }
    // Only setBounds calls since the last clearCalls count as moves.
    QStringList moves() const { return window.callsNamed(QStringLiteral("setBounds")); }

    QTemporaryDir dir;
    VirtualTimeSource time;
    FakeWindowManager window;
    PageManager pages{window};
    std::unique_ptr<FloatViewModel> vm;
};

TEST_F(FloatViewModelTest, TheMiniWindowOpensOnTheMainWindowsTopRightCornerOrAtItsDefaultPlace)
{
    // With no stored main-window geometry, the mini window opens at its fixed default.
    EXPECT_EQ(FloatViewModel::initialBounds(), QRectF(100, 217, 220, 48));
    Preferences &store = Preferences::instance();
    store.setDouble(PageUtils::kWindowLeft + PageManager::kHomeMain, 300);
    store.setDouble(PageUtils::kWindowTop + PageManager::kHomeMain, 200);
    store.setDouble(PageUtils::kWindowWidth + PageManager::kHomeMain, 900);
    // All four of left, top, width and height must be stored before the corner rule applies.
    EXPECT_EQ(FloatViewModel::initialBounds(), QRectF(100, 217, 220, 48)) << "one value missing";
    store.setDouble(PageUtils::kWindowHeight + PageManager::kHomeMain, 640);
    // The right edge is 300 + 900 = 1200, so left = 1200 − 220 = 980, and top is the main window's
    // 200.
    EXPECT_EQ(FloatViewModel::initialBounds(), QRectF(980, 200, 220, 48));
}

TEST_F(FloatViewModelTest, EachMenuSizesTheWindowUpwardsKeepingItsBottomRightCorner)
{
    // The bottom edge stays at 200 + 48 = 248: speed and speaker give 248 − 165 = 83, and sleep
    // gives 248 − 112 = 136.
    const struct {
        Menu action;
        QRectF bounds;
    } steps[] = {
        {Menu::speed, QRectF(980, 83, 220, 165)},   {Menu::none, QRectF(980, 200, 220, 48)},
        {Menu::speed, QRectF(980, 83, 220, 165)},   {Menu::speaker, QRectF(980, 83, 220, 165)},
        {Menu::sleep, QRectF(980, 136, 220, 112)},  {Menu::none, QRectF(980, 200, 220, 48)},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(FloatViewModel::nameOf(step.action).toStdString());
        change(step.action);
        EXPECT_EQ(window.bounds(), step.bounds);
        EXPECT_EQ(vm->menuAction(), step.action);
        EXPECT_EQ(vm->lastMenuAction(), step.action);
    }
    // The same menu again leaves the window alone.
    window.clearCalls();
    // The last step already left the menu at none, so no setBounds may be recorded.
    change(Menu::none);
    EXPECT_TRUE(moves().isEmpty()) << moves().join(' ').toStdString();
}

TEST_F(FloatViewModelTest, AResizeIsHiddenForItsMomentAndLoggedButNeverToasted)
{
    testing::internal::CaptureStdout();
    // The content hides at once, the resize lands at 50 ms, and the content shows again 50 ms
    // after that.
    runDetached(vm->changeMenuAction(Menu::speed), QString());
    EXPECT_TRUE(vm->isContentHidden());
    time.advance(49);
    EXPECT_TRUE(moves().isEmpty());
    time.advance(1);
    EXPECT_EQ(moves(), QStringList{"setBounds(QRectF(980,83 220x165))"});
    EXPECT_TRUE(vm->isContentHidden());
    time.advance(50);
    EXPECT_FALSE(vm->isContentHidden());
    time.advance(1000);
    const std::string log = testing::internal::GetCapturedStdout();
    // The logged rectangle is in left, top, right, bottom form: 980 + 220 = 1200 and 83 + 165 =
    // 248.
    EXPECT_NE(log.find("setBounds-byFloat:Rect.fromLTRB(980.0, 83.0, 1200.0, 248.0)"), std::string::npos) << log;
    EXPECT_NE(log.find("[floatVM] setBounds left = 980.0 top = 83.0 width = 220.0 height = 165.0"), std::string::npos);
    EXPECT_NE(log.find("[floatVM] lastAction = MenuAction.none , new action = MenuAction.speed"), std::string::npos);
    // A resize writes only to the log; neither a shown nor a queued toast may appear.
    EXPECT_FALSE(ToastUtils::fToast().showing()) << ToastUtils::fToast().message().toStdString();
    EXPECT_TRUE(ToastUtils::fToast().waiting().isEmpty());
}

// Menus opened and closed faster than a resize takes end with the window sized for the menu
// that is open last, never a tall window without a menu.
TEST_F(FloatViewModelTest, MenusChangedDuringAResizeEndSizedForTheLastOne)
{
    const struct {
        const char *name;
        std::vector<Menu> actions; // 30 ms apart
        QRectF bounds;
    } cases[] = {
        {"open and close within 30 ms", {Menu::speed, Menu::none}, QRectF(980, 200, 220, 48)},
        {"open, close, open another", {Menu::speed, Menu::none, Menu::speaker}, QRectF(980, 83, 220, 165)},
        {"speed, then the reminder", {Menu::speed, Menu::sleep}, QRectF(980, 136, 220, 112)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from no menu and the 48-high window, whatever the previous case left
        // behind.
        change(Menu::none);
        window.setBounds(QRectF(980, 200, 220, 48));
        for (Menu action : c.actions)
            change(action, 30);
        time.advance(2000);
        EXPECT_EQ(window.bounds(), c.bounds);
        // Only the last requested menu may decide the final height and lastMenuAction.
        EXPECT_EQ(vm->lastMenuAction(), c.actions.back());
        EXPECT_FALSE(vm->isContentHidden());
    }
}

TEST_F(FloatViewModelTest, AfterAMoveTheWindowIsPulledBackOntoAScreen)
{
    const struct {
        const char *name;
        QList<QRectF> screens;
        QRectF dropped;
        QStringList moves;
    } cases[] = {
        {"one screen, off its bottom-left", {QRectF(0, 0, 1920, 1080)}, QRectF(-50, 1060, 220, 48),
         {"setBounds(QRectF(0,1032 220x48), animated)"}},
        {"one screen, inside", {QRectF(0, 0, 1920, 1080)}, QRectF(500, 500, 220, 48), {}},
        {"two screens, only the top-left corner on the second", {QRectF(0, 0, 1920, 1080), QRectF(1920, 0, 1280, 1024)},
         QRectF(3100, 1000, 220, 48), {"setBounds(QRectF(2980,976 220x48), animated)"}},
        {"two screens, on neither", {QRectF(0, 0, 1920, 1080), QRectF(1920, 0, 1280, 1024)},
         QRectF(5000, 3000, 220, 48), {"setBounds(QRectF(1700,0 220x48))"}},
        {"no screen", {}, QRectF(5000, 3000, 220, 48), {}},
    };
    // A window outside every screen is snapped without animation to (1700, 0), which is 1920 − 220
    // on the first screen. A window partly on a screen slides to that screen's edges, for example
    // 3200 − 220 = 2980 and 1024 − 48 = 976. With no screens it is left alone.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        window.setScreens(c.screens);
        window.setBounds(c.dropped);
        window.clearCalls();
        vm->leftMouseUp();
        // The screen check waits 200 ms after the mouse-up, so nothing moves at 199 ms.
        time.advance(199);
        EXPECT_TRUE(moves().isEmpty());
        time.advance(1);
        EXPECT_EQ(moves(), c.moves);
    }
}

TEST_F(FloatViewModelTest, BackToTheMainWindowClosesTheMenuAndLaterWindowRequestsDoNothing)
{
    std::vector<int> closed;
    // Opening the sleep tip sets the sleep menu and its 112-high size; the callback counts the
    // tip's close.
    vm->showSleepTip([&closed] { closed.push_back(1); });
    time.advance(1000);
    EXPECT_EQ(vm->menuAction(), Menu::sleep);
    EXPECT_EQ(window.bounds(), QRectF(980, 136, 220, 112));
    EXPECT_TRUE(closed.empty());

    runDetached(vm->changeToMainWindow(), QString());
    time.advance(100);
    // Leaving for the main window closes the tip exactly once and shrinks back to the 48-high size
    // within 100 ms.
    EXPECT_EQ(closed.size(), 1u) << "the compact reminder's close was not called once";
    EXPECT_EQ(window.bounds().size(), QSizeF(220, 48));
    EXPECT_FALSE(vm->isActive());
    EXPECT_TRUE(vm->isContentHidden());
    time.advance(50);
    // The page switch lands at 150 ms, while the content is still hidden; the content shows again
    // at 200 ms.
    EXPECT_EQ(PageUtils::currentPageName(), PageManager::kHomeMain);
    time.advance(50);
    EXPECT_FALSE(vm->isContentHidden());

    window.setBounds(QRectF(-500, -500, 220, 48));
    window.clearCalls();
    // Once inactive, neither a mouse-up on an off-screen window nor a menu change may move the
    // window or close the tip again.
    vm->leftMouseUp();
    change(Menu::speed);
    EXPECT_TRUE(moves().isEmpty()) << moves().join(' ').toStdString();
    EXPECT_EQ(closed.size(), 1u);
}

} // namespace
