#include "ChannelHarness.h"
#include "PulseAudioOutput.h"
#include "TtsEngine.h"

#include "embedding/UiTaskQueue.h"
#include "embedding/Value.h"

#include "OwnSoundServer.h"
#include "TestSupport.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

using channel_harness::entryNumber;
using channel_harness::entryText;
using host::ValueMap;
using tts_plugin::TtsEngine;

namespace {

// The system voice's output on a real sound server: the CTest fixture's, with a null sink, or a
// server of the test's own that goes away and comes back.

bool soundServerReachable()
{
    tts_plugin::PulseAudioOutput probe;
    return probe.start(22050);
}

// A tone of `seconds` at `rate`, loud enough to be heard.
std::vector<std::int16_t> toneOf(double seconds, int rate)
{
    std::vector<std::int16_t> tone(std::size_t(seconds * rate));
    for (std::size_t i = 0; i < tone.size(); ++i)
        tone[i] = std::int16_t(8000 * std::sin(double(i) * 2 * M_PI * 440 / rate));
    return tone;
}

// The real output on the default device: words follow what is heard, so they come over the
// length of the audio, not at once. Runs where a sound server is reachable (the test fixture
// starts one with a null sink).
TEST(TtsSoundServerTest, WordsFollowPlaybackThroughTheDefaultDevice)
{
    ASSERT_TRUE(soundServerReachable()) << "no sound server: the CTest fixture sound_server starts one (PULSE_SERVER)";
    host::UiTaskQueue queue;
    std::vector<ValueMap> events;
    std::vector<qint64> at;
    QElapsedTimer clock;
    TtsEngine engine(
        std::make_unique<tts_plugin::PulseAudioOutput>(),
        [&](std::function<void()> task) { queue.post(std::move(task)); },
        [&](ValueMap event) {
            events.push_back(event);
            at.push_back(clock.elapsed());
        });
    engine.setRate(10);
    clock.start();
    ASSERT_TRUE(engine.play("你好世界"));
    ASSERT_TRUE(test_support::spinUntil([&] { return !engine.speaking(); }, 15000));
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(entryText(events.back(), "eventName"), "onComplete");
    EXPECT_EQ(entryNumber(events.back(), "finished"), 1);
    // About 0.7 s of speech, whose synthesis takes a few milliseconds.
    EXPECT_GT(at.back(), 400) << "completed before the audio could be heard";
    EXPECT_GT(at[events.size() - 2] - at.front(), 250) << "the words came together";

    // Held after its first word, the utterance says nothing more until resumed; stopped, it
    // ends unfinished and stays silent.
    events.clear();
    ASSERT_TRUE(engine.play("你好世界"));
    ASSERT_TRUE(test_support::spinUntil([&] { return !events.empty(); }, 15000));
    ASSERT_TRUE(engine.pause());
    const std::size_t held = events.size();
    test_support::spinUntil([] { return false; }, 300);
    EXPECT_EQ(events.size(), held);
    ASSERT_TRUE(engine.resume());
    ASSERT_TRUE(test_support::spinUntil([&] { return events.size() > held; }, 15000));
    ASSERT_TRUE(engine.stop());
    EXPECT_EQ(entryText(events.back(), "eventName"), "onComplete");
    EXPECT_EQ(entryNumber(events.back(), "finished"), 0);
    const std::size_t stopped = events.size();
    test_support::spinUntil([] { return false; }, 300);
    EXPECT_EQ(events.size(), stopped);
}

// Samples that come only after the sink has found nothing to play are still played: a slow
// synthesis (a busy machine) must not leave the stream waiting forever.
TEST(TtsSoundServerTest, SamplesWrittenAfterTheSinkRanDryAreStillPlayed)
{
    ASSERT_TRUE(soundServerReachable()) << "no sound server: the CTest fixture sound_server starts one (PULSE_SERVER)";
    constexpr int kRate = 22050;
    tts_plugin::PulseAudioOutput output;
    ASSERT_TRUE(output.start(kRate));
    // The sink asks for audio at once and finds the queue empty.
    test_support::spinUntil([] { return false; }, 500);
    const std::vector<std::int16_t> tone = toneOf(0.5, kRate);
    output.write(tone.data(), tone.size());
    EXPECT_TRUE(test_support::spinUntil([&] { return output.playedSamples() >= std::int64_t(tone.size()); }, 10000))
        << "played " << output.playedSamples() << " of " << tone.size() << " samples";
    output.stop();
}

// The sound server goes away while speech plays and comes back only after several attempts to
// reach it have failed (a slow restart): the rest of the audio is played all the same, and the
// next utterance too.
TEST(TtsSoundServerTest, SpeechPlaysOnWhenTheSoundServerComesBackLate)
{
    const QString missing = own_sound_server::missing();
    ASSERT_TRUE(missing.isEmpty()) << missing.toStdString();
    own_sound_server::OwnSoundServer server;
    ASSERT_TRUE(server.start()) << "the test's own sound server did not start";
    const own_sound_server::ScopedEnv pulse("PULSE_SERVER", server.address().toLocal8Bit());
    constexpr int kRate = 22050;
    tts_plugin::PulseAudioOutput output;
    ASSERT_TRUE(output.start(kRate));
    const std::vector<std::int16_t> tone = toneOf(3, kRate);
    output.write(tone.data(), tone.size());
    ASSERT_TRUE(test_support::spinUntil([&] { return output.playedSamples() > kRate / 5; }, 10000))
        << "nothing was played";

    server.stop();
    const std::int64_t playedWhenLost = output.playedSamples();
    ASSERT_TRUE(test_support::spinUntil([&] { return output.failedReconnects() >= 5; }, 30000))
        << "the output did not look for the server again";
    EXPECT_LT(output.playedSamples(), std::int64_t(tone.size())) << "played without a server";
    ASSERT_TRUE(server.start()) << "the test's own sound server did not start again";
    EXPECT_TRUE(test_support::spinUntil([&] { return output.playedSamples() >= std::int64_t(tone.size()); }, 20000))
        << "played " << output.playedSamples() << " of " << tone.size() << " samples, " << playedWhenLost
        << " before the server went";

    ASSERT_TRUE(output.start(kRate)) << "no new stream on the server that came back";
    output.write(tone.data(), std::size_t(kRate / 2));
    EXPECT_TRUE(test_support::spinUntil([&] { return output.playedSamples() >= kRate / 2; }, 10000))
        << "played " << output.playedSamples() << " of " << kRate / 2 << " samples";
    output.stop();
}

// Two seconds of a tone heard on a sound server of the test's own; what the output says of its
// availability is kept.
class TtsOwnServerTest : public testing::Test {
protected:
    static constexpr int kRate = 22050;

