#include "SpeechSteps.h"

namespace speech_steps {
namespace {

// Taking the output device away pauses speech, whatever window is in front; a device that
// arrives while the app's window is in front resumes it.
TEST_F(SpeechEndToEndTest, AnOutputDeviceTakenAwayPausesSpeechAndOneArrivingResumesIt)
{
    // Headphones of their own beside the server's null sink, which keeps playing the speech.
    auto plugIn = [] {
        return runTool("pactl", {"load-module", "module-null-sink", "sink_name=quorvel_headphones"});
    };
    std::optional<QString> headphones = plugIn();
    ASSERT_TRUE(headphones) << "cannot load a null sink";
    struct Unload {
        std::optional<QString> &module;
        ~Unload()
        {
            if (module)
                runTool("pactl", {"unload-module", module->trimmed()});
        }
    } unload{headphones};

    const QString bookPath = home.addBook(kTitle + ".txt", bookText());
    ASSERT_FALSE(bookPath.isEmpty());
    App host(program(), home.path(), {bookPath});
    ASSERT_NO_FATAL_FAILURE(startSpeakingWithFocus(host));

    const qsizetype unpluggedAt = host.mark();
    ASSERT_TRUE(runTool("pactl", {"unload-module", headphones->trimmed()}));
    headphones.reset();
    ASSERT_NO_FATAL_FAILURE(expectPausedByUnplugging(host, unpluggedAt));
    screenshot("speech_e2e_4_device_gone.png");

    const qsizetype pluggedAt = host.mark();
    headphones = plugIn();
    ASSERT_TRUE(headphones) << "cannot load a null sink";
    ASSERT_TRUE(host.waitForOutput("RMDevice-OnDeviceStateChanged - DEVICE_STATE_ACTIVE", pluggedAt, 10000))
        << host.output().mid(pluggedAt).toStdString();
    ASSERT_TRUE(host.waitForOutput("[TTS]:state changed - TTSPlayerState.playing", pluggedAt, 10000))
        << "a device arriving did not resume speech\n" << host.output().mid(pluggedAt).toStdString();
}

// The sound server restarts while the book is read aloud (an update, a crash), and comes back
// only after the app has looked for it for some seconds: the app finds it again, speech goes
// on, and the devices that come and go afterwards still pause and resume speech.
TEST_F(SpeechEndToEndTest, AfterTheSoundServerRestartsDevicesStillPauseAndResumeSpeech)
{
    const QString missing = own_sound_server::missing();
    ASSERT_TRUE(missing.isEmpty()) << missing.toStdString();
    // A server of the test's own, which the app is started with.
    own_sound_server::OwnSoundServer server;
    ASSERT_TRUE(server.start()) << "the test's own sound server did not start";
    const own_sound_server::ScopedEnv pulse("PULSE_SERVER", server.address().toLocal8Bit());

    const QString bookPath = home.addBook(kTitle + ".txt", bookText());
    ASSERT_FALSE(bookPath.isEmpty());
    App host(program(), home.path(), {bookPath});
    ASSERT_NO_FATAL_FAILURE(startSpeakingWithFocus(host));

    const qsizetype restartedAt = host.mark();
    server.stop();
    ASSERT_TRUE(host.waitForOutput("RMDevice-sound server lost, reconnecting in 250 ms", restartedAt, 10000))
        << host.output().mid(restartedAt).toStdString();
    // Its attempts after 250, 500, 1000 and 2000 ms have failed: it has been away for longer
    // than a single retry of a few seconds would wait.
    ASSERT_TRUE(host.waitForOutput("RMDevice-sound server lost, reconnecting in 4000 ms", restartedAt, 30000))
        << host.output().mid(restartedAt).toStdString();
    const qsizetype goneAt = host.mark();
    ASSERT_TRUE(server.start()) << "the test's own sound server did not start again";
    ASSERT_TRUE(host.waitForOutput("RMDevice-sound server reconnected", restartedAt, 40000))
        << host.output().mid(restartedAt).toStdString();
    // The speech goes on through the server that came back.
    ASSERT_TRUE(host.waitForOutput("[TTS]:complete - ", goneAt, 20000))
        << "speech stopped for good with the sound server\n" << host.output().mid(goneAt).toStdString();
    screenshot("speech_e2e_5_server_restarted.png");

    // Headphones plugged in and pulled out again.
    const std::optional<QString> headphones =
        server.pactl({"load-module", "module-null-sink", "sink_name=quorvel_headphones"});
    ASSERT_TRUE(headphones) << "cannot load a null sink";
    ASSERT_TRUE(host.waitForOutput("RMDevice-OnDeviceStateChanged - DEVICE_STATE_ACTIVE", restartedAt, 10000))
        << host.output().mid(restartedAt).toStdString();
    const qsizetype unpluggedAt = host.mark();
    ASSERT_TRUE(server.pactl({"unload-module", headphones->trimmed()}));
    ASSERT_NO_FATAL_FAILURE(expectPausedByUnplugging(host, unpluggedAt));
    screenshot("speech_e2e_6_paused_after_restart.png");

    const qsizetype pluggedAt = host.mark();
    ASSERT_TRUE(server.pactl({"load-module", "module-null-sink", "sink_name=quorvel_headphones"}));
    ASSERT_TRUE(host.waitForOutput("[TTS]:state changed - TTSPlayerState.playing", pluggedAt, 10000))
        << "a device arriving did not resume speech\n" << host.output().mid(pluggedAt).toStdString();
}

} // namespace
} // namespace speech_steps
