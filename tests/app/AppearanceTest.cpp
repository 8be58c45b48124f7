/*
 * Tests AppearanceViewModel together with AppThemeViewModel, registered through BusinessDelegator
 * as the main page does, against a per-test preferences file, a virtual clock and the event
 * tracking service. Two neighbour listeners write into one shared log, so tests can assert the
 * order of theme and appearance notifications. setReads() pulls the tracked "set_read" events
 * apart into their three parameters. The cases cover the delayed load (stored values, theme
 * defaults, rejected values), the font list, the scale estimate, the tracked event text and its
 * debounce, slider mappings, theme changes, and values read back after the file is reread.
 */
#include "NativeChannelHarness.h"
#include "SearchTestSupport.h"
#include "fakes/FakeWindowManager.h"

#include "base/track/EventTrackService.h"
#include "base/widget/CustomSliderController.h"
#include "business/home/main/base/model/BookDataModel.h"
#include "business/home/main/base/model/BookInfoModel.h"
#include "business/home/main/base/appearance/AppearanceViewModel.h"
#include "business/home/main/base/appearance/AppearanceViewModelEvent.h"
#include "business/home/main/base/theme/AppThemeViewModel.h"
#include "business/home/main/base/theme/IAppThemeViewModelEvent.h"
#include "framework/bind/AppProviders.h"
#include "framework/bind/BaseChangeNotifier.h"
#include "framework/bind/BusinessDelegator.h"
#include "framework/core/PageManager.h"
#include "framework/core/Preferences.h"
#include "framework/core/VirtualTimeSource.h"
#include "framework/utils/DebounceUtil.h"

#include <QFont>
#include <QFontInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using A = AppearanceViewModel;

// Stand where the settings panel (told of themes, before the appearance) and the reader (told
// of appearance changes) are registered on the main page; both write into one log.
class SettingsNeighbour : public BaseChangeNotifier, public IAppThemeViewModelEvent {
public:
    // Logs "settings.theme(N)", with ",init" added when the call is the theme's initial one.
    explicit SettingsNeighbour(std::vector<std::string> *log) : _log(log) {}
    void appThemeStyleChanged(AppThemeStyle style, bool isInit) override
    {
        _log->push_back("settings.theme(" + std::to_string(int(style)) + (isInit ? ",init)" : ")"));
    }

private:
    std::vector<std::string> *_log;
};

class ReaderNeighbour : public BaseChangeNotifier, public AppearanceViewModelEvent {
public:
    explicit ReaderNeighbour(std::vector<std::string> *log) : _log(log) {}
    void onAppearanceSettingsChanged() override { _log->push_back("reader.settings"); }
    void doubleModeStatusChanged(bool enabled) override
    {
        _log->emplace_back(enabled ? "reader.double(1)" : "reader.double(0)");
    }

private:
    std::vector<std::string> *_log;
};

// The three parameters of one set_read event; any that are missing stay empty.
struct SetRead {
    QString ev;
    QString od;
    QString oid;
};

class AppearanceTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Each test gets its own preferences file in a fresh temporary directory and an empty
        // tracking list.
        ASSERT_TRUE(dir.isValid());
        Preferences::useFile(dir.filePath(QStringLiteral("preferences.json")));
        EventTrackService::resetForTests();
    }
    void TearDown() override
    {
        // Cancels any debounced set_read still pending, by its tag, before the tracking list is
        // reset. The view models are then released in reverse order of creation.
        DebounceUtil::cancel(A::kSetReadDebounceTag);
        EventTrackService::resetForTests();
        appearance.reset();
        theme.reset();
        AppProviders::reset();
    }

    Preferences &store() { return Preferences::instance(); }

    // Both view models made and registered as the main page does it; the load not yet run.
    void make()
    {
        theme = std::make_unique<AppThemeViewModel>();
        appearance = std::make_unique<AppearanceViewModel>();
        // Registration order is settings, theme, appearance, reader, matching the main page. The
        // settings panel therefore hears of themes before the appearance loads.
        BusinessDelegator::create()->init({&settings, theme.get(), appearance.get(), &reader});
        // Counts each change notification of the appearance model; the load test expects exactly
        // 3.
        appearance->addListener([this] { ++notified; });
    }
    // Made, and past the theme's start and the appearance's delayed load.
    void start()
    {
        make();
        time.advance(A::kLoadDelayMs);
    }

    // Keeps only dots with tid "setting", ec "set" and ea "set_read". Each must carry exactly
    // three parameters, named ev, od and oid in that order.
    std::vector<SetRead> setReads() const
    {
        std::vector<SetRead> found;
        for (const DotModel &dot : EventTrackService::instance().dotList) {
            if (dot.tid != "setting" || dot.ec != "set" || dot.ea != "set_read")
                continue;
            SetRead event;
            // A dot without parameters counts as an empty list, which then fails the size check
            // instead of crashing.
            const EventTracker::Params params = dot.params.value_or(EventTracker::Params{});
            EXPECT_EQ(params.size(), 3);
            for (const auto &[key, value] : params) {
                if (key == "ev")
                    event.ev = value.toString();
                else if (key == "od")
                    event.od = value.toString();
                else if (key == "oid")
                    event.oid = value.toString();
            }
            // Indexes by position only when there are three entries, so a wrong count cannot read
            // out of range.
            if (params.size() == 3) {
                EXPECT_EQ(params[0].first, "ev");
                EXPECT_EQ(params[1].first, "od");
                EXPECT_EQ(params[2].first, "oid");
            }
            found.push_back(event);
        }
        return found;
    }

    QTemporaryDir dir;
    VirtualTimeSource time;
    std::vector<std::string> log;
    // log is declared before both neighbours, so it exists when they take its address.
    SettingsNeighbour settings{&log};
    ReaderNeighbour reader{&log};
    std::unique_ptr<AppThemeViewModel> theme;
    std::unique_ptr<AppearanceViewModel> appearance;
    int notified = 0;
};

