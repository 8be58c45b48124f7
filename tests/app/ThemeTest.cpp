/*
 * Tests the app theme: the ThemeColor palette for each style, how AppThemeViewModel takes up the
 * stored style, how it calls listeners registered through BusinessDelegator, the previous palette
 * that catches up after kCatchUpMs, and the per-style image names. Each fixture test points
 * Preferences at a new file in its own temporary directory and drives every deferred step through
 * a VirtualTimeSource, so runDue and advance decide when timers fire. ThemeListener records, for
 * each callback, what the theme itself reported at that moment, which lets tests check what
 * listeners see compared with the palette switch. TearDown resets AppProviders after each test.
 */
#include "business/home/main/base/theme/AppThemeViewModel.h"
#include "business/home/main/base/theme/IAppThemeViewModelEvent.h"
#include "business/home/main/base/theme/model/ThemeColor.h"
#include "framework/bind/AppProviders.h"
#include "framework/bind/BaseChangeNotifier.h"
#include "framework/bind/BusinessDelegator.h"
#include "framework/core/Preferences.h"
#include "framework/core/VirtualTimeSource.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using Palette = std::array<QRgb, 8>;

// Casts slot indices 0 to 7 to AppThemeColor, so the array order follows the enum order and index
// 0 is what color1() returns.
Palette paletteOf(const ThemeColor &colors)
{
    Palette out{};
    for (int slot = 0; slot < 8; ++slot)
        out[std::size_t(slot)] = colors.getListenColor(AppThemeColor(slot));
    return out;
}

// Builds the reference palette through the same updateColorData path, on a ThemeColor of its own,
// so tests can compare the view model's palettes against it.
Palette paletteOf(AppThemeStyle style)
{
    ThemeColor colors;
    colors.updateColorData(style);
    return paletteOf(colors);
}

// Hears theme changes and notes what the theme showed at that moment.
class ThemeListener : public BaseChangeNotifier, public IAppThemeViewModelEvent {
public:
    // One callback's snapshot: the arguments passed in, plus the theme's own style and first
    // colour at call time. Without a theme pointer it falls back to the passed style and 0.
    struct Heard {
        AppThemeStyle style;
        bool isInit;
        AppThemeStyle styleThen;
        QRgb color1Then;
    };

    ThemeListener(std::string name, std::vector<std::string> *order)
        : _name(std::move(name)), _order(order)
    {
    }

    void appThemeStyleChanged(AppThemeStyle style, bool isInit) override
    {
        // Both listeners push into the same vector, so it records the order in which they were
        // called.
        _order->push_back(_name);
        heard.push_back({style, isInit, theme ? theme->appThemeStyle() : style,
                         theme ? theme->themeColor().color1() : 0});
    }

    // Set by the fixture before registration; while null, no theme state is sampled.
    AppThemeViewModel *theme = nullptr;
    std::vector<Heard> heard;

private:
    std::string _name;
    // Not owned. The fixture declares order before first and second, so the vector is built before
    // the listeners and destroyed after them.
    std::vector<std::string> *_order;
};

class ThemeTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // A fresh file per test, so a style stored or repaired in one test does not reach the
        // next.
        Preferences::useFile(dir.filePath(QStringLiteral("preferences.json")));
    }
    void TearDown() override { AppProviders::reset(); }

    // The theme between two listeners, registered as the main page does it.
    void start()
    {
        theme = std::make_unique<AppThemeViewModel>();
        first.theme = theme.get();
        second.theme = theme.get();
        // The theme sits between the two listeners in the init list, and the tests expect first to
        // be called before second.
        BusinessDelegator::create()->init({&first, theme.get(), &second});
        // Counts rebuild notifications; tests that check it reset it after start().
        theme->addListener([this] { ++notified; });
        // Init defers the initial callback to a timer. runDue delivers it without moving the
        // clock, so listeners have heard the initial style when start() returns.
        time.runDue();
    }

    QTemporaryDir dir;
    VirtualTimeSource time;
    std::vector<std::string> order;
    ThemeListener first{"first", &order};
    ThemeListener second{"second", &order};
    std::unique_ptr<AppThemeViewModel> theme;
    int notified = 0;
};

