/*
 * Tests SleepReminderViewModel, which counts idle minutes on virtual time and, once speech has
 * played through sixty of them, pauses it and shows a sleep tip, in the main window or through a
 * page's ISleepReminderEvent. The first fixture wires it to FakeSpeech, a OneSentenceBook reader
 * and a FakeWakeLock, each recording calls as strings that tests compare whole. Table-driven tests
 * call TearDown and SetUp for each row, so every row starts from a fresh reminder at count 0. The
 * second fixture puts the real SpeechViewModel over a speech engine harness, to check that a
 * reminder during loading keeps audio from playing.
 */
#include "NativeChannelHarness.h"
#include "OneSentenceBook.h"
#include "Screenshots.h"
#include "SpeechEngineHarness.h"
#include "WidgetViewHost.h"
#include "fakes/FakeWindowManager.h"

#include "base/network/RequestAuthUtil.h"
#include "base/track/EventTrackService.h"
#include "base/user/UserInfoService.h"
#include "base/widget/DialogHandle.h"
#include "business/home/main/modules/sleep/DisplayWakeLock.h"
#include "business/home/main/modules/sleep/ISleepReminderEvent.h"
#include "business/home/main/modules/sleep/SleepReminderViewModel.h"
#include "business/home/main/modules/speech/viewModel/SpeechViewModel.h"
#include "business/home/main/modules/speech/viewModel/SpeechViewModelInterface.h"
#include "business/voice/core/VoiceService.h"
#include "framework/bind/BusinessDelegator.h"
#include "framework/core/BasePage.h"
#include "framework/core/GlobalContext.h"
#include "framework/core/PageManager.h"
#include "framework/widget/PageContainer.h"
#include "framework/widget/PageContainerState.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace {

// Milliseconds, the unit of VirtualTimeSource.
constexpr qint64 kMinute = 60 * 1000;
constexpr qint64 kSecond = 1000;

// The speech controller as the reminder meets it: a state, and the calls it gets.
class FakeSpeech : public BaseChangeNotifier, public SpeechViewModelInterface {
public:
    // Starts as playing, so a reminder at minute 60 pauses speech unless a test sets another
    // state.
    TTSPlayerState current = TTSPlayerState::playing;
    // Call names in the order received; most tests compare the whole list, e.g. only {"pause"}.
    QStringList calls;

    TTSPlayerState state() const override { return current; }
    void speech(const SentenceDataModel *) override { calls << "speech"; }
    void speechOrPause() override { calls << "speechOrPause"; }
    void pause() override { calls << "pause"; }
    void stop() override { calls << "stop"; }
    void setRate(double) override {}
};

// A page with a compact reminder of its own, as the mini window has.
class CompactTip : public BaseChangeNotifier, public ISleepReminderEvent {
public:
    // The callback the reminder passes in; calling it answers the tip as the mini window would.
    std::function<void()> close;
    int shown = 0;
    void showSleepTip(std::function<void()> callback) override
    {
        ++shown;
        close = std::move(callback);
    }
};

// Records whether the reminder asks to keep the display on or to let it go.
class FakeWakeLock : public DisplayWakeLock {
public:
    QStringList calls;
    void keepOn() override { calls << "keepOn"; }
    void release() override { calls << "release"; }
};

// The reminder over virtual time, a window with the main and the mini window page, the
// system channel's native end and a page context for its dialog.
class SleepReminderTest : public testing::Test {
public:
    VirtualTimeSource time;
    WidgetViewHost view;
    FakeWindowManager window;
    // Declared after `window`, which it is built over, so the order of these members matters.
    PageManager pages{window};
    native_channels::AttachedHost host;
    // The native side of the system_plugin channel, used to send the suspend notice.
    native_channels::FakeNativeSide system{host.context(), "system_plugin"};
    FakeSpeech speech;
    OneSentenceBook reader;
    CompactTip miniPage;
    // Shared, so the test keeps reading the calls of the lock the reminder holds.
    std::shared_ptr<FakeWakeLock> wakeLock = std::make_shared<FakeWakeLock>();
    std::unique_ptr<SleepReminderViewModel> reminder;