TEST_F(AppearanceTest, TheLoadTakesStoredValuesOrTheCurrentThemesDefaults)
{
    struct Case {
        const char *name;
        int style;
        std::function<void(Preferences &)> stored;
        QRgb text;
        QRgb bg;
        QString font;
        double fontSize, letterSpacing, rowSpacing, margin;
        bool doubleMode;
    };
    const auto nothing = [](Preferences &) {};
    const auto doubleText = [](QString text) {
        return [text](Preferences &p) { p.setString(A::kBookEnableDoubleModeKey, text); };
    };
    // Accepted ranges follow from the slider mappings: font size 14..26, letter spacing 0..5, row
    // spacing 1..2.5, margin 16..48. In the corrupt case, the blank font, the -1 and 2^32 colours,
    // size 27, spacing -0.5 and a margin stored as text each fall back to a default, while row
    // spacing 1.2 is kept. Double mode is false only for the text "0"; empty text, "true" and an
    // int 0 all give true.
    const std::vector<Case> cases = {
        {"nothing, light", 0, nothing, 0xFF323A41, 0xFFFFFFFF, "OPPOSans", 20, 1, 1.8, 28, true},
        {"nothing, book", 1, nothing, 0xFF402F11, 0xFFF6EFDB, "OPPOSans", 20, 1, 1.8, 28, true},
        {"nothing, dark", 2, nothing, 0xFFCCD4DB, 0xFF10262F, "OPPOSans", 20, 1, 1.8, 28, true},
        {"nothing, comfortable", 3, nothing, 0xFF323A41, 0xFFCBE2CC, "OPPOSans", 20, 1, 1.8, 28, true},
        {"everything, dark", 2,
         [](Preferences &p) {
             p.setString(A::kBookCurrentFontKey, "Noto Serif");
             p.setInt(A::kBookTextColorKey, 2148676694); // 0x80123456
             p.setInt(A::kBookBgColorKey, 4294967295);
             p.setDouble(A::kBookTextFontKey, 17.38);
             p.setDouble(A::kBookLetterSpaceKey, 0);
             p.setDouble(A::kBookRowSpaceKey, 2.5);
             p.setDouble(A::kBookMarginKey, 16);
             p.setString(A::kBookEnableDoubleModeKey, "0");
         },
         0x80123456, 0xFFFFFFFF, "Noto Serif", 17.38, 0, 2.5, 16, false},
        {"double mode empty", 0, doubleText(""), 0xFF323A41, 0xFFFFFFFF, "OPPOSans", 20, 1, 1.8, 28, true},
        {"double mode true", 0, doubleText("true"), 0xFF323A41, 0xFFFFFFFF, "OPPOSans", 20, 1, 1.8, 28, true},
        {"double mode 0", 0, doubleText("0"), 0xFF323A41, 0xFFFFFFFF, "OPPOSans", 20, 1, 1.8, 28, false},
        {"corrupt or out of range beside a good value", 1,
         [](Preferences &p) {
             p.setString(A::kBookCurrentFontKey, "  ");
             p.setInt(A::kBookTextColorKey, -1);
             p.setInt(A::kBookBgColorKey, 0x100000000LL);
             p.setDouble(A::kBookTextFontKey, 27);
             p.setDouble(A::kBookLetterSpaceKey, -0.5);
             p.setDouble(A::kBookRowSpaceKey, 1.2);
             p.setString(A::kBookMarginKey, "30");
             p.setInt(A::kBookEnableDoubleModeKey, 0);
         },
         0xFF402F11, 0xFFF6EFDB, "OPPOSans", 20, 1, 1.2, 28, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A separate file per case, so one case's stored values never reach the next.
        Preferences::useFile(dir.filePath(QString::fromUtf8(c.name) + ".json"));
        store().setInt(AppThemeViewModel::kAppThemeStyleKey, c.style);
        c.stored(store());
        log.clear();
        notified = 0;
        make();

        // The first 100 ms show the initial values, but the colours as they will load.
        time.advance(A::kLoadDelayMs - 1);
        // Before the load, the font is still absent and size and margin hold their initial 20 and
        // 16, while the colours already match what the load yields.
        EXPECT_FALSE(appearance->currentFont());
        EXPECT_EQ(appearance->margin(), 16);
        EXPECT_EQ(appearance->fontSize(), 20);
        EXPECT_EQ(appearance->currentBgColor(), c.bg);
        EXPECT_EQ(appearance->currentTextColor(), c.text);
        EXPECT_EQ(log, std::vector<std::string>{"settings.theme(" + std::to_string(c.style) + ",init)"});
        log.clear();

        time.advance(1);
        EXPECT_EQ(appearance->currentFont(), c.font);
        EXPECT_EQ(appearance->currentTextColor(), c.text);
        EXPECT_EQ(appearance->currentBgColor(), c.bg);
        EXPECT_EQ(appearance->lastBgColor(), c.bg);
        EXPECT_EQ(appearance->fontSize(), c.fontSize);
        EXPECT_EQ(appearance->letterSpacing(), c.letterSpacing);
        EXPECT_EQ(appearance->rowSpacing(), c.rowSpacing);
        EXPECT_EQ(appearance->margin(), c.margin);
        EXPECT_EQ(appearance->enableDoubleMode(), c.doubleMode);
        const std::string shown = c.doubleMode ? "1" : "0";
        // The reader hears the double mode first and then the settings. The key is rewritten as
        // "1" or "0", so "true" or an int 0 comes back as "1".
        EXPECT_EQ(log, (std::vector<std::string>{"reader.double(" + shown + ")", "reader.settings"}));
        EXPECT_EQ(store().getString(A::kBookEnableDoubleModeKey), QString::fromStdString(shown));
        // The background's setter and the end of the load.
        EXPECT_EQ(notified, 3);
        // Without a font channel the list is the bundled family alone, and the load still ends.
        EXPECT_EQ(appearance->fontList(), QStringList{"OPPOSans"});
        EXPECT_EQ(appearance->fontShowList(), QStringList{"默认 - 设计师推荐"});
        EXPECT_TRUE(setReads().empty());
        // Destroys both models so the next case's make() starts fresh.
        appearance.reset();
        theme.reset();
    }
}

TEST_F(AppearanceTest, TheFontListPutsTheBundledFamilyFirstAndMapsItsDisplayName)
{
    native_channels::AttachedHost host;
    native_channels::FakeNativeSide fonts(host.context(), "system_plugin");
    // The fake plugin answers with a list that repeats one family. The model keeps one copy of
    // each and puts the bundled family first.
    fonts.answerWith(host::Value(host::ValueMap{
        {"value", host::Value(host::ValueList{host::Value("Noto Serif"), host::Value("DejaVu Sans"),
                                              host::Value("Noto Serif")})}}));
    make();
    time.advance(A::kLoadDelayMs);
    // Waits until the font answer has arrived and the load has set a current font.
    ASSERT_TRUE(test_support::spinUntil([&] { return appearance->currentFont().has_value(); }));
    const QStringList families{"OPPOSans", "Noto Serif", "DejaVu Sans"};
    EXPECT_EQ(appearance->fontList(), families);
    EXPECT_EQ(appearance->fontShowList(), (QStringList{"默认 - 设计师推荐", "Noto Serif", "DejaVu Sans"}));
    EXPECT_EQ(appearance->currentShowFont(), "默认 - 设计师推荐");

    // A family name is stored as given. The bundled family's display name maps back to the family,
    // both in memory and in the store.
    appearance->updateCurrentFont("Noto Serif");
    EXPECT_EQ(store().getString(A::kBookCurrentFontKey), "Noto Serif");
    EXPECT_EQ(appearance->currentShowFont(), "Noto Serif");
    appearance->updateCurrentFont("默认 - 设计师推荐");
    EXPECT_EQ(appearance->currentFont(), "OPPOSans");
    EXPECT_EQ(store().getString(A::kBookCurrentFontKey), "OPPOSans");

    appearance->reset();
    // Each updateCurrentFont call and the reset sent one set_read each, so three are expected, and
    // the list still holds after the reset.
    ASSERT_TRUE(test_support::spinUntil([&] { return setReads().size() == 3; }));
    EXPECT_EQ(appearance->fontList(), families);
    // The bundled family is drawn with the CJK font the platform has.
    EXPECT_EQ(QFontInfo(QFont("OPPOSans")).family().toStdString(), "Noto Sans CJK SC");
}

TEST_F(AppearanceTest, TheScaleEstimateFollowsTheSettingsAndTheWindowsPixelRatio)
{
    FakeWindowManager window;
    PageManager pages(window);
    struct Case {
        double fontSize, letterSpacing, rowSpacing, margin, pixelRatio, expected;
    };
    const std::vector<Case> cases = {
        {20, 1, 1.8, 28, 1, 2.9645},
        {20, 1, 1.8, 28, 1.25, 2.3716},
        {26, 5, 2.5, 48, 1, 45.879},
        {26, 0, 2.5, 48, 1, 0},
        {14, 0, 1, 16, 2, 0},
    };
    for (const Case &c : cases) {
        // Values are stored before start() so the load reads them. start() replaces the previous
        // model, so each case is a fresh load.
        store().setDouble(A::kBookTextFontKey, c.fontSize);
        store().setDouble(A::kBookLetterSpaceKey, c.letterSpacing);
        store().setDouble(A::kBookRowSpaceKey, c.rowSpacing);
        store().setDouble(A::kBookMarginKey, c.margin);
        window.setPixelRatio(c.pixelRatio);
        start();
        // The pixel ratio divides the estimate, for example 2.9645 / 1.25 = 2.3716. A letter
        // spacing of 0 gives 0 whatever the other values.
        EXPECT_NEAR(appearance->estimateScaleRatio(), c.expected, 5e-4)
            << c.fontSize << " " << c.letterSpacing << " " << c.pixelRatio;
    }
}

TEST_F(AppearanceTest, TheReadSettingsEventCarriesTheExactSettingsText)
{
    store().setDouble(A::kBookTextFontKey, 17.38);
    store().setDouble(A::kBookLetterSpaceKey, 0.5);
    store().setDouble(A::kBookRowSpaceKey, 2.5);
    store().setDouble(A::kBookMarginKey, 48);
    start();

    appearance->updateCurrentFont("默认 - 设计师推荐");
    appearance->updateDoubleModeEnable();
    appearance->reset();
    const std::vector<SetRead> events = setReads();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].ev, "0");
    // od lists every setting as a string, in a fixed key order. Whole numbers get ".0" (48 →
    // "48.0"), while 17.38 is written as stored; with no open book, oid is empty.
    EXPECT_EQ(events[0].od, "{\"enableDoubleMode\":\"1\",\"textColor\":\"4281481793\",\"bgColor\":\"4294967295\","
                            "\"fontSize\":\"17.38\",\"letterSpacing\":\"0.5\",\"rowSpacing\":\"2.5\","
                            "\"margin\":\"48.0\",\"font\":\"OPPOSans\"}");
    EXPECT_EQ(events[0].oid, "");
    EXPECT_EQ(events[1].ev, "0");
    // The double-mode toggle reports the new value, "0". The reset's event (ev "1") shows the
    // defaults with double mode back at "1".
    EXPECT_TRUE(events[1].od.startsWith("{\"enableDoubleMode\":\"0\",")) << events[1].od.toStdString();
    EXPECT_EQ(events[2].ev, "1");
    EXPECT_EQ(events[2].od, "{\"enableDoubleMode\":\"1\",\"textColor\":\"4281481793\",\"bgColor\":\"4294967295\","
                            "\"fontSize\":\"20.0\",\"letterSpacing\":\"1.0\",\"rowSpacing\":\"1.8\","
                            "\"margin\":\"28.0\",\"font\":\"OPPOSans\"}");
    // Reset removes the stored keys, except the double-mode key, which stays at "1".
    for (const QString &key : {A::kBookCurrentFontKey, A::kBookTextColorKey, A::kBookBgColorKey, A::kBookTextFontKey,
                               A::kBookLetterSpaceKey, A::kBookRowSpaceKey, A::kBookMarginKey})
        EXPECT_FALSE(store().contains(key)) << key.toStdString();
    EXPECT_EQ(store().getString(A::kBookEnableDoubleModeKey), "1");
}

