#include "fakes/FakeWindowManager.h"

#include "business/home/float/HomeFloatPage.h"
#include "business/home/main/HomeMainPage.h"
#include "business/home/main/HomeMainPageState.h"
#include "framework/bind/AppProviders.h"
#include "framework/core/BasePage.h"
#include "framework/core/PageManager.h"
#include "framework/core/PageUtils.h"
#include "framework/core/Preferences.h"
#include "framework/core/VirtualTimeSource.h"
#include "framework/core/WindowListener.h"
#include "framework/widget/PageContainer.h"
#include "framework/widget/PageContainerState.h"

#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

namespace {

const QString kMain = QStringLiteral("/home/main");
const QString kFixed = QStringLiteral("/test/fixed");
const QString kMini = QStringLiteral("/home/float");

// A page like the mini window: fixed size, on top, frameless, never saved.
class FixedPage : public BasePage {
public:
    FixedPage()
    {
        windowSettings().initialBounds = [] { return QRectF(500, 40, 220, 48); };
        windowSettings().resizable = false;
        windowSettings().alwaysOnTop = true;
        windowSettings().frameShadow = false;
    }
};

class PageManagerTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(_folder.isValid());
        Preferences::useFile(_folder.filePath(QStringLiteral("preferences.json")));
    }
    void TearDown() override { AppProviders::reset(); }

    static RouteTable routes()
    {
        RouteTable table;
        table.add(kMain, [] { return new HomeMainPage(); });
        table.add(kFixed, [] { return new FixedPage(); });
        table.add(kMini, [] { return new HomeFloatPage(); });
        return table;
    }

    void prepare() { auto prepared = manager.prepare(routes()); }
    void mount() { manager.pageContainer()->state()->setMounted(true); }
    // Started, mounted, and the main page switched in and built.
    void startUp()
    {
        prepare();
        mount();
        time.advance(30);
        time.advance(PageContainerState::kInvisibleMs);
        ASSERT_EQ(PageUtils::currentPageName(), kMain);
    }

    static void saveBounds(const QString &page, std::optional<double> left, std::optional<double> top,
                           std::optional<double> width, std::optional<double> height)
    {
        Preferences &store = Preferences::instance();
        const auto put = [&](const QString &key, std::optional<double> value) {
            if (value)
                store.setDouble(key + page, *value);
        };
        put(PageUtils::kWindowLeft, left);
        put(PageUtils::kWindowTop, top);
        put(PageUtils::kWindowWidth, width);
        put(PageUtils::kWindowHeight, height);
    }
    static std::optional<double> stored(const QString &key)
    {
        return Preferences::instance().getDouble(key);
    }
    QString currentName() const
    {
        BasePage *page = manager.currentPage();
        return page ? page->name() : QString();
    }

    QTemporaryDir _folder;
    VirtualTimeSource time;
    FakeWindowManager window;
    PageManager manager{window};
};

TEST_F(PageManagerTest, FirstStartPreparesTheDefaultWindowAndOpensTheMainPageAtItsInitialBounds)
{
    prepare();
    EXPECT_TRUE(window.initialized);
    EXPECT_EQ(window.readyOptions.size, QSizeF(800, 600));
    EXPECT_EQ(window.readyOptions.minimumSize, QSizeF(800, 600));
    EXPECT_TRUE(window.readyOptions.titleBarHidden);
    EXPECT_FALSE(window.readyOptions.center);
    EXPECT_FALSE(window.readyOptions.skipTaskbar);

    mount();
    window.clearCalls();
    testing::internal::CaptureStdout();
    time.advance(30);
    const std::string log = testing::internal::GetCapturedStdout();

    EXPECT_NE(log.find("[PageManager] switch page(/home/main(0)) bounds(QRectF(100,100 800x600)) "
                       "resizable(true) alwaysOnTop(false)\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(window.calls(), (QStringList{"setResizable(true)", "setAlwaysOnTop(false)",
                                           "setMinimumSize(QSizeF(800, 600))",
                                           "setBounds(QRectF(100,100 800x600))"}));
    EXPECT_EQ(manager.switchCount(), 1);
    EXPECT_EQ(currentName(), kMain);

    // The framed page gets its shadow a moment later.
    time.advance(199);
    EXPECT_FALSE(window.hasShadow);
    time.advance(1);
    EXPECT_TRUE(window.hasShadow);
}