    void SetUp() override
    {
        const QString missing = own_sound_server::missing();
        ASSERT_TRUE(missing.isEmpty()) << missing.toStdString();
        ASSERT_TRUE(server.start()) << "the test's own sound server did not start";
        output.setAvailabilityHandler([this](bool available) { changes.push_back(available); });
        ASSERT_TRUE(output.start(kRate));
        output.write(tone.data(), tone.size());
        ASSERT_TRUE(test_support::spinUntil([&] { return output.playedSamples() > kRate / 5; }, 10000))
            << "nothing was played";
    }
    void TearDown() override { output.stop(); }

    own_sound_server::OwnSoundServer server;
    const own_sound_server::ScopedEnv pulse{"PULSE_SERVER", server.address().toLocal8Bit()};
    tts_plugin::PulseAudioOutput output;
    std::vector<bool> changes;
    const std::vector<std::int16_t> tone = toneOf(2, kRate);
};

// The sound server goes away while the output is paused, and comes back before the resume: the
// loss is noticed and told during the pause, so is the return ("sound server back"), and the rest
// of the audio plays once resumed.
TEST_F(TtsOwnServerTest, ASoundServerLostDuringAPauseIsToldAndItsReturnToo)
{
    output.pause();
    const std::int64_t pausedAt = output.playedSamples();

    testing::internal::CaptureStdout();
    server.stop();
    const bool lostTold = test_support::spinUntil([&] { return !changes.empty(); }, 10000);
    ASSERT_TRUE(server.start()) << "the test's own sound server did not start again";
    const bool backTold = test_support::spinUntil([&] { return output.available(); }, 20000);
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(lostTold) << "the loss went unnoticed during the pause\n" << log;
    EXPECT_TRUE(backTold) << "the server's return went unnoticed during the pause\n" << log;
    EXPECT_EQ(changes, (std::vector<bool>{false, true}));
    EXPECT_NE(log.find("TTS-playback stream lost, trying again every second"), std::string::npos) << log;
    EXPECT_NE(log.find("TTS-sound server back, speech goes on at resume"), std::string::npos) << log;
    EXPECT_LE(output.playedSamples(), pausedAt + kRate / 10) << "played on while paused";

    output.resume();
    EXPECT_TRUE(test_support::spinUntil([&] { return output.playedSamples() >= std::int64_t(tone.size()); }, 20000))
        << "played " << output.playedSamples() << " of " << tone.size() << " samples";
}

// The stream fails just before a pause, before a tick saw it: the ticks that watch during the
// pause tell the loss all the same.
TEST_F(TtsOwnServerTest, AStreamLostJustBeforeAPauseIsToldAllTheSame)
{

    testing::internal::CaptureStdout();
    // The only sink taken away, and with it the stream; pactl is waited for without a turn of the
    // event loop, so no tick runs until the loop's thread has seen the stream fail.
    ASSERT_TRUE(server.pactl({"unload-module", "module-null-sink"}));
    QDeadlineTimer deadline(10000);
    while (!output.failedUnseen() && !deadline.hasExpired())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const bool failed = output.failedUnseen();
    output.pause();
    const bool told = test_support::spinUntil([&] { return !changes.empty(); }, 10000);
    const std::string log = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(failed) << "the stream did not fail with its sink";
    EXPECT_TRUE(told) << "the loss went untold\n" << log;
    EXPECT_EQ(changes, std::vector<bool>{false});
}

// Started while there is no sound server (a desktop whose server comes later, or was stopped):
// the output takes the samples and waits. It keeps looking for the server also while paused, says
// when it is back, and plays nothing until resumed; then all of it is played.
TEST(TtsSoundServerTest, AnOutputStartedWithoutASoundServerPlaysOnceTheServerComes)
{
    const QString missing = own_sound_server::missing();
    ASSERT_TRUE(missing.isEmpty()) << missing.toStdString();
    own_sound_server::OwnSoundServer server;
    const own_sound_server::ScopedEnv pulse("PULSE_SERVER", server.address().toLocal8Bit());
    constexpr int kRate = 22050;
    tts_plugin::PulseAudioOutput output;
    std::vector<bool> changes;
    output.setAvailabilityHandler([&](bool available) { changes.push_back(available); });
    ASSERT_TRUE(output.start(kRate)) << "refused for want of a server";
    EXPECT_FALSE(output.available());
    const std::vector<std::int16_t> tone = toneOf(1, kRate);
    output.write(tone.data(), tone.size());
    output.pause();
    // Looked for more than once before the server is there.
    ASSERT_TRUE(test_support::spinUntil([&] { return output.failedReconnects() >= 2; }, 30000))
        << "the output did not look for the server";
    EXPECT_TRUE(changes.empty());

    ASSERT_TRUE(server.start()) << "the test's own sound server did not start";
    ASSERT_TRUE(test_support::spinUntil([&] { return output.available(); }, 20000))
        << "the server that came was not found while paused";
    EXPECT_EQ(changes, std::vector<bool>{true});
    test_support::spinUntil([] { return false; }, 300);
    EXPECT_EQ(output.playedSamples(), 0) << "played while paused";

    output.resume();
    EXPECT_TRUE(test_support::spinUntil([&] { return output.playedSamples() >= std::int64_t(tone.size()); }, 10000))
        << "played " << output.playedSamples() << " of " << tone.size() << " samples";

    // Lost while playing, it says so.
    output.write(tone.data(), tone.size());
    server.stop();
    EXPECT_TRUE(test_support::spinUntil([&] { return !output.available(); }, 10000));
    EXPECT_EQ(changes, (std::vector<bool>{true, false}));
    output.stop();
}

} // namespace