TEST_F(AppearanceTest, TenSliderStepsWithinASecondSendOneEventASecondAfterTheLast)
{
    start();
    log.clear();
    for (int step = 1; step <= 10; ++step) {
        // Step 10 is position 1.0, giving 14 + 12 = 26. Each step stores the value and notifies
        // the reader at once; only the tracked event waits.
        appearance->updateSetting(AppearanceSettingType::fontSize, step / 10.0);
        time.advance(90);
    }
    EXPECT_EQ(appearance->fontSize(), 26);
    EXPECT_EQ(store().getDouble(A::kBookTextFontKey), 26);
    EXPECT_EQ(log, std::vector<std::string>(10, "reader.settings"));
    // The last step was already 90 ms ago, so this lands 1 ms before the debounce delay after it.
    // One more ms sends exactly one event, and none follows.
    time.advance(A::kSliderTrackDelayMs - 90 - 1);
    EXPECT_TRUE(setReads().empty());
    time.advance(1);
    const std::vector<SetRead> events = setReads();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].ev, "0");
    EXPECT_TRUE(events[0].od.contains("\"fontSize\":\"26.0\"")) << events[0].od.toStdString();
    time.advance(5000);
    EXPECT_EQ(setReads().size(), 1u);
}

TEST_F(AppearanceTest, SlidersMapPositionsToValuesAndBack)
{
    start();
    struct Case {
        AppearanceSettingType type;
        double position;
        double value;
        QString key;
    };
    const std::vector<Case> cases = {
        {AppearanceSettingType::fontSize, 0.2815, 14 + 0.2815 * 12, A::kBookTextFontKey},
        {AppearanceSettingType::letterSpacing, 1, 5, A::kBookLetterSpaceKey},
        {AppearanceSettingType::rowSpacing, 0, 1, A::kBookRowSpaceKey},
        {AppearanceSettingType::margin, 0.5, 32, A::kBookMarginKey},
        // Past an end: held at that end.
        {AppearanceSettingType::margin, 1.5, 48, A::kBookMarginKey},
        {AppearanceSettingType::letterSpacing, -1, 0, A::kBookLetterSpaceKey},
    };
    for (const Case &c : cases) {
        appearance->updateSetting(c.type, c.position);
        EXPECT_EQ(store().getDouble(c.key), c.value) << c.key.toStdString();
        EXPECT_DOUBLE_EQ(appearance->getSliderValue(c.type, c.value), std::clamp(c.position, 0.0, 1.0));
    }
}