struct SavedBoundsCase {
    const char *description;
    std::optional<double> left, top, width, height;
    QSizeF preparedSize;
    QRectF openedAt;
};

const SavedBoundsCase kSavedBoundsCases[] = {
    {"all four saved", 300, 200, 1000, 700, {1000, 700}, {300, 200, 1000, 700}},
    {"left missing", std::nullopt, 200, 1000, 700, {800, 600}, {100, 100, 800, 600}},
    {"top missing", 300, std::nullopt, 1000, 700, {800, 600}, {100, 100, 800, 600}},
    {"width missing", 300, 200, std::nullopt, 700, {800, 600}, {100, 100, 800, 600}},
    {"height missing", 300, 200, 1000, std::nullopt, {800, 600}, {100, 100, 800, 600}},
};

// A row is named by its description in the test's output.
std::ostream &operator<<(std::ostream &os, const SavedBoundsCase &row)
{
    return os << row.description;
}

class PageManagerSavedBoundsTest : public PageManagerTest,
                                   public testing::WithParamInterface<SavedBoundsCase> {};

TEST_P(PageManagerSavedBoundsTest, TheMainPageReopensAtItsSavedBoundsWhenAllFourAreThere)
{
    const SavedBoundsCase &row = GetParam();
    saveBounds(kMain, row.left, row.top, row.width, row.height);
    prepare();
    mount();
    time.advance(30);
    EXPECT_EQ(window.readyOptions.size, row.preparedSize) << row.description;
    EXPECT_EQ(window.bounds(), row.openedAt) << row.description;
    EXPECT_EQ(window.minimumSize, QSizeF(800, 600)) << row.description;
}

INSTANTIATE_TEST_SUITE_P(Table, PageManagerSavedBoundsTest, testing::ValuesIn(kSavedBoundsCases));

TEST_F(PageManagerTest, TheWindowIsShownAndFocused100MsAfterItIsReady)
{
    saveBounds(kMain, 300, 200, 1000, 700);
    prepare();
    mount();
    time.advance(500);
    EXPECT_FALSE(window.visible);

    window.clearCalls();
    window.becomeReady();
    EXPECT_EQ(window.backgroundColor, QColor(0, 0, 0, 0));
    time.advance(99);
    EXPECT_FALSE(window.visible);
    EXPECT_FALSE(window.focused);
    time.advance(1);
    EXPECT_TRUE(window.visible);
    EXPECT_TRUE(window.focused);
    EXPECT_LT(window.calls().indexOf("show()"), window.calls().indexOf("focus()"));

    // 250 ms after ready, with the main page shown: its minimum and start size once more.
    window.setBounds(QRectF(300, 200, 1200, 900));
    window.clearCalls();
    time.advance(149);
    EXPECT_TRUE(window.calls().isEmpty());
    time.advance(1);
    EXPECT_EQ(window.calls(), (QStringList{"setMinimumSize(QSizeF(800, 600))",
                                           "setBounds(QRectF(300,200 1000x700))"}));
}

TEST_F(PageManagerTest, ASwitchRequestedBeforeMountingHappensAtTheFirstRetryAfterIt)
{
    prepare();
    time.advance(90);
    EXPECT_TRUE(window.callsNamed("setBounds").isEmpty());
    EXPECT_EQ(manager.switchCount(), 0);

    mount();
    time.advance(29);
    EXPECT_TRUE(window.callsNamed("setBounds").isEmpty());
    time.advance(1);
    EXPECT_EQ(window.callsNamed("setBounds").size(), 1);
    EXPECT_EQ(manager.switchCount(), 1);
}

