#include "SearchTestSupport.h"
#include "WidgetViewHost.h"
#include "fakes/FakeWindowManager.h"

#include "base/track/EventTrackService.h"
#include "base/widget/CustomSliderController.h"
#include "business/feedback/FeedbackService.h"
#include "business/home/main/base/theme/AppThemeViewModel.h"
#include "business/home/main/modules/rightSidebar/RightSidebarViewModel.h"
#include "business/home/main/modules/settings/SettingsDot.h"
#include "business/home/main/modules/settings/SettingsViewModel.h"
#include "business/home/main/modules/settings/SettingsVoiceViewModel.h"
#include "business/userCenter/login/LoginBusinessService.h"
#include "business/voice/list/VoiceListService.h"
#include "framework/bind/AppProviders.h"
#include "framework/bind/BusinessDelegator.h"
#include "framework/core/GlobalContext.h"
#include "framework/core/PageManager.h"
#include "framework/core/Preferences.h"
#include "framework/core/VirtualTimeSource.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using search_test::FakeReaderData;

// The parameters of the tracked events whose id starts with `prefix` ("setting.choose").
QList<EventTracker::Params> tracked(const QString &tid, const QString &ec, const QString &ea)
{
    QList<EventTracker::Params> found;
    for (const DotModel &dot : EventTrackService::instance().dotList) {
        if (dot.tid == tid && dot.ec == ec && dot.ea == ea)
            found.append(dot.params.value_or(EventTracker::Params{}));
    }
    return found;
}

// Takes the rates the speech controller is given.
class RateTaker : public BaseChangeNotifier, public SpeechViewModelInterface {
public:
    QList<double> rates;
    TTSPlayerState state() const override { return TTSPlayerState::stopped; }
    void speech(const SentenceDataModel *) override {}
    void speechOrPause() override {}
    void pause() override {}
    void stop() override {}
    void setRate(double rate) override { rates.append(rate); }
};

// Stands for a slider: the controller moves it.
class FakeSlider : public QObject {
    Q_OBJECT
public:
    QList<double> moves;
    Q_INVOKABLE void moveTo(const QVariant &value) { moves.append(value.toDouble()); }
};

TEST(SettingsVoiceRateTest, PositionsAndRatesMapBothWaysAsTheScaleSays)
{
    struct Case {
        double position;
        double rate;
        const char *text;
    };
    const QList<Case> toRate = {
        {0, 0.5, "0.5"},   {0.25, 0.75, "0.75"}, {0.5, 1.0, "1.0"},      {0.5001, 1.0, "1.0"},
        {0.75, 1.5, "1.5"}, {1, 2.0, "2.0"},     {1.0 / 3, 0.83, "0.83"}, {0.9, 1.8, "1.8"},
    };
    for (const Case &c : toRate) {
        EXPECT_DOUBLE_EQ(SettingsVoiceViewModel::rateOf(c.position), c.rate) << c.position;
        EXPECT_EQ(SettingsVoiceViewModel::rateText(SettingsVoiceViewModel::rateOf(c.position)), c.text) << c.position;
    }
    const QList<std::pair<double, double>> toPosition = {
        {1.25, 0.625}, {3.0, 1.0}, {0.3, 0.0}, {1.0, 0.5}, {0.5, 0.0}, {2.0, 1.0}, {0.75, 0.25},
    };
    for (const auto &[rate, position] : toPosition)
        EXPECT_DOUBLE_EQ(SettingsVoiceViewModel::positionOf(rate), position) << rate;
}

class SettingsVoiceTest : public testing::Test {
protected:
    void SetUp() override
    {
        EventTrackService::resetForTests();
        BusinessDelegator::create()->init({&voice, &speech});
    }
    void TearDown() override { EventTrackService::resetForTests(); }

    RateTaker speech;
    SettingsVoiceViewModel voice;
};