TEST_F(AppearanceTest, AChosenThemeReplacesBothColoursButTheStartingOneDoesNot)
{
    store().setInt(AppThemeViewModel::kAppThemeStyleKey, 2);
    store().setInt(A::kBookTextColorKey, 0xFF112233);
    store().setInt(A::kBookBgColorKey, 0xFF445566);
    store().setDouble(A::kBookTextFontKey, 22);
    start();
    // Stored colours survive the theme's initial start, and the load sends no event.
    EXPECT_EQ(appearance->currentTextColor(), 0xFF112233u);
    EXPECT_EQ(appearance->currentBgColor(), 0xFF445566u);
    EXPECT_TRUE(setReads().empty());
    time.advance(1000);
    log.clear();

    // The active theme again: the user's colours give way to the theme's.
    theme->setAppThemeStyle(AppThemeStyle::dark);
    EXPECT_EQ(log, std::vector<std::string>{"settings.theme(2)"});
    EXPECT_EQ(appearance->currentTextColor(), 0xFFCCD4DBu);
    EXPECT_EQ(appearance->currentBgColor(), 0xFF10262Fu);
    EXPECT_EQ(appearance->lastBgColor(), 0xFF445566u);
    EXPECT_EQ(store().getInt(A::kBookTextColorKey), 0xFFCCD4DB);
    EXPECT_EQ(store().getInt(A::kBookBgColorKey), 0xFF10262F);
    EXPECT_EQ(appearance->fontSize(), 22);
    ASSERT_EQ(setReads().size(), 1u);
    EXPECT_EQ(setReads()[0].ev, "0");
    // lastBgColor keeps the old background until kBgCatchUpMs have passed.
    time.advance(A::kBgCatchUpMs - 1);
    EXPECT_EQ(appearance->lastBgColor(), 0xFF445566u);
    time.advance(1);
    EXPECT_EQ(appearance->lastBgColor(), 0xFF10262Fu);

    // A reset keeps to the active theme's colours.
    appearance->reset();
    EXPECT_EQ(appearance->currentTextColor(), 0xFFCCD4DBu);
    EXPECT_EQ(appearance->currentBgColor(), 0xFF10262Fu);
    // Reset restores the default size 20 but keeps the active theme's colours.
    EXPECT_EQ(appearance->fontSize(), 20);
}