// Notes what the manager says while the window reports a change.
class SwitchWatcher : public WindowListener {
public:
    explicit SwitchWatcher(PageManager &manager) : _manager(manager) {}
    void onWindowMoved() override
    {
        switching.push_back(_manager.isSwitching());
        names.push_back(PageUtils::currentPageName());
    }
    std::vector<bool> switching;
    std::vector<std::optional<QString>> names;

private:
    PageManager &_manager;
};

TEST_F(PageManagerTest, BoundsAreSavedOnly30MsAfterTheLastMoveOrResizeAndNeverDuringASwitch)
{
    SwitchWatcher watcher(manager);
    window.addListener(&watcher);
    window.reportsOwnChanges = true;
    startUp();
    time.advance(2000);
    EXPECT_FALSE(stored("kWindowLeft-/home/main"));
    ASSERT_FALSE(watcher.switching.empty());
    EXPECT_TRUE(watcher.switching.front());
    EXPECT_EQ(watcher.names.front(), std::nullopt);
    window.removeListener(&watcher);

    window.userMovesTo(QPointF(200, 150));
    time.advance(29);
    window.userResizesTo(QSizeF(900, 650));
    time.advance(29);
    EXPECT_FALSE(stored("kWindowLeft-/home/main"));
    time.advance(1);
    EXPECT_EQ(stored("kWindowLeft-/home/main"), 200);
    EXPECT_EQ(stored("kWindowTop-/home/main"), 150);
    EXPECT_EQ(stored("kWindowWidth-/home/main"), 900);
    EXPECT_EQ(stored("kWindowHeight-/home/main"), 650);
}

TEST_F(PageManagerTest, ASaveWhosePageIsNoLongerShownIsDroppedAndPagesThatDoNotRestoreSaveNothing)
{
    startUp();
    window.userMovesTo(QPointF(222, 111));
    PageManager::switchPage(kFixed);
    time.advance(1000);
    EXPECT_FALSE(stored("kWindowLeft-/home/main"));
    EXPECT_EQ(currentName(), kFixed);

    window.userMovesTo(QPointF(10, 10));
    time.advance(1000);
    EXPECT_FALSE(stored("kWindowLeft-/test/fixed"));
}

TEST_F(PageManagerTest, APageGetsTheWindowBehaviourItAsksFor)
{
    startUp();
    window.clearCalls();
    PageManager::switchPage(kFixed);
    EXPECT_EQ(window.calls(),
              (QStringList{"setResizable(false)", "setAlwaysOnTop(true)", "setAsFrameless()",
                           "setHasShadow(false)", "setMinimumSize(QSizeF(220, 48))",
                           "setBounds(QRectF(500,40 220x48))"}));
    time.advance(PageContainerState::kInvisibleMs);
    EXPECT_EQ(manager.currentPage()->desc(), "/test/fixed(1)");
}

TEST_F(PageManagerTest, AnUnknownRouteChangesNothing)
{
    startUp();
    time.advance(1000);
    window.clearCalls();
    BasePage *before = manager.currentPage();
    PageManager::switchPage(QStringLiteral("/nowhere"));
    time.advance(1000);
    EXPECT_TRUE(window.calls().isEmpty());
    EXPECT_EQ(manager.switchCount(), 1);
    EXPECT_EQ(manager.currentPage(), before);
}

TEST_F(PageManagerTest, ASwitchInFullScreenLeavesItAndChangesTheWindowASecondLater)
{
    window.setFullScreenState(true);
    prepare();
    mount();
    window.clearCalls();
    time.advance(30);
    EXPECT_EQ(window.calls(), QStringList{"setFullScreen(false)"});
    EXPECT_EQ(manager.switchCount(), 1);
    time.advance(999);
    EXPECT_TRUE(window.callsNamed("setBounds").isEmpty());
    time.advance(1);
    EXPECT_EQ(window.callsNamed("setBounds"), QStringList{"setBounds(QRectF(100,100 800x600))"});
}

