/*
 * Drives RemoteCommand through a fake native side on the "remote_command" channel. Events sent
 * from that side must reach registered listeners, and playback states must go out as text
 * arguments. The speech engine, once registered as a listener, must be paused and resumed by those
 * events. Listeners are held in a process-wide registry, so each test removes or outlives what it
 * adds.
 */
#include "SpeechEngineHarness.h"

#include "remote_command/MethodChannelRemoteCommand.h"
#include "remote_command/RemoteCommand.h"
#include "remote_command/RemoteCommandEventListener.h"
#include "remote_command/RemoteCommandPlatform.h"

#include <gtest/gtest.h>

namespace {

using namespace native_channels;
using namespace speech_harness;

// Logs "name:event" for play, pause and stop into a shared list, so one log shows which listener
// heard what and in which order.
class RecordingCommandListener : public RemoteCommandEventListener {
public:
    // The log is borrowed, not owned, and must outlive the listener.
    explicit RecordingCommandListener(QStringList *log, QString name) : _log(log), _name(std::move(name)) {}
    void onRemoteCommandPlay() override { *_log << _name + ":play"; }
    void onRemoteCommandPause() override { *_log << _name + ":pause"; }
    void onRemoteCommandStop() override { *_log << _name + ":stop"; }

private:
    QStringList *_log;
    QString _name;
};

TEST(RemoteCommandTest, CommandsReachEachListenerOnceInOrderAndOthersAreAccepted)
{
    AttachedHost host;
    FakeNativeSide native(host.context(), "remote_command");
    QStringList log;
    RecordingCommandListener first(&log, "first");
    RecordingCommandListener second(&log, "second");
    RemoteCommand::addEventListener(&first);
    RemoteCommand::addEventListener(&second);
    // Adding the same listener again must not make it hear each event twice.
    RemoteCommand::addEventListener(&first); // once only
    {
        // Destroyed at the block's end without being removed; the cases below expect it never to
        // appear in the log.
        RecordingCommandListener gone(&log, "gone");
        RemoteCommand::addEventListener(&gone);
    }

    struct Case {
        const char *event;
        QStringList heard;
    };
    // Only play, pause and stop reach listeners. Other event names, known or not, still get
    // success with null, but no listener hears them.
    const Case cases[] = {
        {"play", {"first:play", "second:play"}},
        {"pause", {"first:pause", "second:pause"}},
        {"stop", {"first:stop", "second:stop"}},
        {"togglePlayPause", {}},
        {"nextTrack", {}},
        {"previousTrack", {}},
        {"changeRepeatMode", {}},
        {"whatever", {}},
    };
    for (const Case &c : cases) {
        log.clear();
        EXPECT_EQ(describe(native.sendEvent(ValueMap{{"event", c.event}})), "success null") << c.event;
        EXPECT_EQ(log, c.heard) << c.event;
    }

    log.clear();
    // A non-text or missing "event" gets a type error. A setPlaybackState call coming from the
    // native side is not implemented.
    EXPECT_EQ(describe(native.sendEvent(ValueMap{{"event", 1}})), "error type_error");
    EXPECT_EQ(describe(native.sendEvent(ValueMap{})), "error type_error");
    EXPECT_EQ(describe(native.send("setPlaybackState", ValueMap{})), "not implemented");
    EXPECT_TRUE(log.isEmpty());

    // After removal, a play event reaches no one.
    RemoteCommand::removeEventListener(&first);
    RemoteCommand::removeEventListener(&second);
    native.sendEvent(ValueMap{{"event", "play"}});
    EXPECT_TRUE(log.isEmpty());
}

TEST(RemoteCommandTest, PlaybackStatesAreSentAsTexts)
{
    AttachedHost host;
    FakeNativeSide native(host.context(), "remote_command");
    // Every call is answered with an error, which setPlaybackState is expected to ignore; only the
    // three sent calls are checked.
    native.answerWith([](const host::MethodCall &) { return host::MethodResponse::error("x", "ignored"); });
    for (RCPlaybackState state : {RCPlaybackState::playing, RCPlaybackState::paused, RCPlaybackState::stopped})
        RemoteCommand::setPlaybackState(state);
    // The test spins until all three calls are recorded before reading them.
    ASSERT_TRUE(test_support::spinUntil([&] { return native.calls().size() == 3; }));
    QStringList sent;
    for (const auto &call : native.calls()) {
        EXPECT_EQ(call.method, "setPlaybackState");
        sent << textArgument(call, "playbackState");
    }
    EXPECT_EQ(sent, (QStringList{"playing", "paused", "stopped"}));
}

TEST(RemoteCommandTest, TheEngineListensOnceAndTheLibraryPausesAndResumesIt)
{
    EngineWorld world;
    TTSService &engine = *world.engine;
    RemoteCommand::addEventListener(&engine);
    // Adding the engine again still leaves exactly one entry for it in the platform's listener
    // list.
    const auto listeners = RemoteCommandPlatform::instance().listeners();
    EXPECT_EQ(std::count(listeners.begin(), listeners.end(), &engine), 1);

    native_channels::finish(engine.updateSpeaker(speaker(QStringLiteral("zh"), TTSPlatformType::system)));
    engine.speak(splitTexts({QStringLiteral("耳机拔掉的时候应该暂停。")}), 0);
    // Speech must be playing before a remote pause has anything to pause.
    ASSERT_TRUE(world.waitForCalls("play", 1));
    world.settle();

    world.remote.sendEvent(ValueMap{{"event", "pause"}});
    EXPECT_EQ(engine.state(), TTSPlayerState::paused);
    EXPECT_EQ(callsOf(world.tts, "pause").size(), 1u);
    world.remote.sendEvent(ValueMap{{"event", "play"}});
    EXPECT_EQ(engine.state(), TTSPlayerState::playing);
    EXPECT_EQ(callsOf(world.tts, "resume").size(), 1u);
    world.settle();
    // Each engine state change is also reported to the native side: playing, then paused, then
    // playing again.
    EXPECT_EQ(world.playbackStates(), (QStringList{"playing", "paused", "playing"}));
}

} // namespace