TEST_F(AppearanceTest, ChangedValuesSurviveARestartExactly)
{
    start();
    appearance->updateTextColor(0x80123456);
    appearance->updateBgColor(0x00000001);
    appearance->updateSetting(AppearanceSettingType::fontSize, 0.2815);
    appearance->updateSetting(AppearanceSettingType::rowSpacing, 0.1);
    appearance->updateDoubleModeEnable();
    appearance->updateCurrentFont("Noto Serif");
    const double fontSize = appearance->fontSize();
    const double rowSpacing = appearance->rowSpacing();
    appearance.reset();
    theme.reset();
    const QString path = Preferences::instance().filePath();
    // Reading the file again, as the next run does.
    Preferences::useFile(dir.filePath(QStringLiteral("other.json")));
    Preferences::useFile(path);

    start();
    // Exact equality: colours, including alpha and a near-zero value, and the computed doubles
    // come back unchanged.
    EXPECT_EQ(appearance->currentTextColor(), 0x80123456u);
    EXPECT_EQ(appearance->currentBgColor(), 0x00000001u);
    EXPECT_EQ(appearance->fontSize(), fontSize);
    EXPECT_EQ(appearance->rowSpacing(), rowSpacing);
    EXPECT_FALSE(appearance->enableDoubleMode());
    EXPECT_EQ(appearance->currentFont(), "Noto Serif");
}