// The main page was placed for the ratio it opened at, whatever that is: only a ratio that
// changed since calls for the minimum and bounds again.
TEST_F(PageManagerTest, TheMinimumAndBoundsAreAppliedAgainASecondAfterAPixelRatioChange)
{
    window.setPixelRatio(2.0);
    startUp();
    window.setBounds(QRectF(40, 30, 900, 700));
    const QStringList reapplied{"setMinimumSize(QSizeF(800, 600))",
                                "setBounds(QRectF(40,30 900x700))"};
    const auto windowCalls = [&] {
        QStringList calls = window.callsNamed("setMinimumSize") + window.callsNamed("setBounds");
        return calls;
    };

    // Moves and ratio events at the ratio the page opened at: nothing.
    window.clearCalls();
    window.fire(&WindowListener::onWindowMoved);
    window.fire(&WindowListener::onDpiChanged);
    time.advance(1000);
    window.fire(&WindowListener::onWindowMoved);
    time.advance(1000);
    EXPECT_TRUE(windowCalls().isEmpty());

    // Another screen with another ratio, a second after it is told.
    window.setPixelRatio(1.0);
    window.fire(&WindowListener::onDpiChanged);
    time.advance(999);
    EXPECT_TRUE(windowCalls().isEmpty());
    time.advance(1);
    EXPECT_EQ(windowCalls(), reapplied);
    window.clearCalls();
    window.fire(&WindowListener::onWindowMoved);
    time.advance(1000);
    EXPECT_TRUE(windowCalls().isEmpty());

    // Only the main page is looked after.
    PageManager::switchPage(kFixed);
    time.advance(PageContainerState::kInvisibleMs);
    window.setPixelRatio(1.5);
    window.clearCalls();
    window.fire(&WindowListener::onDpiChanged);
    time.advance(1000);
    EXPECT_TRUE(windowCalls().isEmpty());
}

struct PlacementCase {
    const char *description;
    QRectF bounds;
    QList<QRectF> screens;
    QRectF placed;
};

const QRectF kScreen(0, 0, 1920, 1080);
const QRectF kRightScreen(1920, 0, 2560, 1440);
const QRectF kRightScreenBelowAPanel(1920, 40, 2560, 1400);
// 1366 x 768 at 1.25 and 1024 x 600 at 1.5, in logical pixels.
const QRectF kSmallScreen(0, 0, 1093, 614);
const QRectF kTinyScreen(0, 0, 683, 400);

const PlacementCase kPlacementCases[] = {
    {"on the screen", {100, 100, 800, 600}, {kScreen}, {100, 100, 800, 600}},
    {"partly on the screen", {1800, 900, 800, 600}, {kScreen}, {1120, 480, 800, 600}},
    {"its bottom below the screen's", {125, 100, 800, 600}, {kSmallScreen}, {125, 14, 800, 600}},
    {"larger than its screen", {100, 100, 800, 600}, {kTinyScreen}, {0, 0, 683, 400}},
    {"mostly on the second screen", {1700, 100, 800, 600}, {kScreen, kRightScreen}, {1920, 100, 800, 600}},
    {"on a second screen below a panel", {2500, 10, 800, 600}, {kScreen, kRightScreenBelowAPanel}, {2500, 40, 800, 600}},
    {"on a second screen", {2500, 100, 800, 600}, {kScreen, kRightScreen}, {2500, 100, 800, 600}},
    {"the second screen is gone", {2500, 100, 800, 600}, {kScreen}, {1120, 100, 800, 600}},
    {"below and left of every screen", {-2000, 2000, 800, 600}, {kScreen}, {0, 480, 800, 600}},
    {"nearest of two screens", {5000, 100, 800, 600}, {kScreen, kRightScreen}, {3680, 100, 800, 600}},
    {"larger than the nearest screen", {3000, 0, 2400, 1400}, {kScreen}, {0, 0, 1920, 1080}},
    {"screens unknown", {9000, 9000, 800, 600}, {}, {9000, 9000, 800, 600}},
};