TEST(ThemeColorTest, EachStyleHasItsEightColoursAndANewPaletteIsLightWithAHalfHint)
{
    const std::vector<std::pair<AppThemeStyle, Palette>> table = {
        {AppThemeStyle::light,
         {0xFFFFFFFF, 0xFFF8F8F8, 0xFF323A41, 0xFF69757E, 0xFFEAEBEC, 0xFFEAEBEC, 0x4D69757E, 0xFFFFFFFF}},
        {AppThemeStyle::book,
         {0xFFF6EFDB, 0xFFF6F1DB, 0xFF402F11, 0xFF402F11, 0x99C4C1B0, 0xFFEBE5CD, 0x4D402F11, 0xFFF6EFDB}},
        {AppThemeStyle::dark,
         {0xFF10262F, 0xFF323A41, 0xFFCCD4DB, 0xFFCCD4DB, 0xFF5A6066, 0x33FFFFFF, 0x4DCCD4DB, 0xFF323A41}},
        {AppThemeStyle::comfortable,
         {0xFFCBE2CC, 0xFFD5EAD6, 0xFF323A41, 0xFF69757E, 0xFFC9D0BE, 0xFFB2D8B1, 0x4D69757E, 0xFFCBE2CC}},
    };
    ThemeColor colors;
    // A ThemeColor that was never updated matches the light palette in every slot except the
    // seventh.
    EXPECT_EQ(paletteOf(colors),
              (Palette{0xFFFFFFFF, 0xFFF8F8F8, 0xFF323A41, 0xFF69757E, 0xFFEAEBEC, 0xFFEAEBEC, 0x8069757E,
                       0xFFFFFFFF}));
    // One palette object going through every style, so nothing of an earlier one stays behind.
    for (const auto &[style, expected] : table) {
        colors.updateColorData(style);
        EXPECT_EQ(paletteOf(colors), expected) << int(style);
        // The color1 and color8 accessors must agree with slots 0 and 7 of the same palette.
        EXPECT_EQ(colors.color1(), expected[0]);
        EXPECT_EQ(colors.color8(), expected[7]);
    }
}

TEST_F(ThemeTest, TheStoredStyleShowsFromTheStartAndTheListenersHearItOnceAsInitial)
{
    struct Case {
        const char *name;
        std::function<void(Preferences &)> store;
        AppThemeStyle expected;
    };
    // The stored int is the enum value: 2 gives dark and 3 gives comfortable. 4, -1 and a string
    // all fall back to light.
    const std::vector<Case> cases = {
        {"nothing stored", [](Preferences &) {}, AppThemeStyle::light},
        {"dark", [](Preferences &p) { p.setInt(AppThemeViewModel::kAppThemeStyleKey, 2); }, AppThemeStyle::dark},
        {"comfortable", [](Preferences &p) { p.setInt(AppThemeViewModel::kAppThemeStyleKey, 3); },
         AppThemeStyle::comfortable},
        {"out of range", [](Preferences &p) { p.setInt(AppThemeViewModel::kAppThemeStyleKey, 4); },
         AppThemeStyle::light},
        {"negative", [](Preferences &p) { p.setInt(AppThemeViewModel::kAppThemeStyleKey, -1); },
         AppThemeStyle::light},
        {"a text", [](Preferences &p) { p.setString(AppThemeViewModel::kAppThemeStyleKey, "2"); },
         AppThemeStyle::light},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Preferences &store = Preferences::instance();
        // Clears the key first, so the value a previous case stored or repaired does not carry
        // into this one.
        store.remove(AppThemeViewModel::kAppThemeStyleKey);
        c.store(store);
        first.heard.clear();
        second.heard.clear();

        auto made = std::make_unique<AppThemeViewModel>();
        // The first frame already has the stored palette.
        EXPECT_EQ(made->appThemeStyle(), c.expected);
        EXPECT_EQ(paletteOf(made->themeColor()), paletteOf(c.expected));
        // Construction alone calls no listener; only init schedules the callback.
        EXPECT_TRUE(first.heard.empty());
        BusinessDelegator::create()->init({&first, made.get(), &second});
        // isInit stays true until the deferred initial delivery has run.
        EXPECT_TRUE(made->isInit());

        time.runDue();
        // Exactly one initial callback per listener, with isInit true.
        ASSERT_EQ(first.heard.size(), 1u);
        EXPECT_EQ(first.heard[0].style, c.expected);
        EXPECT_TRUE(first.heard[0].isInit);
        ASSERT_EQ(second.heard.size(), 1u);
        EXPECT_FALSE(made->isInit());
        // After the initial delivery the previous palette already equals the current one, so there
        // is nothing to catch up.
        EXPECT_EQ(paletteOf(made->lastThemeColor()), paletteOf(c.expected));
        // A corrupt value is replaced by the style in use.
        EXPECT_EQ(store.getInt(AppThemeViewModel::kAppThemeStyleKey), int(c.expected));
        // Advancing well past any delay must not repeat the initial callback.
        time.advance(1000);
        EXPECT_EQ(first.heard.size(), 1u);
    }
}