// Stands for a slider: the controller moves it.
class ThumbRecorder : public QObject {
    Q_OBJECT
public:
    QList<double> moves;
    // Records each position the controller sends; the test reads only the last, or -1 if none was
    // sent.
    Q_INVOKABLE void moveTo(const QVariant &value) { moves.append(value.toDouble()); }
};

TEST_F(AppearanceTest, TheSlidersFollowTheLoadTheResetAndAThemeChange)
{
    store().setDouble(A::kBookTextFontKey, 26);
    store().setDouble(A::kBookLetterSpaceKey, 0);
    store().setDouble(A::kBookRowSpaceKey, 2.5);
    store().setDouble(A::kBookMarginKey, 16);
    make();
    // Four controllers, in the order fontSize, letterSpacing, rowSpacing, margin, as the expected
    // positions show.
    ASSERT_EQ(appearance->sliderControllers().size(), 4u);
    std::vector<std::unique_ptr<ThumbRecorder>> thumbs;
    for (CustomSliderController *controller : appearance->sliderControllers()) {
        thumbs.push_back(std::make_unique<ThumbRecorder>());
        controller->attach(thumbs.back().get());
    }
    const auto positions = [&thumbs] {
        QList<double> last;
        for (const auto &thumb : thumbs)
            last.append(thumb->moves.isEmpty() ? -1 : thumb->moves.last());
        return last;
    };
    struct Step {
        const char *name;
        std::function<void()> act;
        QList<double> expected;
    };
    // Stored 26, 0, 2.5, 16 give positions 1, 0, 1, 0 at the load. A move made through
    // updateSetting does not move the thumbs back. The theme change brings the size thumb to 0.5,
    // the size set by that move. Reset gives (20−14)/12, 1/5, 0.8/1.5 and 12/32.
    const QList<Step> steps = {
        {"load", [this] { time.advance(A::kLoadDelayMs); }, {1, 0, 1, 0}},
        {"slider moved here", [this] { appearance->updateSetting(AppearanceSettingType::fontSize, 0.5); },
         {1, 0, 1, 0}},
        {"theme change", [this] { theme->setAppThemeStyle(AppThemeStyle::dark); }, {0.5, 0, 1, 0}},
        {"reset", [this] { appearance->reset(); }, {0.5, 0.2, 0.8 / 1.5, 12.0 / 32}},
    };
    for (const Step &step : steps) {
        step.act();
        const QList<double> shown = positions();
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(shown[i], step.expected[i], 1e-9) << step.name << " slider " << i;
    }
}

TEST_F(AppearanceTest, TheReadSettingsEventNamesTheOpenBook)
{
    search_test::FakeReaderData readerData;
    theme = std::make_unique<AppThemeViewModel>();
    appearance = std::make_unique<AppearanceViewModel>();
    // FakeReaderData supplies the open book. No neighbours are registered in this test.
    BusinessDelegator::create()->init({theme.get(), appearance.get(), &readerData});
    time.advance(A::kLoadDelayMs);
    auto info = std::make_shared<BookInfoModel>();
    info->name = QStringLiteral("原名.txt");
    readerData.tree = std::make_shared<BookDataModel>(info);
    // The book is attached after the load. oid takes the book's name, and its customName once that
    // is set.
    appearance->updateDoubleModeEnable();
    info->customName = QStringLiteral("新名");
    appearance->updateDoubleModeEnable();
    const std::vector<SetRead> events = setReads();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].oid, "原名.txt");
    EXPECT_EQ(events[1].oid, "新名");
}

} // namespace

#include "AppearanceTest.moc"