// A row is named by its description in the test's output.
std::ostream &operator<<(std::ostream &os, const PlacementCase &row)
{
    return os << row.description;
}

class PageManagerPlacementTest : public testing::TestWithParam<PlacementCase> {};

TEST_P(PageManagerPlacementTest, BoundsOnNoScreenAreBroughtOntoTheNearest)
{
    const PlacementCase &row = GetParam();
    EXPECT_EQ(PageUtils::placeOnScreens(row.bounds, row.screens), row.placed) << row.description;
}

INSTANTIATE_TEST_SUITE_P(Table, PageManagerPlacementTest, testing::ValuesIn(kPlacementCases));

TEST_F(PageManagerTest, SavedBoundsOnAScreenThatIsGoneOpenOnTheRemainingOne)
{
    window.setScreens({kScreen});
    saveBounds(kMain, 2500, 100, 1000, 700);
    prepare();
    mount();
    time.advance(30);
    EXPECT_EQ(window.bounds(), QRectF(920, 100, 1000, 700));

    // Too large for what is left: shrunk to the screen, also when the start size comes back.
    PageManager other(window);
    saveBounds(kMain, -6000, 0, 4000, 3000);
    auto prepared = other.prepare(routes());
    other.pageContainer()->state()->setMounted(true);
    time.advance(30);
    EXPECT_EQ(window.readyOptions.size, QSizeF(1920, 1080));
    EXPECT_EQ(window.bounds(), QRectF(0, 0, 1920, 1080));
}

struct ScreenFitCase {
    const char *description;
    QRectF screen;
    std::optional<QRectF> saved;
    QSizeF preparedSize;
    QSizeF minimum;
    QRectF openedAt;
};

const ScreenFitCase kScreenFitCases[] = {
    // The usual size fits, but not at the usual place.
    {"1366 x 768 at 1.25", kSmallScreen, std::nullopt, {800, 600}, {800, 600}, {100, 14, 800, 600}},
    {"1366 x 768 at 1.25, saved higher than it", kSmallScreen, QRectF(300, 100, 1000, 700), {1000, 614}, {800, 600},
     {93, 0, 1000, 614}},
    {"1024 x 600 at 1.5", kTinyScreen, std::nullopt, {683, 400}, {683, 400}, {0, 0, 683, 400}},
    {"1024 x 600 at 1.5, saved on a larger screen", kTinyScreen, QRectF(300, 200, 1000, 700), {683, 400}, {683, 400},
     {0, 0, 683, 400}},
};

// A row is named by its description in the test's output.
std::ostream &operator<<(std::ostream &os, const ScreenFitCase &row)
{
    return os << row.description;
}

class PageManagerScreenFitTest : public PageManagerTest, public testing::WithParamInterface<ScreenFitCase> {};

// The window opens inside the screen's usable area, at most as large as it, with a minimum of
// 800 by 600 or the screen's size where that is less; once it is up, the minimum and start size
// applied again keep to it.
TEST_P(PageManagerScreenFitTest, TheWindowAndItsMinimumFitTheScreen)
{
    const ScreenFitCase &row = GetParam();
    window.setScreens({row.screen});
    if (row.saved)
        saveBounds(kMain, row.saved->left(), row.saved->top(), row.saved->width(), row.saved->height());
    prepare();
    EXPECT_EQ(window.readyOptions.size, row.preparedSize) << row.description;
    EXPECT_EQ(window.readyOptions.minimumSize, row.minimum) << row.description;
    mount();
    time.advance(30);
    EXPECT_EQ(window.bounds(), row.openedAt) << row.description;
    EXPECT_EQ(window.minimumSize, row.minimum) << row.description;

    window.becomeReady();
    window.clearCalls();
    time.advance(250);
    EXPECT_EQ(window.minimumSize, row.minimum) << row.description;
    EXPECT_EQ(window.bounds(), row.openedAt) << row.description;
}

INSTANTIATE_TEST_SUITE_P(Table, PageManagerScreenFitTest, testing::ValuesIn(kScreenFitCases));

