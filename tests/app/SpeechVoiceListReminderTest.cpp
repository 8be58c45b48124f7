/*
 * Checks that clicking the speech button while the system voice is in use opens the voice list
 * instead of speaking, once two weeks have passed since it was last shown. The fixture sets the
 * clock, gives the fake TTS engine one voice and records every book the voice list is shown for.
 * Each case writes the shown flag and a shown time, clicks, and then checks that either the list
 * was shown with no playback or playback started with no list.
 */
#include "BackendFixture.h"
#include "OneSentenceBook.h"
#include "SpeechEngineHarness.h"

#include "business/home/main/base/model/BookDataModel.h"
#include "business/home/main/modules/reader/viewModel/ReaderDataInterface.h"
#include "business/home/main/modules/speech/viewModel/SpeechViewModel.h"
#include "business/voice/core/VoiceService.h"
#include "business/voice/list/VoiceListService.h"
#include "framework/bind/BusinessDelegator.h"

#include <gtest/gtest.h>

namespace {

using namespace speech_harness;

// With the catalogue's cloud voices on the real devserver, a user of the system voice is pointed
// to the voice list again two weeks after it was last shown.
class SpeechVoiceListReminderTest : public backend::BackendTest {
protected:
    EngineWorld world;
    OneSentenceBook reader;
    // Book names passed to the show handler, in call order; "-" stands for a call without a book.
    QStringList shown;

    void SetUp() override
    {
        // The server checks the request time against its own clock.
        world.time.setNow(QDateTime::currentMSecsSinceEpoch());
        BackendTest::SetUp();
        VoiceService::resetForTests();
        // The fake engine offers a single voice for getAvailableVoices and answers every other
        // method with an empty map.
        world.tts.answerWith([](const MethodCall &call) {
            if (call.method == "getAvailableVoices")
                return host::MethodResponse::success(host::ValueList{ValueMap{{"identifier", "cmn"}, {"language", "cmn"}}});
            return host::MethodResponse::success(ValueMap{});
        });
        VoiceListService::setShowHandler([this](const std::optional<QString> &book) { shown << book.value_or("-"); });
    }
    void TearDown() override
    {
        // The handler captures this fixture, so it is cleared before the fixture is destroyed.
        VoiceListService::setShowHandler({});
        VoiceService::resetForTests();
        BackendTest::TearDown();
    }
};

TEST_F(SpeechVoiceListReminderTest, TheButtonOpensTheVoiceListInsteadOfSpeakingOnceTwoWeeksHavePassed)
{
    struct Case {
        const char *name;
        // The offset is subtracted from the fake clock, e.g. 14.01 days is 1,210,464,000 ms, just
        // past the 1,209,600,000 ms of fourteen days, while 13 days is 1,123,200,000 ms.
        std::optional<double> daysAgo; // none: never recorded
        bool reminded;
    };
    const Case cases[] = {
        {"fifteen days", 15.0, true},
        {"just over fourteen", 14.01, true},
        {"thirteen days", 13.0, false},
        {"never recorded", std::nullopt, true},
    };
    SpeechViewModel speech(world.engine.get());
    BusinessDelegator::create()->init({&speech, &reader});
    speech.onBookInfoUpdate(reader.book->bookInfo);
    // The cases need a chosen speaker, the full list of four speakers, and the system voice as the
    // chosen one.
    ASSERT_TRUE(test_support::spinUntil([&] { return speech.speaker() && speech.speakers().size() == 4; }));
    ASSERT_EQ(speech.speaker()->platformType, TTSPlatformType::system);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);

        Preferences &preferences = Preferences::instance();
        preferences.setString(SpeechViewModel::kBookVoiceListShowedKey, QStringLiteral("1"));
        if (c.daysAgo)
            preferences.setInt(SpeechViewModel::kBookVoiceListShowedTimeKey,
                               world.time.nowMs() - qint64(*c.daysAgo * 86400000.0));
        else
            preferences.remove(SpeechViewModel::kBookVoiceListShowedTimeKey);
        shown.clear();
        // The baseline lets each case count only its own play calls, since earlier cases already
        // played.
        const std::size_t plays = callsOf(world.tts, "play").size();

        speech.onFloatButtonClick();
        world.settle();
        if (c.reminded) {
            EXPECT_EQ(shown, QStringList{QStringLiteral("我的书")});
            // A reminder clears the shown flag.
            EXPECT_FALSE(preferences.contains(SpeechViewModel::kBookVoiceListShowedKey));
            EXPECT_EQ(callsOf(world.tts, "play").size(), plays);
        } else {
            EXPECT_TRUE(shown.isEmpty());
            EXPECT_TRUE(world.waitForCalls("play", plays + 1));
        }
        // Stopping and settling returns the reader to idle so the next click starts fresh.
        speech.stop();
        world.settle();
    }
}

} // namespace