    // Also between the rows of a table: every row starts afresh.
    void SetUp() override
    {
        // Fixture members outlive the rows of a table, so their recorded calls, state and book are
        // put back here.
        speech.calls.clear();
        speech.current = TTSPlayerState::playing;
        reader.book = OneSentenceBook().book;
        wakeLock->calls.clear();
        RouteTable routes;
        routes.add(PageManager::kHomeMain, [] { return new BasePage(); });
        routes.add(QStringLiteral("/home/float"), [] { return new BasePage(); });
        auto prepared = pages.prepare(routes);
        // The page container is marked mounted so pages can be shown before the view loads.
        pages.pageContainer()->state()->setMounted(true);
        time.advance(30);
        ASSERT_TRUE(view.load());
        // Publishes this view's state globally; the reminder's dialog is then found in this view.
        GlobalContext::publish(&view.state);
        // Dots from earlier rows are cleared so sleepDots() counts only this row's.
        EventTrackService::instance().dotList.clear();
        // Each row gets a new reminder, whose idle count starts at 0.
        reminder = std::make_unique<SleepReminderViewModel>(wakeLock);
        BusinessDelegator::create()->init({&speech, &reader, reminder.get()});
    }
    void TearDown() override
    {
        // Disposed before being freed, then the global context is withdrawn and queued view work
        // flushed.
        if (reminder)
            reminder->dispose();
        reminder.reset();
        GlobalContext::publish(nullptr);
        WidgetViewHost::flush();
    }

    void minutes(qint64 count) { time.advance(count * kMinute); }
    QQuickItem *dialog() const { return view.find("sleepTipDialog"); }
    // The system's will-sleep notice, which reminds at once whatever the count.
    void suspend() { system.sendEvent(host::ValueMap{{"eventName", "willSleepNotification"}}); }
    // An ASSERT here returns only from this helper; the calling test goes on after a missing
    // button.
    void clickInDialog(const char *name)
    {
        QQuickItem *button = view.find(name, dialog());
        ASSERT_NE(button, nullptr) << name;
        view.click(view.centreOf(button));
        WidgetViewHost::flush();
    }
    // Only app expose_sleep dots, one per reminder shown, with their params.
    QList<EventTracker::Params> sleepDots() const
    {
        QList<EventTracker::Params> found;
        for (const DotModel &dot : EventTrackService::instance().dotList) {
            if (dot.tid == "app" && dot.ec == "expose" && dot.ea == "expose_sleep")
                found.append(dot.params.value_or(EventTracker::Params{}));
        }
        return found;
    }
};

// Each row does something on the way, then time moves minute by minute until speech gets a call or
// three hours pass.
TEST_F(SleepReminderTest, SixtyIdleMinutesOfSpeechPauseItAndFocusKeysAndPointerPostponeThem)
{
    using Step = std::function<void(SleepReminderTest &)>;
    struct Case {
        const char *name;
        Step activity;               // what the user does on the way
        std::optional<qint64> remindedAtMinute; // none: not within three hours
    };
    // Wraps a step so it runs after `ms` of virtual time.
    const auto at = [](qint64 ms, Step step) {
        return [ms, step](SleepReminderTest &t) {
            t.time.advance(ms);
            step(t);
        };
    };
    // The count ticks on whole minutes from the start, so after a reset at 59:30 the ticks at
    // minutes 60 through 119 make sixty, and the reminder comes at 119; a reset at exactly 30:00
    // gives 90.
    const Case cases[] = {
        {"nobody there", [](SleepReminderTest &) {}, 60},
        {"the window gains focus at minute 30", at(30 * kMinute, [](SleepReminderTest &t) {
             t.window.fire(&WindowListener::onWindowFocus); }), 90},
        {"a key at minute 59", at(59 * kMinute + 30 * kSecond, [](SleepReminderTest &t) {
             t.reminder->virtualKeyDown({"32"}); }), 119},
        // The pointer moves every 5 s for almost an hour: the count goes to 0 only 10 s after
        // the last move (59:40), so minute 60 is the first idle one again.
        {"the pointer moves until 59:30", [](SleepReminderTest &t) {
             for (qint64 ms = 5 * kSecond; ms <= 59 * kMinute + 30 * kSecond; ms += 5 * kSecond) {
                 t.time.advance(5 * kSecond);
                 t.reminder->mouseMove();
             }
             EXPECT_EQ(t.reminder->idleMinutes(), 59) << "reset before the moves ended";
             t.time.advance(10 * kSecond);
             EXPECT_EQ(t.reminder->idleMinutes(), 0);
         }, 119},
        {"buttons and the wheel are no activity", [](SleepReminderTest &t) {
             t.time.advance(30 * kMinute);
             t.reminder->leftMouseDown();
             t.reminder->leftMouseUp();
             t.reminder->mouseWheelMove();
         }, 60},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // TearDown then SetUp give each row a fresh reminder on the same fixture.
        TearDown();
        SetUp();
        const qint64 start = time.nowMs();
        c.activity(*this);
        // Minute by minute, until the reminder shows.
        std::optional<qint64> remindedAt;
        // Moves to the next whole minute from `start`; e.g. 59.5 minutes in, next is 60 minutes
        // and time advances 30 s.
        while (!remindedAt && time.nowMs() - start < 180 * kMinute) {
            const qint64 next = ((time.nowMs() - start) / kMinute + 1) * kMinute;
            time.advance(start + next - time.nowMs());
            // Any speech call counts as the reminder, which the checks below confirm was only a
            // pause.
            if (!speech.calls.isEmpty())
                remindedAt = next / kMinute;
        }
        EXPECT_EQ(remindedAt, c.remindedAtMinute);
        if (!c.remindedAtMinute)
            continue;
        EXPECT_EQ(speech.calls, QStringList{"pause"});
        EXPECT_TRUE(reminder->isShowingTip());
        ASSERT_NE(dialog(), nullptr) << "no reminder dialog in the main window";
        EXPECT_EQ(view.find<QQuickItem>("sleepTipText", dialog())->property("text").toString(),
                  "听累了？休息一下吧~");
        // The dialog's image must have loaded, so the screenshot shows it.
        view.expectImagesLoaded(dialog(), {"sleep_tip.png"});
        EXPECT_EQ(sleepDots().size(), 1);
        screenshots::save(view.window, QStringLiteral("sleep_reminder_dialog.png"));
        // The count runs on; past 60 nothing more happens.
        minutes(120);
        EXPECT_EQ(speech.calls, QStringList{"pause"});
    }
}

