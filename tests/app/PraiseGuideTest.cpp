#include "fakes/FakeWindowManager.h"

#include "base/network/RequestAuthUtil.h"
#include "business/feedback/FeedbackService.h"
#include "business/home/main/modules/praiseGuide/PraiseGuideViewModel.h"
#include "framework/core/PageManager.h"
#include "framework/core/Preferences.h"
#include "framework/core/VirtualTimeSource.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

namespace {

constexpr qint64 kSecond = 1000;
constexpr qint64 kDay = 86400 * kSecond;

// Runs of the app over one preference file: each `start` is a new process's view model over the
// file as the previous run left it, on virtual time.
class PraiseGuideTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        RequestAuthUtil::reset();
        FeedbackService::reset();
        Preferences::useFile(path());
    }
    void TearDown() override
    {
        quit();
        FeedbackService::reset();
    }

    QString path() const { return dir.filePath(QStringLiteral("preferences.json")); }

    // Ends the running process (if any) and starts a new one; the check is due 5 s later.
    PraiseGuideViewModel &start()
    {
        quit();
        Preferences::useFile(path());
        vm = std::make_unique<PraiseGuideViewModel>();
        return *vm;
    }
    void quit()
    {
        if (!vm)
            return;
        vm->dispose();
        vm.reset();
        ASSERT_TRUE(Preferences::instance().flush());
    }
    // Starts, lets the check pass, keeps the focus for `focusS` seconds and speech playing for
    // `speakingS` seconds, then quits.
    void run(qint64 focusS, qint64 speakingS)
    {
        start();
        window.fire(&WindowListener::onWindowBlur); // the period begun at the start adds 0 s
        time.advance(PraiseGuideViewModel::kCheckDelayMs);
        window.fire(&WindowListener::onWindowFocus);
        vm->onSpeakingStateChanged(TTSPlayerState::playing);
        time.advance(std::min(focusS, speakingS) * kSecond);
        if (focusS <= speakingS)
            window.fire(&WindowListener::onWindowBlur);
        else
            vm->onSpeakingStateChanged(TTSPlayerState::paused);
        time.advance(std::abs(focusS - speakingS) * kSecond);
        window.fire(&WindowListener::onWindowBlur);
        vm->onSpeakingStateChanged(TTSPlayerState::stopped);
        quit();
    }
    // Starts and lets the check run.
    void startAndCheck()
    {
        start();
        time.advance(PraiseGuideViewModel::kCheckDelayMs);
    }

    static std::optional<qint64> stored(const QString &key) { return Preferences::instance().getInt(key); }
    qint64 serverSeconds() const { return time.nowMs() / 1000; }

    QTemporaryDir dir;
    FakeWindowManager window;
    PageManager pageManager{window};
    VirtualTimeSource time;
    std::unique_ptr<PraiseGuideViewModel> vm;
};