TEST_F(ThemeTest, ListenersHearAChoiceInOrderWhileTheOldPaletteStillShows)
{
    start();
    // Lets any timer left from start() run, so only the choice below is counted.
    time.advance(1000);
    order.clear();
    first.heard.clear();
    second.heard.clear();
    notified = 0;
    int caughtUp = 0;
    // Counts the signal emitted when the previous palette catches up.
    QObject::connect(theme.get(), &AppThemeViewModel::lastThemeColorsChanged, [&caughtUp] { ++caughtUp; });

    // Listeners run synchronously inside setAppThemeStyle, before it returns.
    theme->setAppThemeStyle(AppThemeStyle::book);
    EXPECT_EQ(order, (std::vector<std::string>{"first", "second"}));
    for (const ThemeListener *listener : {&first, &second}) {
        ASSERT_EQ(listener->heard.size(), 1u);
        EXPECT_EQ(listener->heard[0].style, AppThemeStyle::book);
        EXPECT_FALSE(listener->heard[0].isInit);
        // styleThen and color1Then show that the theme still reported light during the callbacks,
        // so the palette switches only after every listener has run.
        EXPECT_EQ(listener->heard[0].styleThen, AppThemeStyle::light);
        EXPECT_EQ(listener->heard[0].color1Then, 0xFFFFFFFFu);
    }
    EXPECT_EQ(theme->appThemeStyle(), AppThemeStyle::book);
    EXPECT_EQ(paletteOf(theme->themeColor()), paletteOf(AppThemeStyle::book));
    EXPECT_EQ(paletteOf(theme->lastThemeColor()), paletteOf(AppThemeStyle::light));
    EXPECT_EQ(notified, 1);
    // Book is stored as the int 1.
    EXPECT_EQ(Preferences::instance().getInt(AppThemeViewModel::kAppThemeStyleKey), 1);

    // The boundary is exact: at kCatchUpMs - 1 the old palette remains, and the final millisecond
    // swaps it.
    time.advance(AppThemeViewModel::kCatchUpMs - 1);
    EXPECT_EQ(paletteOf(theme->lastThemeColor()), paletteOf(AppThemeStyle::light));
    time.advance(1);
    EXPECT_EQ(paletteOf(theme->lastThemeColor()), paletteOf(AppThemeStyle::book));
    EXPECT_EQ(caughtUp, 1);
    // Catching up is no rebuild.
    EXPECT_EQ(notified, 1);
}