TEST_F(SettingsVoiceTest, AReportedPositionSetsTheRateAndIsTrackedWithTheOldAndNewRate)
{
    EXPECT_DOUBLE_EQ(voice.sliderValue(), 0.5);
    EXPECT_DOUBLE_EQ(voice.currentRate(), 1.0);
    voice.chooseSpeed(0.25, "书名", "cmn");
    voice.chooseSpeed(1, "", "");
    EXPECT_EQ(speech.rates, (QList<double>{0.75, 2.0}));
    EXPECT_DOUBLE_EQ(voice.sliderValue(), 1);
    const QList<EventTracker::Params> events = tracked("setting", "choose", "choose_speed");
    ASSERT_EQ(events.size(), 2);
    const EventTracker::Params first = {{"od", "0.75"}, {"og", "1.0"}, {"oid", "书名"}, {"ot", "cmn"}};
    const EventTracker::Params second = {{"od", "2.0"}, {"og", "0.75"}, {"oid", ""}, {"ot", ""}};
    EXPECT_EQ(events[0], first);
    EXPECT_EQ(events[1], second);
}

TEST_F(SettingsVoiceTest, ARateFromTheSpeechControllerMovesTheThumbWithoutAReport)
{
    FakeSlider slider;
    voice.sliderController()->attach(&slider);
    for (const auto &[rate, position] : QList<std::pair<double, double>>{{1.25, 0.625}, {3.0, 1.0}, {0.3, 0.0}}) {
        voice.onSpeakingRateChanged(rate);
        EXPECT_DOUBLE_EQ(voice.currentRate(), rate);
        EXPECT_DOUBLE_EQ(voice.sliderValue(), position);
        EXPECT_DOUBLE_EQ(slider.moves.last(), position);
    }
    EXPECT_TRUE(speech.rates.isEmpty());
    EXPECT_TRUE(tracked("setting", "choose", "choose_speed").isEmpty());
}

TEST_F(SettingsVoiceTest, TheVoiceEntriesAreTrackedAndAllOpensTheVoiceListForTheBook)
{
    QList<std::optional<QString>> shown;
    VoiceListService::setShowHandler([&shown](const std::optional<QString> &book) { shown.append(book); });
    voice.clickVoiceAll("书名");
    voice.clickVoice("cmn", "书名");
    VoiceListService::setShowHandler(nullptr);
    EXPECT_EQ(shown, (QList<std::optional<QString>>{QStringLiteral("书名")}));
    EXPECT_EQ(tracked("setting", "click", "click_voice_all"), (QList<EventTracker::Params>{{{"oid", "书名"}}}));
    EXPECT_EQ(tracked("setting", "click", "click_voice"),
              (QList<EventTracker::Params>{{{"od", "cmn"}, {"oid", "书名"}}}));
}

class SettingsViewModelTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        Preferences::useFile(dir.filePath(QStringLiteral("preferences.json")));
        EventTrackService::resetForTests();
        AppProviders::declare<AppThemeViewModel>([] { return new AppThemeViewModel(); });
        windowManager.setBounds(QRectF(0, 0, 1000, 700));
    }
    void TearDown() override
    {
        EventTrackService::resetForTests();
        AppProviders::reset();
    }
    void make()
    {
        settings = std::make_unique<SettingsViewModel>();
        BusinessDelegator::create()->init({&sidebar, settings.get(), &readerData, AppProviders::lookup<AppThemeViewModel>()});
        time.advance(RightSidebarViewModel::kInitialWidthDelayMs);
    }

    QTemporaryDir dir;
    VirtualTimeSource time;
    FakeWindowManager windowManager;
    PageManager pages{windowManager};
    RightSidebarViewModel sidebar;
    FakeReaderData readerData;
    std::unique_ptr<SettingsViewModel> settings;
};

TEST_F(SettingsViewModelTest, TheGuideShowsOnceAfterItsDelayAndNeverAgainOnceClosed)
{
    make();
    settings->showOrHide();
    EXPECT_EQ(sidebar.shownIndex(), 1);
    settings->showGuide();
    // A second tap while the first waits adds no second guide.
    settings->showOrHide();
    settings->showGuide();
    time.advance(SettingsViewModel::kGuideDelayMs - 1);
    EXPECT_FALSE(settings->guideShown());
    time.advance(1);
    EXPECT_TRUE(settings->guideShown());
    EXPECT_DOUBLE_EQ(settings->guideSidebarWidth(), sidebar.sideBarWidth());
    EXPECT_DOUBLE_EQ(settings->guideWindowHeight(), 700);
    settings->showGuide();
    time.advance(1000);
    EXPECT_TRUE(settings->guideShown());

    settings->closeGuide();
    EXPECT_FALSE(settings->guideShown());
    EXPECT_EQ(Preferences::instance().getString(SettingsViewModel::kSettingsGuideKey), "1");
    settings->showGuide();
    time.advance(1000);
    EXPECT_FALSE(settings->guideShown());

    // A later run finds it done.
    settings.reset();
    make();
    settings->showGuide();
    time.advance(1000);
    EXPECT_FALSE(settings->guideShown());
}