// Moved to another screen with another pixel ratio, the window takes that screen's minimum; the
// user's place is kept, and only a size the screen cannot hold shrinks.
TEST_F(PageManagerTest, APixelRatioChangeFitsTheMinimumAndSizeToTheNewScreen)
{
    window.setScreens({kTinyScreen, QRectF(683, 0, 1920, 1080)});
    startUp();
    // The window at `bounds` meets a new pixel ratio: what the page manager asks of it.
    const auto ratioChange = [&](const QRectF &bounds, qreal ratio) {
        window.setBounds(bounds);
        window.setPixelRatio(ratio);
        window.clearCalls();
        window.fire(&WindowListener::onDpiChanged);
        time.advance(1000);
        return window.callsNamed("setMinimumSize") + window.callsNamed("setBounds");
    };
    EXPECT_EQ(ratioChange(QRectF(700, 50, 683, 400), 2.0),
              (QStringList{"setMinimumSize(QSizeF(800, 600))", "setBounds(QRectF(700,50 683x400))"}));
    EXPECT_EQ(ratioChange(QRectF(10, 20, 800, 600), 1.5),
              (QStringList{"setMinimumSize(QSizeF(683, 400))", "setBounds(QRectF(10,20 683x400))"}));
}

// A window the window manager maximised, at a scale of 2: its moves and resizes, the ratio checks
// they bring and a ratio change while it stays maximised never set its bounds (which would end
// the state and leave it short of the screen), and the bounds saved are the normal window's,
// also once it is restored.
TEST_F(PageManagerTest, AMaximisedWindowKeepsItsStateAndTheNormalBoundsAreSaved)
{
    window.setScreens({QRectF(0, 0, 1280, 720)});
    window.setPixelRatio(2.0);
    saveBounds(kMain, 100, 100, 800, 600);
    startUp();
    time.advance(2000);
    window.clearCalls();

    window.setMaximizedState(true);
    window.userMovesTo(QPointF(0, 0));
    window.userResizesTo(QSizeF(1280, 720));
    time.advance(2000);
    EXPECT_TRUE(window.callsNamed("setBounds").isEmpty()) << window.calls().join(' ').toStdString();
    EXPECT_EQ(window.bounds(), QRectF(0, 0, 1280, 720));
    EXPECT_EQ(PageUtils::getWindowBounds(kMain), QRectF(100, 100, 800, 600));

    // Maximised on another screen with another ratio: the minimum follows, the bounds stay.
    window.setPixelRatio(1.0);
    window.fire(&WindowListener::onDpiChanged);
    time.advance(1000);
    EXPECT_EQ(window.callsNamed("setMinimumSize"), QStringList{"setMinimumSize(QSizeF(800, 600))"});
    EXPECT_TRUE(window.callsNamed("setBounds").isEmpty());

    // Restored by the window manager to where it was.
    window.setMaximizedState(false);
    window.userMovesTo(QPointF(120, 90));
    window.userResizesTo(QSizeF(800, 600));
    time.advance(2000);
    EXPECT_TRUE(window.callsNamed("setBounds").isEmpty());
    EXPECT_EQ(PageUtils::getWindowBounds(kMain), QRectF(120, 90, 800, 600));

    // Full screen is the window manager's size too.
    window.setFullScreenState(true);
    window.userMovesTo(QPointF(0, 0));
    window.userResizesTo(QSizeF(1280, 720));
    time.advance(2000);
    EXPECT_EQ(PageUtils::getWindowBounds(kMain), QRectF(120, 90, 800, 600));
}

// A window that has gone off every screen is saved where the next start can show it.
TEST_F(PageManagerTest, AWindowOffEveryScreenIsSavedOnTheNearest)
{
    window.setScreens({QRectF(0, 0, 1280, 800)});
    startUp();
    window.userMovesTo(QPointF(3518, 240));
    time.advance(30);
    EXPECT_EQ(PageUtils::getWindowBounds(kMain), QRectF(480, 200, 800, 600));
    // Partly off a screen is where the user put it.
    window.userMovesTo(QPointF(900, 300));
    time.advance(30);
    EXPECT_EQ(PageUtils::getWindowBounds(kMain), QRectF(900, 300, 800, 600));
}