TEST_F(ThemeTest, TwoChoicesWithinTheCatchUpLeaveThePreviousPaletteAtTheLastStyle)
{
    start();
    theme->setAppThemeStyle(AppThemeStyle::book);
    time.advance(100);
    // 100 ms after the first choice. The previous palette now holds book, the palette that was
    // current when dark was chosen.
    theme->setAppThemeStyle(AppThemeStyle::dark);
    EXPECT_EQ(paletteOf(theme->lastThemeColor()), paletteOf(AppThemeStyle::book));

    // The first choice's timer takes the style current when it fires.
    time.advance(AppThemeViewModel::kCatchUpMs - 100);
    EXPECT_EQ(paletteOf(theme->lastThemeColor()), paletteOf(AppThemeStyle::dark));
    // The second choice's timer then fires with dark already copied, so nothing changes.
    time.advance(100);
    EXPECT_EQ(paletteOf(theme->lastThemeColor()), paletteOf(AppThemeStyle::dark));
    EXPECT_EQ(paletteOf(theme->themeColor()), paletteOf(AppThemeStyle::dark));
}

TEST_F(ThemeTest, ChoosingTheActiveStyleAgainRunsEveryStep)
{
    Preferences::instance().setInt(AppThemeViewModel::kAppThemeStyleKey, 2);
    start();
    time.advance(1000);
    first.heard.clear();
    notified = 0;
    // Removing the key lets the test see that repeating the active style still writes it back.
    Preferences::instance().remove(AppThemeViewModel::kAppThemeStyleKey);

    // Dark is already active, but there is no early return: listeners, rebuild and storage all run
    // again.
    theme->setAppThemeStyle(AppThemeStyle::dark);
    ASSERT_EQ(first.heard.size(), 1u);
    EXPECT_EQ(first.heard[0].style, AppThemeStyle::dark);
    EXPECT_FALSE(first.heard[0].isInit);
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(Preferences::instance().getInt(AppThemeViewModel::kAppThemeStyleKey), 2);
    EXPECT_TRUE(theme->isDark());
    EXPECT_EQ(theme->themeColor().getListenColor(AppThemeColor::color7), 0x4DCCD4DBu);
}

TEST(ThemeImageNameTest, AStyleWithItsOwnVariantGetsItsSuffixAndEveryOtherThePlainName)
{
    const QString welcome = QStringLiteral("assets/images/themeImage/welcome_image.png");
    const QString search = QStringLiteral("assets/images/themeImage/search_icon.png");
    const QList<AppThemeStyle> bookAndDark = {AppThemeStyle::book, AppThemeStyle::dark};
    const QList<AppThemeStyle> darkOnly = {AppThemeStyle::dark};
    const QList<AppThemeStyle> all = {AppThemeStyle::light, AppThemeStyle::book, AppThemeStyle::dark,
                                      AppThemeStyle::comfortable};
    struct Case {
        QString name;
        QList<AppThemeStyle> styles;
        AppThemeStyle style;
        QString expected;
    };
    const std::vector<Case> cases = {
        {welcome, bookAndDark, AppThemeStyle::dark, "assets/images/themeImage/welcome_image_dark.png"},
        {welcome, bookAndDark, AppThemeStyle::book, "assets/images/themeImage/welcome_image_book.png"},
        {welcome, bookAndDark, AppThemeStyle::light, welcome},
        {welcome, bookAndDark, AppThemeStyle::comfortable, welcome},
        {search, darkOnly, AppThemeStyle::dark, "assets/images/themeImage/search_icon_dark.png"},
        {search, darkOnly, AppThemeStyle::book, search},
        {search, {}, AppThemeStyle::dark, search},
        {search, all, AppThemeStyle::light, "assets/images/themeImage/search_icon_light.png"},
        {search, all, AppThemeStyle::comfortable, "assets/images/themeImage/search_icon_comfortable.png"},
        // Only the last ".png" is the ending.
        {"a.png.png", darkOnly, AppThemeStyle::dark, "a.png_dark.png"},
    };
    // The suffix "_<style>" goes before the final ".png" only when the style is in the list. An
    // empty list always gives the plain name.
    for (const Case &c : cases)
        EXPECT_EQ(AppThemeViewModel::themeImageName(c.name, c.styles, c.style), c.expected)
            << c.name.toStdString() << " " << int(c.style);
}

} // namespace