// Speech not playing when the count reaches 60 is left alone, and speech later playing does not
// start a reminder until activity resets the count and sixty more idle minutes pass.
TEST_F(SleepReminderTest, SpeechThatIsNotOnAtTheSixtiethMinuteIsLeftAloneUntilANewIdleHour)
{
    for (TTSPlayerState state : {TTSPlayerState::paused, TTSPlayerState::stopped, TTSPlayerState::finished}) {
        SCOPED_TRACE(ttsPlayerStateText(state).toStdString());
        TearDown();
        SetUp();
        speech.current = state;
        minutes(60);
        // Speech started by a device event, which is no user activity.
        speech.current = TTSPlayerState::playing;
        minutes(100);
        EXPECT_TRUE(speech.calls.isEmpty());
        EXPECT_EQ(dialog(), nullptr);
        // A key resets the count, so the 60th minute after it pauses speech.
        reminder->virtualKeyDown({"32"});
        minutes(59);
        EXPECT_TRUE(speech.calls.isEmpty());
        minutes(1);
        EXPECT_EQ(speech.calls, QStringList{"pause"});
    }
}

// Each dialog button closes the dialog and resets the count; only "sleepTipContinue" adds
// speechOrPause after the pause.
TEST_F(SleepReminderTest, AnAnswerResetsTheCountAndOnlyGoingOnResumesSpeech)
{
    struct Case {
        const char *button;
        QStringList speechCalls;
    } cases[] = {
        {"sleepTipContinue", {"pause", "speechOrPause"}},
        {"sleepTipRest", {"pause"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.button);
        TearDown();
        SetUp();
        minutes(60);
        ASSERT_NE(dialog(), nullptr);
        // Speech is paused, as the reminder left it, before the answer is given.
        speech.current = TTSPlayerState::paused;
        testing::internal::CaptureStdout();
        clickInDialog(c.button);
        const std::string log = testing::internal::GetCapturedStdout();
        EXPECT_EQ(speech.calls, c.speechCalls);
        EXPECT_EQ(dialog(), nullptr) << "the dialog stayed open";
        EXPECT_FALSE(reminder->isShowingTip());
        EXPECT_EQ(reminder->idleMinutes(), 0);
        // The reset by a dialog button is logged with this text.
        EXPECT_NE(log.find("时间重置了-点击弹窗按钮"), std::string::npos) << log;
        // A new idle hour brings a new reminder.
        speech.current = TTSPlayerState::playing;
        minutes(60);
        EXPECT_EQ(speech.calls.count("pause"), 2);
    }
}

TEST_F(SleepReminderTest, TheSuspendNoticeRemindsAtOnceOnlyOnceAndNotAfterDispose)
{
    // The notice reminds with the count at 0; a second notice and sixty more minutes add nothing
    // while the tip is open.
    suspend();
    EXPECT_EQ(speech.calls, QStringList{"pause"}) << "a suspend notice with the count at 0";
    ASSERT_NE(dialog(), nullptr);
    suspend();
    minutes(60);
    EXPECT_EQ(speech.calls, QStringList{"pause"}) << "a second reminder while one is open";

    // Speech resumed elsewhere (a shortcut) closes the reminder, and only the reminder.
    QQuickItem *other = WidgetLoader::create(view.state.overlayLayer(), QStringLiteral("AlertDialog.qml"), {});
    ASSERT_NE(other, nullptr);
    const int idle = reminder->idleMinutes();
    // Speech playing again closes the open tip but leaves the idle count as it was.
    reminder->onSpeakingStateChanged(TTSPlayerState::playing);
    WidgetViewHost::flush();
    EXPECT_EQ(dialog(), nullptr);
    EXPECT_NE(view.find("alertDialog"), nullptr) << "another dialog was closed in its place";
    EXPECT_FALSE(reminder->isShowingTip());
    EXPECT_EQ(reminder->idleMinutes(), idle) << "the count is not reset by speech";
    delete other;

    // After dispose the reminder ignores the notice, so speech gets no second pause.
    reminder->dispose();
    suspend();
    EXPECT_EQ(speech.calls, QStringList{"pause"}) << "a disposed reminder still heard the suspend notice";
}

TEST_F(SleepReminderTest, WithTheMiniWindowShownThePageShowsItsOwnReminderWhoseCloseNeverResumes)
{
    // The mini page is registered as an ISleepReminderEvent, and switching to /home/float makes it
    // shown.
    BusinessDelegator::create()->init({&speech, &reader, &miniPage, reminder.get()});
    PageManager::switchPage(QStringLiteral("/home/float"));
    // The reminder goes to the mini page's own tip instead of a main-window dialog.
    minutes(60);
    EXPECT_EQ(speech.calls, QStringList{"pause"});
    EXPECT_EQ(miniPage.shown, 1);
    EXPECT_EQ(dialog(), nullptr);
    ASSERT_TRUE(miniPage.close);
    // Playback starting while the mini window is shown leaves its reminder alone.
    reminder->onSpeakingStateChanged(TTSPlayerState::playing);
    EXPECT_TRUE(reminder->isShowingTip());

    testing::internal::CaptureStdout();
    // Closing the mini tip resets the count like a dialog button but never resumes speech.
    miniPage.close();
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(reminder->isShowingTip());
    EXPECT_EQ(reminder->idleMinutes(), 0);
    EXPECT_EQ(speech.calls, QStringList{"pause"});
    EXPECT_NE(log.find("时间重置了-点击弹窗按钮"), std::string::npos);
}

// The oid is the book's customName, 我的书; with customName reset it is book.txt; with no book being
// read it is empty.
TEST_F(SleepReminderTest, TheTrackedBookIsTheOneBeingReadOrNone)
{
    suspend();
    ASSERT_EQ(sleepDots().size(), 1);
    EXPECT_EQ(sleepDots().first(), (EventTracker::Params{{"oid", "我的书"}}));

    TearDown();
    SetUp();
    reader.book->bookInfo->customName.reset();
    suspend();
    ASSERT_EQ(sleepDots().size(), 1);
    EXPECT_EQ(sleepDots().first(), (EventTracker::Params{{"oid", "book.txt"}}));

    TearDown();
    SetUp();
    reader.book.reset();
    suspend();
    ASSERT_EQ(sleepDots().size(), 1);
    EXPECT_EQ(sleepDots().first(), (EventTracker::Params{{"oid", ""}}));
}

// Loading and playing keep the display on; paused, stopped and finished release it; each state
// change makes exactly one call.
TEST_F(SleepReminderTest, TheDisplayIsKeptOnWhileSpeechPlaysOrLoadsAndReleasedOtherwise)
{
    const struct {
        TTSPlayerState state;
        const char *call;
    } rows[] = {
        {TTSPlayerState::loading, "keepOn"}, {TTSPlayerState::playing, "keepOn"},
        {TTSPlayerState::paused, "release"}, {TTSPlayerState::playing, "keepOn"},
        {TTSPlayerState::stopped, "release"}, {TTSPlayerState::finished, "release"},
    };
    for (const auto &row : rows) {
        wakeLock->calls.clear();
        reminder->onSpeakingStateChanged(row.state);
        EXPECT_EQ(wakeLock->calls, QStringList{row.call}) << ttsPlayerStateText(row.state).toStdString();
    }
    wakeLock->calls.clear();
    // Dispose releases the lock even though playing came last.
    reminder->dispose();
    EXPECT_EQ(wakeLock->calls, QStringList{"release"});
}

// The real speech controller over the engine: a reminder that comes while the first sentence is
// still loading holds it, so nothing plays under the reminder, and "继续听" lets it play.
class SleepReminderSpeechTest : public testing::Test {
protected:
    speech_harness::EngineWorld world;
    WidgetViewHost view;
    FakeWindowManager window;
    PageManager pages{window};
    native_channels::FakeNativeSide system{world.host.context(), "system_plugin"};
    OneSentenceBook reader;
    std::unique_ptr<SpeechViewModel> speech;
    std::unique_ptr<SleepReminderViewModel> reminder;

    void SetUp() override
    {
        // Resets these services so earlier tests leave no user or voice state.
        UserInfoService::resetForTests();
        VoiceService::resetForTests();
        RequestAuthUtil::instance().apiBaseUrl = QStringLiteral("http://127.0.0.1:9/");
        // The TTS channel offers one voice, cmn, for getAvailableVoices and answers every other
        // call with an empty success.
        world.tts.answerWith([](const host::MethodCall &call) {
            if (call.method == "getAvailableVoices")
                return host::MethodResponse::success(
                    host::ValueList{host::ValueMap{{"identifier", "cmn"}, {"language", "cmn"}}});
            return host::MethodResponse::success(host::ValueMap{});
        });
        RouteTable routes;
        routes.add(PageManager::kHomeMain, [] { return new BasePage(); });
        auto prepared = pages.prepare(routes);
        pages.pageContainer()->state()->setMounted(true);
        world.time.advance(30);
        ASSERT_TRUE(view.load());
        GlobalContext::publish(&view.state);
        speech = std::make_unique<SpeechViewModel>(world.engine.get());
        reminder = std::make_unique<SleepReminderViewModel>(std::make_shared<FakeWakeLock>());
        BusinessDelegator::create()->init({speech.get(), &reader, reminder.get()});
        // The speaker is set up asynchronously, so the test waits for it before settling the
        // engine and giving it the book.
        ASSERT_TRUE(test_support::spinUntil([&] { return speech->speaker() != nullptr; }));
        world.settle();
        speech->onBookInfoUpdate(reader.book->bookInfo);
    }
    void TearDown() override
    {
        // The reminder goes before the speech controller it pauses.
        reminder->dispose();
        reminder.reset();
        speech.reset();
        GlobalContext::publish(nullptr);
        WidgetViewHost::flush();
        VoiceService::resetForTests();
        UserInfoService::resetForTests();
    }
};

TEST_F(SleepReminderSpeechTest, AReminderWhileLoadingHoldsSpeechUntilTheUserGoesOn)
{
    // Speech begins loading the first sentence; the suspend notice comes before any play.
    speech->speech();
    ASSERT_EQ(speech->state(), TTSPlayerState::loading);
    system.sendEvent(host::ValueMap{{"eventName", "willSleepNotification"}});
    world.settle();
    EXPECT_EQ(speech->state(), TTSPlayerState::paused);
    // No play call reached the TTS channel while the reminder was open.
    EXPECT_TRUE(speech_harness::callsOf(world.tts, "play").empty()) << "speech played under the reminder";
    ASSERT_NE(view.find("sleepTipDialog"), nullptr) << "the reminder closed itself";

    QQuickItem *button = view.find("sleepTipContinue");
    ASSERT_NE(button, nullptr);
    view.click(view.centreOf(button));
    WidgetViewHost::flush();
    // "sleepTipContinue" resumes speech, and the first sentence, 第一句, is what plays.
    ASSERT_TRUE(world.waitForCalls("play", 1)) << "继续听 did not let speech play";
    EXPECT_TRUE(world.playedTexts().first().contains("第一句")) << world.playedTexts().join("|").toStdString();
    EXPECT_EQ(view.find("sleepTipDialog"), nullptr);
}

} // namespace