TEST_F(SettingsViewModelTest, TheScrollBarTakesTheDarkColourOnlyInTheDarkThemeFromTheStart)
{
    Preferences::instance().setInt(AppThemeViewModel::kAppThemeStyleKey, 2);
    make();
    time.advance(0);
    EXPECT_EQ(settings->scrollBarColor(), 0x66CCD4DBu);
    AppThemeViewModel *theme = AppProviders::lookup<AppThemeViewModel>();
    for (const auto &[style, colour] : QList<std::pair<AppThemeStyle, QRgb>>{
             {AppThemeStyle::light, 0x66BCBCBC}, {AppThemeStyle::dark, 0x66CCD4DB},
             {AppThemeStyle::book, 0x66BCBCBC}, {AppThemeStyle::comfortable, 0x66BCBCBC}}) {
        theme->setAppThemeStyle(style);
        EXPECT_EQ(settings->scrollBarColor(), colour) << int(style);
    }
}

TEST_F(SettingsViewModelTest, APhoneTextShowsItsLastPartWithTheMiddleMasked)
{
    const QList<std::pair<QString, QString>> cases = {
        {"+86 13812345678", "138*****678"}, {"13812345678", "138*****678"}, {"12345", "12345"},
        {"+86 ", ""},                      {"", ""},                       {"1 2 123456789012", "123456789012"},
    };
    for (const auto &[phone, shown] : cases)
        EXPECT_EQ(SettingsViewModel::maskPhone(phone), shown) << phone.toStdString();
}

TEST_F(SettingsViewModelTest, ChoosingAThemeTracksItsNameAndAppliesItAlsoWhenCurrent)
{
    make();
    AppThemeViewModel *theme = AppProviders::lookup<AppThemeViewModel>();
    int told = 0;
    theme->addListener([&told] { ++told; });
    settings->chooseTheme(2, "书名");
    EXPECT_EQ(theme->appThemeStyle(), AppThemeStyle::dark);
    const int afterFirst = told;
    settings->chooseTheme(2, "");
    EXPECT_GT(told, afterFirst);
    settings->chooseTheme(7, "书名");
    EXPECT_EQ(theme->appThemeStyle(), AppThemeStyle::dark);
    EXPECT_EQ(tracked("setting", "set", "set_theme"),
              (QList<EventTracker::Params>{{{"od", "夜间"}, {"oid", "书名"}}, {{"od", "夜间"}, {"oid", ""}}}));
}

TEST_F(SettingsViewModelTest, SignInIsTrackedThenGoesToTheLoginAndFeedbackToItsDialog)
{
    make();
    QObject button;
    settings->login(&button);
    EXPECT_EQ(LoginBusinessService::instance().context(), &button);
    LoginBusinessService::instance().dismissLoginAlert();
    EXPECT_EQ(tracked("setting", "click", "click_sign_in").size(), 1);
    WidgetViewHost host;
    ASSERT_TRUE(host.load());
    GlobalContext::publish(&host.state);
    settings->feedback(nullptr);
    time.advance(FeedbackService::kShowDelayMs);
    EXPECT_TRUE(FeedbackService::instance().isFeedbackOpen());
    EXPECT_TRUE(host.find("feedbackDialog"));
    FeedbackService::reset();
    GlobalContext::publish(nullptr);
}

TEST_F(SettingsViewModelTest, TheOpenBooksNameIsItsCustomNameElseItsName)
{
    make();
    EXPECT_EQ(SettingsDot::readingBookName(settings->delegator()), "");
    auto info = std::make_shared<BookInfoModel>();
    info->name = QStringLiteral("原名.txt");
    readerData.tree = std::make_shared<BookDataModel>(info);
    EXPECT_EQ(SettingsDot::readingBookName(settings->delegator()), "原名.txt");
    info->customName = QStringLiteral("新名");
    EXPECT_EQ(SettingsDot::readingBookName(settings->delegator()), "新名");
}

} // namespace

#include "SettingsViewModelTest.moc"