TEST_F(PraiseGuideTest, TheSumsGrowOverRunsAndOnlyAStrictlyPassedLimitRequestsThePrompt)
{
    struct Case {
        const char *name;
        std::vector<std::pair<qint64, qint64>> runs; // focus and speaking seconds per run
        qint64 focus;
        qint64 speaking;
        bool prompted;
    };
    const std::vector<Case> cases = {
        {"fresh install", {}, 0, 0, false},
        {"focus 7200 over two runs", {{3600, 0}, {3600, 0}}, 7200, 0, false},
        {"focus 7201 over three runs", {{3000, 0}, {3000, 10}, {1201, 0}}, 7201, 10, true},
        {"speaking 3600 exactly", {{1, 3600}}, 1, 3600, false},
        {"speaking 3601 with hardly any focus", {{2, 3000}, {0, 601}}, 2, 3601, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        quit();
        ASSERT_TRUE(QFile::remove(path()) || !QFile::exists(path()));
        for (const auto &[focusS, speakingS] : c.runs)
            run(focusS, speakingS);
        startAndCheck();
        EXPECT_EQ(stored(PraiseGuideViewModel::kTotalFocusTimeKey).value_or(0), c.focus);
        EXPECT_EQ(stored(PraiseGuideViewModel::kTotalSpeakingTimeKey).value_or(0), c.speaking);
        if (c.prompted) {
            EXPECT_EQ(stored(PraiseGuideViewModel::kLastShowTimeKey), serverSeconds());
            // The rest of a run that asked measures nothing.
            time.advance(600 * kSecond);
            window.fire(&WindowListener::onWindowBlur);
            EXPECT_EQ(stored(PraiseGuideViewModel::kTotalFocusTimeKey).value_or(0), c.focus);
        } else {
            EXPECT_FALSE(stored(PraiseGuideViewModel::kLastShowTimeKey).has_value());
        }
        // Asked or not, the user's choice to be asked again is untouched.
        EXPECT_FALSE(Preferences::instance().contains(PraiseGuideViewModel::kShouldShowAlert));
    }
}

TEST_F(PraiseGuideTest, OnlyTheTimeSinceTheLastPlayingCountsAndAStopWithoutPlayingAddsNothing)
{
    PraiseGuideViewModel &guide = start();
    guide.onSpeakingStateChanged(TTSPlayerState::stopped);
    guide.onSpeakingStateChanged(TTSPlayerState::playing);
    time.advance(100 * kSecond);
    guide.onSpeakingStateChanged(TTSPlayerState::playing);
    time.advance(50 * kSecond + 900);
    guide.onSpeakingStateChanged(TTSPlayerState::finished);
    EXPECT_EQ(guide.totalSpeakingTime(), 50); // whole seconds, rounded toward zero
    guide.onSpeakingStateChanged(TTSPlayerState::paused);
    EXPECT_EQ(guide.totalSpeakingTime(), 50);
    EXPECT_EQ(stored(PraiseGuideViewModel::kTotalSpeakingTimeKey), 50);
}

// Speech waits as `loading` while nothing can be heard (the next task loading, no sound output):
// that time is not listening time, however long it lasts.
TEST_F(PraiseGuideTest, TimeWhileSpeechLoadsOrWaitsForASoundOutputIsNotCounted)
{
    PraiseGuideViewModel &guide = start();
    guide.onSpeakingStateChanged(TTSPlayerState::playing);
    time.advance(30 * kSecond);
    guide.onSpeakingStateChanged(TTSPlayerState::loading);
    time.advance(600 * kSecond);
    guide.onSpeakingStateChanged(TTSPlayerState::playing);
    time.advance(10 * kSecond);
    guide.onSpeakingStateChanged(TTSPlayerState::loading);
    time.advance(600 * kSecond);
    guide.onSpeakingStateChanged(TTSPlayerState::stopped);
    EXPECT_EQ(guide.totalSpeakingTime(), 40);
    EXPECT_EQ(stored(PraiseGuideViewModel::kTotalSpeakingTimeKey), 40);
}

// The wall clock stepped while a period runs (NTP after a dual boot's local-time clock, the user):
// a period counts the time that passed, never a year of it, never less than nothing.
TEST_F(PraiseGuideTest, AWallClockStepWhileAPeriodRunsCountsOnlyTheTimeThatPassed)
{
    const struct {
        const char *name;
        qint64 stepMs;
    } steps[] = {{"a day back", -kDay}, {"a year forward", 365 * kDay}};
    for (const auto &step : steps) {
        SCOPED_TRACE(step.name);
        quit();
        ASSERT_TRUE(QFile::remove(path()) || !QFile::exists(path()));
        run(300, 20);
        PraiseGuideViewModel &guide = start();
        window.fire(&WindowListener::onWindowBlur);
        window.fire(&WindowListener::onWindowFocus);
        guide.onSpeakingStateChanged(TTSPlayerState::playing);
        time.advance(4 * kSecond);
        time.stepWallClock(step.stepMs);
        time.advance(6 * kSecond);
        window.fire(&WindowListener::onWindowBlur);
        guide.onSpeakingStateChanged(TTSPlayerState::paused);
        EXPECT_EQ(guide.totalFocusTime(), 310);
        EXPECT_EQ(guide.totalSpeakingTime(), 30);
        quit();
        start();
        EXPECT_EQ(vm->totalFocusTime(), 310);
        EXPECT_EQ(vm->totalSpeakingTime(), 30);
    }
}

TEST_F(PraiseGuideTest, APromptComesBackAfterThirtyDaysWithoutNewMeasurements)
{
    run(7300, 0);
    startAndCheck();
    const qint64 firstShow = serverSeconds();
    ASSERT_EQ(stored(PraiseGuideViewModel::kLastShowTimeKey), firstShow);
    quit();

    time.setNow((firstShow + PraiseGuideViewModel::_kMaxShowAgainIntervalTime - 1) * kSecond - 5000);
    startAndCheck();
    EXPECT_EQ(stored(PraiseGuideViewModel::kLastShowTimeKey), firstShow);
    EXPECT_FALSE(window.hasListener(vm.get()));
    time.advance(100 * kSecond);
    window.fire(&WindowListener::onWindowBlur);
    EXPECT_EQ(stored(PraiseGuideViewModel::kTotalFocusTimeKey), 7300);
    quit();

    time.setNow((firstShow + PraiseGuideViewModel::_kMaxShowAgainIntervalTime) * kSecond);
    startAndCheck();
    EXPECT_EQ(stored(PraiseGuideViewModel::kLastShowTimeKey), serverSeconds());
    EXPECT_EQ(stored(PraiseGuideViewModel::kTotalFocusTimeKey), 7300);
}

TEST_F(PraiseGuideTest, RatingInTheGuideEndsAllLaterMeasuringAndPrompting)
{
    PraiseGuideViewModel &guide = start();
    EXPECT_TRUE(window.hasListener(&guide));
    FeedbackService::instance().score();
    EXPECT_FALSE(guide.shouldShowAlert());
    time.advance(8000 * kSecond);
    window.fire(&WindowListener::onWindowBlur);
    EXPECT_EQ(guide.totalFocusTime(), 0);
    quit();

    Preferences::instance().setInt(PraiseGuideViewModel::kTotalFocusTimeKey, 9000);
    startAndCheck();
    EXPECT_EQ(Preferences::instance().getBool(PraiseGuideViewModel::kShouldShowAlert), false);
    EXPECT_FALSE(window.hasListener(vm.get()));
    EXPECT_FALSE(stored(PraiseGuideViewModel::kLastShowTimeKey).has_value());
    time.advance(100 * kSecond);
    window.fire(&WindowListener::onWindowBlur);
    EXPECT_EQ(stored(PraiseGuideViewModel::kTotalFocusTimeKey), 9000);
}

} // namespace