// The main window left for the mini window: the bar opens at the right edge of the window the
// user saw, and the main page comes back as it was left, maximised or not, its saved bounds the
// normal window's either way.
struct LeftForTheMiniWindowCase {
    const char *name;
    bool maximised;
    // The window's calls as the mini window takes it, and as the main page comes back.
    QStringList toMini;
    QStringList back;
};

const LeftForTheMiniWindowCase kLeftForTheMiniWindowCases[] = {
    {"normal", false, {"setBounds(QRectF(980,200 220x48))"}, {"setBounds(QRectF(300,200 900x640))"}},
    {"maximised", true, {"setMaximized(false)", "setBounds(QRectF(1380,0 220x48))"},
     {"setBounds(QRectF(300,200 900x640))", "setMaximized(true)"}},
};

class PageManagerMiniWindowTest : public PageManagerTest,
                                  public testing::WithParamInterface<LeftForTheMiniWindowCase> {};

TEST_P(PageManagerMiniWindowTest, TheMainWindowComesBackAsItWasLeft)
{
    const LeftForTheMiniWindowCase &row = GetParam();
    window.setScreens({QRectF(0, 0, 1600, 1000)});
    startUp();
    window.userMovesTo(QPointF(300, 200));
    window.userResizesTo(QSizeF(900, 640));
    time.advance(30);
    if (row.maximised) {
        window.setMaximizedState(true);
        window.userMovesTo(QPointF(0, 0));
        window.userResizesTo(QSizeF(1600, 1000));
    }
    time.advance(2000);
    // What places the window, in order.
    const auto windowCalls = [&] {
        const QStringList calls = window.calls().filter(QRegularExpression("^set(Bounds|Maximized)\\("));
        window.clearCalls();
        return calls;
    };
    windowCalls();

    PageManager::switchPage(kMini);
    EXPECT_EQ(windowCalls(), row.toMini);
    EXPECT_FALSE(window.isMaximized());
    time.advance(1000);
    windowCalls();

    PageManager::switchPage(kMain);
    EXPECT_EQ(windowCalls(), row.back);
    EXPECT_EQ(window.isMaximized(), row.maximised);
    time.advance(1000);
    EXPECT_EQ(currentName(), kMain);
    EXPECT_EQ(PageUtils::getWindowBounds(kMain), QRectF(300, 200, 900, 640));
    // Shown again, it goes as it is now.
    windowCalls();
    PageManager::switchPage(kMini);
    EXPECT_EQ(windowCalls(), row.toMini);
}

INSTANTIATE_TEST_SUITE_P(Table, PageManagerMiniWindowTest, testing::ValuesIn(kLeftForTheMiniWindowCases),
                         [](const testing::TestParamInfo<LeftForTheMiniWindowCase> &info) { return info.param.name; });

TEST_F(PageManagerTest, AnotherSwitchToTheMainPageBuildsANewPageAndState)
{
    startUp();
    QPointer<BasePage> first = manager.currentPage();
    QPointer<QObject> firstState = manager.pageContainer()->state()->pageState();
    ASSERT_TRUE(qobject_cast<HomeMainPageState *>(firstState));

    PageManager::switchPage(kMain);
    PageContainerState *container = manager.pageContainer()->state();
    EXPECT_FALSE(container->built());
    EXPECT_TRUE(firstState.isNull() || qobject_cast<BasePageState *>(firstState)->disposed());
    time.advance(99);
    EXPECT_FALSE(container->built());
    time.advance(1);
    ASSERT_TRUE(container->built());
    EXPECT_NE(container->pageState(), firstState.data());
    EXPECT_EQ(manager.currentPage()->desc(), "/home/main(1)");
    EXPECT_NE(manager.currentPage(), first.data());
}

} // namespace
