/*
 * Tests the speech engine TTSService against an EngineWorld harness that stands in for the
 * synthesiser channel (`tts`), the cloud loader, URL audio players, virtual time and remote
 * commands. A test sets a speaker with updateSpeaker and drives that coroutine to its end before
 * calling speak, then injects synthesiser events (word, complete, output, error) or advances time.
 * It then checks the log of callbacks, the method calls sent to the synthesiser and the engine's
 * state. Fixture tests share one world per test, while the table-driven tests build a fresh
 * EngineWorld for each case so that calls, logs and players never carry over between cases.
 */
#include "SpeechEngineHarness.h"

#include "base/tts/TTSTask.h"
#include "base/tts/player/TTSDefaultPlayer.h"
#include "business/home/main/base/model/SentenceDataModel.h"
#include "remote_command/RemoteCommandPlatform.h"
#include "remote_command/MethodChannelRemoteCommand.h"

#include <gtest/gtest.h>

namespace {

using namespace speech_harness;

// 27, 27 and 67 code units: the first two make one task, the third one of its own.
const QString s0 = QStringLiteral("第一句话讲的是一个很长很长的故事开头而且还没有讲完呢。");
const QString s1 = QStringLiteral("第二句话接着讲下去，一直讲到天亮也不停下来休息一下啊。");
// Where s1 begins in the task of s0 and s1: after the space that separates the two sentences.
const int s1Start = 27 + 1;
const QString s2 = QStringLiteral("第三句话比前两句都长一些，因为它要把整个故事的结尾都交代清楚，所以会多说一点点内容才行呢，而且这一句还要再长一点才能单独成为一个任务。");

// Fixture giving each test its own world; the engine reference is bound into it when the fixture
// is built.
class TTSServiceTest : public ::testing::Test {
protected:
    // Declared before `engine` so that it exists when `engine` is bound to `*world.engine`;
    // members are initialised in declaration order.
    EngineWorld world;
    TTSService &engine = *world.engine;

    // Makes a system-synthesiser speaker the current one and waits for updateSpeaker to finish, so
    // a later speak already uses this voice and rate.
    void useSystemVoice(double rate = 1.0)
    {
        finishTask(engine.updateSpeaker(speaker(QStringLiteral("zh"), TTSPlatformType::system, rate)));
    }
    // Same as useSystemVoice but with a cloud speaker, which makes the engine load audio through
    // `world.cloud` and play it with URL players rather than the synthesiser.
    void useCloudVoice(double rate = 1.0)
    {
        finishTask(engine.updateSpeaker(speaker(QStringLiteral("aiqi"), TTSPlatformType::aliYun, rate)));
    }
    // Runs the coroutine to completion before returning; the task is moved in, so the caller's
    // handle is left empty.
    static void finishTask(QCoro::Task<void> task) { native_channels::finish(std::move(task)); }

    // Starts the chapter s0 s1 s2 with a system voice and waits until the first task plays.
    void startSystemChapter()
    {
        // The speaker must be set before speak, because the first task's setVoice and setRate come
        // from it.
        useSystemVoice();
        engine.speak(splitTexts({s0, s1, s2}), 0);
        // The first `play` call means the first task got through loading; settle then lets the
        // callbacks queued behind it run.
        ASSERT_TRUE(world.waitForCalls("play", 1));
        world.settle();
    }
};

// Walks one chapter from start to end and checks the order of every callback the owner receives.
TEST_F(TTSServiceTest, AChapterIsSpokenTaskByTaskWithTheCallbacksInOrder)
{
    startSystemChapter();
    // s0 and s1 (27 code units each) plus one joining space make the 55-unit first task; s2 gets a
    // task of its own.
    const QString first = s0 + QStringLiteral(" ") + s1; // s2 does not fit beside them
    EXPECT_EQ(world.playedTexts(), QStringList{first});
    ASSERT_EQ(callsOf(world.tts, "setVoice").size(), 1u);
    EXPECT_EQ(textArgument(callsOf(world.tts, "setVoice")[0], "identifier"), QStringLiteral("zh"));
    // Rate 1.0 maps to synthesiser value 0, as the rate table test below also fixes.
    EXPECT_EQ(doubleArgument(callsOf(world.tts, "setRate").back(), "rate"), 0.0);
    EXPECT_EQ(engine.state(), TTSPlayerState::playing);

    // Audible output begins: the following task is prepared (its voice selected) at once.
    world.word(0, 2, first);
    // A second setVoice appears only once the first word of the first task is heard, because the
    // next task is prepared at that moment rather than at speak.
    ASSERT_TRUE(world.waitForCalls("setVoice", 2));
    // Preparation runs asynchronously, so the test polls until the next task reports the ready
    // state.
    ASSERT_TRUE(test_support::spinUntil([&] {
        return engine.nextTask() && engine.nextTask()->state == TTSTaskState::ready;
    }));
    EXPECT_EQ(engine.nextTask()->speakText(), s2);

    // The first word of the second sentence moves the mark to it.
    world.word(s1Start, 2, first);
    // Completing the first utterance moves to the prepared task, which shows up as a second `play`
    // call.
    world.complete();
    ASSERT_TRUE(world.waitForCalls("play", 2));
    world.settle();
    EXPECT_EQ(world.playedTexts(), (QStringList{first, s2}));
    world.word(0, 2, s2);
    world.complete();
    world.settle();

    // Each `text:` entry announces the sentence being spoken. s0 is announced once when the task
    // is set up and once when it starts playing, and s1 only when a word reaches it. `completed`
    // follows the end of the last task.
    EXPECT_EQ(world.log, (QStringList{
                             "text:" + s0, "state:loading", "state:playing", "text:" + s0, // first task
                             "text:" + s1,                                              // word of s1
                             "state:finished", "text:" + s2, "state:loading", "state:playing",
                             "text:" + s2, "state:finished", "completed"}));
    // Loading and finished between the tasks are not mirrored; each start of playing is.
    EXPECT_EQ(world.playbackStates(), (QStringList{"playing", "playing"}));
    // After s2 becomes current there is no further task, so no third voice selection is made.
    EXPECT_EQ(callsOf(world.tts, "setVoice").size(), 2u) << "nothing after the last task";
}

// Checks that a fractional player progress is mapped onto the index of the piece being spoken.
TEST_F(TTSServiceTest, ProgressMapsToThePieceThatHoldsThePosition)
{
    useSystemVoice();
    // Three pieces form one task, joined by single spaces, 14 code units in all.
    const QStringList pieces = {QStringLiteral("你好。"), QStringLiteral("我们走吧"), QStringLiteral("天气很好啊")};
    engine.speak(splitTexts(pieces), 0);
    ASSERT_TRUE(world.waitForCalls("play", 1));
    world.settle();
    struct Case {
        double progress;
        int piece;
    };
    // Spoken as "你好。 我们走吧 天气很好啊": lengths 3 + 1, 4 + 1 and 5 of 14, so a piece begins at 4
    // and at 9 and a separator belongs to the piece before it; audio positions fall between
    // characters.
    const Case cases[] = {{0.0, 0},     {2.0 / 14, 0}, {3.0 / 14, 0}, {3.5 / 14, 0}, {4.0 / 14, 1},
                          {8.0 / 14, 1}, {8.9 / 14, 1}, {9.0 / 14, 2}, {13.0 / 14, 2}, {1.0, 2},
                          {0.0, 0},     {1.2, 2}};
    // Each progress value is scaled by 14 and compared with the piece starts 4 and 9. For example
    // 3.5/14 gives 3.5, which is below 4, so piece 0, and 8.9/14 gives 8.9, which is below 9, so
    // piece 1. 1.2 lies past the end and still gives the last piece, and 0.0 after 1.0 shows that
    // the index can move backwards.
    for (const Case &c : cases) {
        engine.onPlayerProgress(c.progress);
        EXPECT_EQ(engine.currentTask()->speakingIndex, c.piece) << c.progress;
    }
    // Word positions from the synthesiser land on the same pieces.
    EXPECT_EQ(world.playedTexts(), QStringList{pieces.join(QLatin1Char(' '))});
    // Word locations 0, 4 and 9 are the starts of the three pieces in the spoken text.
    for (int loc : {0, 4, 9}) {
        world.log.clear();
        world.word(loc, 1, pieces.join(QLatin1Char(' ')));
        // Location 0 is not checked, because the first piece is already current and nothing new is
        // expected to be announced.
        if (loc != 0) {
            EXPECT_EQ(world.log, QStringList{"text:" + pieces[loc == 4 ? 1 : 2]});
        }
    }
}

// Texts with nothing speakable never reach the synthesiser, and their end is reported only as
// `completed`.
TEST_F(TTSServiceTest, UnspeakableTextsAreSkippedAndTheirEndReportedWithoutAStateChange)
{
    useSystemVoice();
    // Digits and punctuation alone, also the six marks between Z and a.
    engine.speak(splitTexts({QStringLiteral("123。"), QStringLiteral("……"), QStringLiteral("[_]^`\\")}), 0);
    // Every text is rejected, so the run ends at once: no state change is logged and not even
    // setVoice is sent.
    world.settle();
    EXPECT_EQ(world.log, QStringList{"completed"});
    EXPECT_EQ(engine.state(), TTSPlayerState::stopped);
    EXPECT_TRUE(world.tts.calls().empty());

    // A punctuation-only task is passed over: the next attempt starts at the next text.
    world.log.clear();
    // 120 copies of one CJK character, more than one task takes.
    const QString longText = QString(120, QChar(0x4E00));
    engine.speak(splitTexts({QStringLiteral("——"), longText}), 0);
    ASSERT_TRUE(world.waitForCalls("play", 1));
    // The leading dash-only text is skipped and the next task holds only the first 100 of the 120
    // characters.
    EXPECT_EQ(world.playedTexts(), QStringList{longText.left(100)});

    // Ten rejected attempts in a row count as the end, though speakable text follows.
    engine.stop();
    world.log.clear();
    // Ten digit-only texts are rejected one after another. The run is reported complete at the
    // tenth, so the speakable eleventh text is never tried.
    QStringList texts(10, QStringLiteral("0123456789"));
    texts << QString(100, QChar(0x4E00));
    engine.speak(splitTexts(texts), 0);
    world.settle();
    EXPECT_EQ(world.log, QStringList{"completed"});
}

// A run cut off while loading must leave no played text and no late callback.
TEST_F(TTSServiceTest, StopOrANewSpeakWhileLoadingLeavesNothingOfTheOldRun)
{
    useSystemVoice();
    engine.speak(splitTexts({s0}), 0);
    // speak switches to loading synchronously, before any synthesiser answer.
    EXPECT_EQ(engine.state(), TTSPlayerState::loading);
    engine.stop();
    world.settle();
    EXPECT_TRUE(world.playedTexts().isEmpty());
    // The stop right after the loading state is mirrored once, as `stopped`.
    EXPECT_EQ(world.log, (QStringList{"text:" + s0, "state:loading", "state:stopped"}));
    EXPECT_EQ(world.playbackStates(), QStringList{"stopped"});

    // Stopped twice: nothing more is heard.
    engine.stop();
    world.settle();
    // A second stop logs no second stopped playback state.
    EXPECT_EQ(world.playbackStates(), QStringList{"stopped"});

    // A failing load of a dropped run is not reported either.
    world.tts.answerWith([](const MethodCall &call) {
        if (call.method == "setVoice")
            return host::MethodResponse::error("refused", "no such voice");
        return host::MethodResponse::success(host::ValueMap{});
    });
    world.log.clear();
    // This run's load fails after stop has already dropped it, and the failure must not be
    // reported.
    engine.speak(splitTexts({s0}), 0);
    engine.stop();
    // The responder is put back to plain success before the next run, so s1 can load and play.
    world.tts.answerWith(host::Value(host::ValueMap{}));
    engine.speak(splitTexts({s1}), 0);
    ASSERT_TRUE(world.waitForCalls("play", 1));
    world.settle();
    EXPECT_EQ(world.playedTexts(), QStringList{s1});
    EXPECT_FALSE(world.log.join('|').contains("failed"));
}

// Each case forces one kind of load failure and checks the single code and message passed to the
// owner.
TEST_F(TTSServiceTest, FailuresReachTheOwnerWithTheBestCodeKnown)
{
    struct Case {
        const char *name;
        std::function<void(EngineWorld &)> arrange;
        bool cloud;
        QString expected;
    };
    // Codes in the expected strings: a usable server code and message are passed through as they
    // are. A transport failure keeps its own code but takes the shared transport message. A code
    // that is not a number, or an error that is not a map, falls back to 10000 with the generic
    // message. A cloud answer with no URL is reported as -2 with the playback message.
    const Case cases[] = {
        {"system voice refused", [](EngineWorld &w) {
             w.tts.answerWith([](const MethodCall &call) {
                 return call.method == "setVoice" ? host::MethodResponse::error("refused", "no")
                                                  : host::MethodResponse::success(host::ValueMap{});
             });
         }, false, QStringLiteral("failed:10000:未知错误")},
        {"server error envelope", [](EngineWorld &w) {
             w.cloud.failWith = RequestError::envelope(1590000001, QStringLiteral("听书状态异常"), QVariant());
         }, true, QStringLiteral("failed:1590000001:听书状态异常")},
        {"transport failure", [](EngineWorld &w) {
             w.cloud.failWith = RequestError::transport(-1, QStringLiteral("timeout"));
         }, true, QStringLiteral("failed:-1:") + RequestError::kTransportMessage},
        {"error map without a usable code", [](EngineWorld &w) {
             w.cloud.failWith = RequestError(RequestError::Kind::envelope, {{"code", "abc"}});
         }, true, QStringLiteral("failed:10000:未知错误")},
        {"a failure that is not a map", [](EngineWorld &w) { w.cloud.failWithOther = true; }, true,
         QStringLiteral("failed:10000:未知错误")},
        {"a cloud answer without a URL", [](EngineWorld &w) {
             w.cloud.source = QString();
             w.cloud.appendNumber = false;
         }, true, QStringLiteral("failed:-2:播放错误")},
    };
    // A fresh world per case, because the failure arranged for one case would otherwise stay in
    // force for the next.
    for (const Case &c : cases) {
        EngineWorld w;
        c.arrange(w);
        finishTask(w.engine->updateSpeaker(
            speaker(QStringLiteral("v"), c.cloud ? TTSPlatformType::aliYun : TTSPlatformType::system)));
        w.engine->speak(splitTexts({s0}), 0);
        // Waits until a failure is logged, with a bound so that a case which never fails cannot
        // hang the test.
        ASSERT_TRUE(test_support::spinUntil([&] { return w.log.join('|').contains("failed"); }, 3000)) << c.name;
        // Exactly one failure entry is expected, so a failure reported twice would not match.
        EXPECT_EQ(w.log.filter("failed"), QStringList{c.expected}) << c.name;
        EXPECT_EQ(w.engine->currentTask()->state, TTSTaskState::error) << c.name;
        // A failed load must not have handed any URL to a player.
        for (FakeUrlAudioPlayer *url : w.urlPlayers)
            EXPECT_TRUE(url->played.isEmpty()) << c.name;
    }
}

// The media framework's reasons are not shown; the synthesiser's and a sound server that could
// not be asked are.
TEST_F(TTSServiceTest, APlayerErrorIsReportedAsAPlaybackError)
{
    // Two kinds of player error: an ordinary code is reported with its code and the bare playback
    // message, while the sound-server code is reported as -4 with the player's message appended.
    const struct {
        int code;
        const char *message;
        const char *reported;
    } rows[] = {
        {-7, "device lost", "failed:-7:播放错误"},
        {UrlAudioPlayer::kSoundServerErrorCode, "socket(): Too many open files",
         "failed:-4:播放错误：socket(): Too many open files"},
    };
    useSystemVoice();
    std::size_t plays = 0;
    for (const auto &row : rows) {
        SCOPED_TRACE(row.code);
        // Each row starts a new run so that it has a playing task to fail. The play count keeps
        // growing because the world and its call record are shared between rows.
        engine.stop();
        engine.speak(splitTexts({s0, s1, s2}), 0);
        ASSERT_TRUE(world.waitForCalls("play", ++plays));
        world.settle();
        // The error is injected straight into the engine's player callback rather than through the
        // synthesiser channel.
        engine.onPlayerError(row.code, QString::fromUtf8(row.message));
        EXPECT_EQ(world.log.last(), QString::fromUtf8(row.reported));
        EXPECT_EQ(engine.currentTask()->state, TTSTaskState::error);
    }
}

// A cloud voice makes a short first request, prefetches a longer one once sound is heard, and is
// played entirely on virtual time.
TEST_F(TTSServiceTest, CloudVoiceStartsShortPrefetchesFullTasksAndPlaysOnVirtualTime)
{
    // 1.5 is passed to the URL player as its playback rate, as checked below.
    useCloudVoice(1.5);
    QStringList texts;
    for (int i = 0; i < 6; ++i)
        texts << QString(30, QChar(0x4E00 + i));
    // The third argument false starts without a jump, so the first load does not ask the server to
    // delay.
    engine.speak(splitTexts(texts), 0, false);
    world.settle();
    ASSERT_EQ(world.cloud.loads.size(), 1u);
    // Texts are 30 units each: the first task stops at 30, because adding the second would give
    // 60, past the 45 allowed for a first task.
    EXPECT_EQ(world.cloud.loads[0].text.size(), 30); // the second text would leave no room beyond 45
    EXPECT_FALSE(world.cloud.loads[0].delayRequestTTS);
    ASSERT_EQ(world.urlPlayers.size(), 1u);
    FakeUrlAudioPlayer *url = world.urlPlayers[0];
    ASSERT_EQ(url->played.size(), 1);
    EXPECT_EQ(url->played[0].toString(), QStringLiteral("http://audio.test/1"));
    EXPECT_EQ(url->rate, 1.5);

    // The fake player reports audible output after its load time plus one tick, and this is what
    // starts the prefetch.
    world.time.advance(url->loadMs + url->tickMs); // audible output begins
    world.settle();
    ASSERT_EQ(world.cloud.loads.size(), 2u);
    // Three texts make 90. A fourth would make 120, and the comment counts the room left as 10.
    EXPECT_EQ(world.cloud.loads[1].text.size(), 90); // a fourth text would leave only 10 of room
    // Prefetches ask the server to delay the request, unlike the first load of a run started
    // without a jump.
    EXPECT_TRUE(world.cloud.loads[1].delayRequestTTS);

    // When the first clip's duration has passed, the prefetched URL is played by the same player.
    world.time.advance(url->defaultDurationMs);
    world.settle();
    ASSERT_EQ(url->played.size(), 2);
    EXPECT_EQ(url->played[1].toString(), QStringLiteral("http://audio.test/2"));
    EXPECT_EQ(world.log.filter("state:"), (QStringList{"state:loading", "state:playing", "state:finished",
                                                       "state:loading", "state:playing"}));
    // At most ten rounds of duration plus load time, so a run that never completes ends the loop
    // instead of spinning forever.
    for (int i = 0; i < 10 && !world.log.contains("completed"); ++i) {
        world.time.advance(url->defaultDurationMs + url->loadMs);
        world.settle();
    }
    EXPECT_TRUE(world.log.contains("completed"));
    QString spoken;
    for (const auto &load : world.cloud.loads)
        spoken += load.text;
    // The texts of all loads, joined with nothing between them, equal the original texts joined
    // the same way, so no character was skipped or requested twice.
    EXPECT_EQ(spoken, texts.join(QString())) << "every character requested once, in order";
}

// A pause during a cloud load must keep the loaded task back from the player until resume.
TEST_F(TTSServiceTest, APauseWhileLoadingHoldsTheTaskUntilResume)
{
    useCloudVoice();
    // `hold` keeps the cloud load unanswered until releaseAll.
    world.cloud.hold = true;
    engine.speak(splitTexts({s0}), 0);
    world.settle();
    EXPECT_EQ(engine.state(), TTSPlayerState::loading);
    engine.pause();
    EXPECT_EQ(engine.state(), TTSPlayerState::paused);
    // The load finishes while paused: the state stays paused and no URL player is created yet.
    world.cloud.releaseAll();
    world.settle();
    EXPECT_EQ(engine.state(), TTSPlayerState::paused);
    ASSERT_EQ(world.urlPlayers.size(), 0u) << "nothing was handed to a player";

    // Resume hands the already loaded task to a new player, without loading it again.
    engine.resume();
    world.settle();
    EXPECT_EQ(engine.state(), TTSPlayerState::playing);
    ASSERT_EQ(world.urlPlayers.size(), 1u);
    EXPECT_EQ(world.urlPlayers[0]->played.size(), 1);
    EXPECT_EQ(world.cloud.loads.size(), 1u);
}

// With no run at all, pause and resume log nothing, send nothing and leave the state stopped.
TEST_F(TTSServiceTest, PauseAndResumeWhenNothingIsSpokenChangeNothing)
{
    engine.pause();
    engine.resume();
    world.settle();
    EXPECT_EQ(engine.state(), TTSPlayerState::stopped);
    EXPECT_TRUE(world.log.isEmpty());
    EXPECT_TRUE(world.tts.calls().empty());
}

// Pause and resume are sent to the synthesiser as pause and resume, not as a new play.
TEST_F(TTSServiceTest, PauseAndResumeGoThroughThePlayerAndAnnounceTheSentenceAgain)
{
    startSystemChapter();
    world.log.clear();
    engine.pause();
    engine.resume();
    world.settle();
    // Pausing clears the announced sentence (`text:-`), and resuming announces s0 again twice
    // after the playing state.
    EXPECT_EQ(world.log, (QStringList{"state:paused", "text:-", "state:playing", "text:" + s0, "text:" + s0}));
    EXPECT_EQ(world.playbackStates(), (QStringList{"playing", "paused", "playing"}));
    EXPECT_EQ(callsOf(world.tts, "pause").size(), 1u);
    EXPECT_EQ(callsOf(world.tts, "resume").size(), 1u);
}

// Rates are kept per speaker in Preferences, and a rate change is rounded and stored.
TEST_F(TTSServiceTest, SpeakersGetTheirStoredRateAndRatesAreRoundedAndStored)
{
    // The key is written here with the trailing brace exactly as the engine is expected to build
    // it for speaker `zh`.
    Preferences::instance().setDouble(QStringLiteral("kSpeakerRateCacheKey_zh}"), 1.4);
    auto stored = speaker(QStringLiteral("zh"), TTSPlatformType::system);
    // A speaker built without a rate takes the stored 1.4, and one with no stored value gets 1.0.
    finishTask(engine.updateSpeaker(stored));
    EXPECT_EQ(stored->rate, 1.4);
    auto fresh = speaker(QStringLiteral("other"), TTSPlatformType::system);
    finishTask(engine.updateSpeaker(fresh));
    EXPECT_EQ(fresh->rate, 1.0);
    Preferences::instance().setDouble(QStringLiteral("kSpeakerRateCacheKey_kept}"), 0.6);
    auto kept = speaker(QStringLiteral("kept"), TTSPlatformType::system, 1.8);
    // A speaker built with 1.8 keeps it, even though 0.6 is stored for it.
    finishTask(engine.updateSpeaker(kept));
    EXPECT_EQ(kept->rate, 1.8);
    EXPECT_EQ(engine.options().speaker, kept);

    kept->rate = 1.056;
    // The task is only started here. The test shows that rounding to two decimals, 1.056 to 1.06,
    // happens before the first suspension.
    QCoro::Task<void> updating = engine.updateRate(kept);
    EXPECT_EQ(kept->rate, 1.06); // rounded before the call returns
    finishTask(std::move(updating));
    EXPECT_EQ(Preferences::instance().getDouble(QStringLiteral("kSpeakerRateCacheKey_kept}")), 1.06);
    // While stopped, the new rate is stored but nothing is sent to the synthesiser.
    EXPECT_TRUE(world.tts.calls().empty()) << "not applied while stopped";
}

// A rate changed while loading or paused is not applied by restarting; it is sent when playback
// starts or resumes.
TEST_F(TTSServiceTest, ARateChangeWhilePausedOrLoadingIsAppliedWhenPlayingStarts)
{
    useSystemVoice();
    engine.speak(splitTexts({s0, s1, s2}), 0);
    auto current = engine.options().speaker;
    // Rate 0.5 is set while the first task is still loading.
    current->rate = 0.5; // while loading
    finishTask(engine.updateRate(current));
    ASSERT_TRUE(world.waitForCalls("play", 1));
    world.settle();
    // 0.5 maps to -10, and that value is the one in force when play starts.
    EXPECT_EQ(doubleArgument(callsOf(world.tts, "setRate").back(), "rate"), -10.0);

    engine.pause();
    current->rate = 2.0;
    finishTask(engine.updateRate(current));
    // 1000 covers the 250 wait of a rate restart, yet while paused no stop and no new play follow.
    world.time.advance(1000);
    world.settle();
    EXPECT_TRUE(callsOf(world.tts, "stop").empty());
    EXPECT_EQ(world.playedTexts().size(), 1);
    engine.resume();
    world.settle();
    // Resume sends the new rate (2.0 maps to 10) and uses the synthesiser's resume, not a replay.
    EXPECT_EQ(doubleArgument(callsOf(world.tts, "setRate").back(), "rate"), 10.0);
    EXPECT_EQ(callsOf(world.tts, "resume").size(), 1u);
}

TEST_F(TTSServiceTest, TheSystemVoiceRateTable)
{
    struct Case {
        double rate;
        int value;
    };
    // Fixes the mapping: below 1.0 each 0.05 is one step (0.8 gives -4, 0.95 gives -1), above it
    // each 0.1 is one step (1.5 gives 5). 1.05 lands on 0, and 0.5 and 2.0 give the ends -10 and
    // 10.
    const Case cases[] = {{0.5, -10}, {0.8, -4}, {0.95, -1}, {1.0, 0}, {1.05, 0}, {1.5, 5}, {2.0, 10}};
    for (const Case &c : cases)
        EXPECT_EQ(TTSDefaultPlayer::synthesiserRate(c.rate), c.value) << c.rate;
}

// Changing the rate while playing stops the utterance at once and, 250 later, plays the task again
// from the last word heard.
TEST_F(TTSServiceTest, ARateChangeWhilePlayingRestartsAtTheLastWordAfter250ms)
{
    startSystemChapter();
    const QString first = s0 + QStringLiteral(" ") + s1;
    world.word(0, 2, first);
    // The last word heard starts 3 units into s1, at 31, so the restart should begin there.
    world.word(s1Start + 3, 2, first);
    world.settle();
    auto current = engine.options().speaker;
    current->rate = 2.0;
    finishTask(engine.updateRate(current));
    world.settle();
    // The stop is sent as soon as the rate changes, before the wait.
    EXPECT_EQ(callsOf(world.tts, "stop").size(), 1u);
    // At 249 the wait has not ended, so there is still only one play.
    world.time.advance(249);
    world.settle();
    EXPECT_EQ(world.playedTexts().size(), 1);
    world.time.advance(1);
    world.settle();
    // At 250 the rest of the task from 31 is played with the new rate.
    EXPECT_EQ(world.playedTexts(), (QStringList{first, first.mid(s1Start + 3)}));
    EXPECT_EQ(doubleArgument(callsOf(world.tts, "setRate").back(), "rate"), 10.0);
    EXPECT_EQ(engine.state(), TTSPlayerState::playing);

    // Positions in the new utterance still map onto the task's text.
    world.log.clear();
    // 23 in the restarted utterance plus its start 31 gives 54, the last of the task's 55 units,
    // so the task's last word has begun and completion ends the task as finished.
    world.word(int(s1.size()) - 3 - 1, 1, first.mid(s0.size() + 3));
    world.complete();
    world.settle();
    EXPECT_EQ(world.log.first(), QStringLiteral("state:finished"));
}

// Only one restart is ever pending: a second rate change replaces it, while pause or stop cancels
// it.
TEST(TTSServiceRestartTest, OneRestartIsPendingAndPauseOrStopCancelIt)
{
    const QString first = s0 + QStringLiteral(" ") + s1;
    enum class Within { secondChange, pause, stop };
    struct Case {
        const char *name;
        Within within; // what happens 100 ms into the wait
        int restarts; // utterances played after the first
        TTSPlayerState state;
        std::size_t stops; // "stop" calls sent
    };
    // Two quick changes give one restart at 1.6 (value 6). A pause sends one stop and leaves a
    // restart for resume. A stop adds a second `stop` call of its own.
    const Case cases[] = {
        {"two quick changes", Within::secondChange, 1, TTSPlayerState::playing, 1},
        {"pause", Within::pause, 0, TTSPlayerState::paused, 1},
        {"stop", Within::stop, 0, TTSPlayerState::stopped, 2},
    };
    for (const Case &c : cases) {
        EngineWorld w;
        TTSService &e = *w.engine;
        // Each case gets its own world and engine so that counts of plays and stops start from
        // zero.
        native_channels::finish(e.updateSpeaker(speaker(QStringLiteral("zh"), TTSPlatformType::system, 1.0)));
        e.speak(splitTexts({s0, s1}), 0);
        ASSERT_TRUE(w.waitForCalls("play", 1)) << c.name;
        w.settle();
        // The word at s1Start is where any restart will begin.
        w.word(s1Start, 2, first);
        auto current = e.options().speaker;
        current->rate = 1.2;
        native_channels::finish(e.updateRate(current));
        // 100 is inside the 250 wait, so the event below comes before the restart.
        w.time.advance(100);
        switch (c.within) {
        case Within::secondChange:
            current->rate = 1.6;
            native_channels::finish(e.updateRate(current));
            break;
        case Within::pause:
            e.pause();
            break;
        case Within::stop:
            e.stop();
            break;
        }
        // Well past the wait, so a restart still pending would have happened by now.
        w.time.advance(1000);
        w.settle();
        EXPECT_EQ(w.playedTexts().size(), 1 + c.restarts) << c.name;
        EXPECT_EQ(callsOf(w.tts, "stop").size(), c.stops) << c.name;
        EXPECT_EQ(e.state(), c.state) << c.name;
        if (c.restarts == 1) {
            EXPECT_EQ(w.playedTexts().last(), first.mid(s1Start)) << c.name;
            EXPECT_EQ(doubleArgument(callsOf(w.tts, "setRate").back(), "rate"), 6.0) << c.name;
        }
        // After the cancelled restart, resume replays from the same word with a fresh play (no
        // synthesiser resume), at 1.2, which maps to 2.
        if (c.state == TTSPlayerState::paused) {
            // Resume speaks on from the same word, at the new rate.
            e.resume();
            w.settle();
            EXPECT_EQ(w.playedTexts().size(), 2) << c.name;
            EXPECT_EQ(w.playedTexts().last(), first.mid(s1Start)) << c.name;
            EXPECT_TRUE(callsOf(w.tts, "resume").empty()) << c.name;
            EXPECT_EQ(doubleArgument(callsOf(w.tts, "setRate").back(), "rate"), 2.0) << c.name;
            EXPECT_EQ(e.state(), TTSPlayerState::playing) << c.name;
        }
    }
}

// A restart with no word since the last one begins where the previous utterance began.
TEST_F(TTSServiceTest, ARestartWithoutANewWordSpeaksFromTheSamePlaceAgain)
{
    startSystemChapter();
    const QString first = s0 + QStringLiteral(" ") + s1;
    auto current = engine.options().speaker;
    // Before any word: the whole task again.
    current->rate = 1.2;
    // No word was heard, so the whole task is played again.
    finishTask(engine.updateRate(current));
    world.time.advance(250);
    world.settle();
    EXPECT_EQ(world.playedTexts().last(), first);

    // A word at 10 makes 10 the restart point.
    world.word(10, 2, first);
    current->rate = 1.4;
    finishTask(engine.updateRate(current));
    world.time.advance(250);
    world.settle();
    EXPECT_EQ(world.playedTexts().last(), first.mid(10));

    // A second change before the new utterance announced a word keeps the place.
    current->rate = 1.6;
    // This restart comes before the utterance that began at 10 announced a word, so it begins at
    // 10 again rather than at 0 of that utterance.
    finishTask(engine.updateRate(current));
    world.time.advance(250);
    world.settle();
    EXPECT_EQ(world.playedTexts().last(), first.mid(10));
    world.log.clear();
    // 18 in the utterance that began at 10 maps to 28, the start of s1, so s1 is announced.
    world.word(s1Start - 10, 2, first.mid(10));
    EXPECT_EQ(world.log, QStringList{"text:" + s1});
}

// A completion reported as unfinished still ends the task normally once the task's last word has
// begun; otherwise it fails.
TEST_F(TTSServiceTest, AnUnfinishedCompletionEndsTheTaskAsAFailureUnlessItsLastWordHasBegun)
{
    startSystemChapter();
    const QString first = s0 + QStringLiteral(" ") + s1;
    world.word(0, 2, first);
    // 54 is the last unit of the 55-unit task, so the last word has begun.
    world.word(int(first.size()) - 1, 1, first);
    world.complete(false);
    world.settle();
    // No failure and no finished state are logged: the next task is already playing.
    EXPECT_EQ(world.log.filter("state:").last(), QStringLiteral("state:playing"));
    EXPECT_EQ(world.playedTexts().last(), s2);

    // The next one ends before its last word: a failure, told once; nothing waits for more.
    world.log.clear();
    world.word(0, 2, s2);
    // Only the first word of s2 was heard, so this unfinished completion ends the task as a -3
    // failure, reported once.
    world.complete(false);
    world.settle();
    EXPECT_EQ(world.log.filter("failed:"), QStringList{"failed:-3:播放错误：the utterance ended unfinished"});
    EXPECT_EQ(engine.currentTask()->state, TTSTaskState::error);
}

// The synthesiser's sound output goes away while a task plays: speech is `loading`, not
// `playing`, and its owner hears why once it has been missing for the grace; pause and play work
// meanwhile, an output back within the grace of a play is not told, and speech goes on with the
// same task once the output is back. An error the synthesiser names ends the task.
TEST_F(TTSServiceTest, WithoutASoundOutputSpeechWaitsAsLoadingAndGoesOnWithTheSameTask)
{
    // The synthesiser's output is lost while speech plays and comes back later.
    startSystemChapter();
    const QString first = s0 + QStringLiteral(" ") + s1;
    world.word(0, 2, first);
    world.settle();
    world.log.clear();

    // The grace is two seconds: told just past them, not just within.
    world.output(false);
    // Losing the output shows at once as loading, and nothing more is logged yet.
    world.settle();
    EXPECT_EQ(world.takeLog(), QStringList{"state:loading"});
    // 1900 is within the two-second grace, so nothing is reported.
    world.time.advance(1900);
    EXPECT_TRUE(world.log.isEmpty()) << world.log.join(", ").toStdString();
    // Now at 2100, past the grace, the missing output is reported once.
    world.time.advance(200);
    EXPECT_EQ(world.takeLog(), QStringList{"output missing"});
    engine.pause();
    EXPECT_EQ(world.takeLog(), (QStringList{"state:paused", "text:-"}));
    engine.resume();
    // Resume goes back to loading, not playing, while the output is still missing.
    EXPECT_EQ(world.takeLog(), (QStringList{"state:loading", "text:" + s0}));
    world.time.advance(1900);
    // The output returns 1900 after the resume, within the grace of that play, so no missing
    // report follows.
    world.output(true);
    world.settle();
    EXPECT_EQ(world.takeLog(), (QStringList{"state:playing", "text:" + s0})) << "told missing within the grace";
    // Waiting past a second grace shows that the timer started by the resume was dropped when the
    // output returned.
    world.time.advance(2100);
    EXPECT_TRUE(world.log.isEmpty()) << "an output back within the grace was told missing";
    // Speech went on in the same utterance: no second play was sent for the task.
    EXPECT_EQ(world.playedTexts(), QStringList{first}) << "the task was given again";
    EXPECT_EQ(world.playbackStates(), (QStringList{"playing", "paused", "playing"}));

    world.word(s1Start, 2, first);
    world.complete(true);
    world.settle();
    EXPECT_EQ(world.playedTexts().last(), s2);

    world.log.clear();
    // An error the synthesiser names ends the task with -3 and its message.
    world.error(QStringLiteral("the speech synthesiser failed"));
    world.settle();
    EXPECT_EQ(world.log, QStringList{"failed:-3:播放错误：the speech synthesiser failed"});
}

// The cloud voice's URL player waits for a sound output as the system synthesiser does: the
// engine shows `loading` and says why, pause and play go through, and the same task goes on.
TEST_F(TTSServiceTest, ACloudVoiceWithoutASoundOutputWaitsAsLoadingAndGoesOnWithTheSameTask)
{
    // The cloud voice's URL player reports output loss and return the same way as the synthesiser.
    useCloudVoice();
    engine.speak(splitTexts({s0, s1, s2}), 0, false);
    world.settle();
    ASSERT_EQ(world.urlPlayers.size(), 1u);
    FakeUrlAudioPlayer *url = world.urlPlayers[0];
    // Load time plus three ticks leaves the first clip audibly playing.
    world.time.advance(url->loadMs + 3 * url->tickMs);
    world.settle();
    world.log.clear();

    url->setOutput(false);
    EXPECT_EQ(world.takeLog(), QStringList{"state:loading"});
    // Told once the grace is over, and nothing else meanwhile.
    world.time.advance(10 * url->defaultDurationMs);
    world.settle();
    EXPECT_EQ(world.takeLog(), QStringList{"output missing"});
    engine.pause();
    EXPECT_EQ(world.takeLog(), (QStringList{"state:paused", "text:-"}));
    engine.resume();
    EXPECT_EQ(world.takeLog(), (QStringList{"state:loading", "text:" + s0}));
    // The output's return switches back to playing synchronously, before any settle.
    url->setOutput(true);
    EXPECT_EQ(world.takeLog(), (QStringList{"state:playing", "text:" + s0}));
    world.settle();
    EXPECT_EQ(world.playbackStates(), (QStringList{"playing", "paused", "playing"}));

    // After the first clip's duration the prefetched second task is played, and only two loads
    // were made.
    world.time.advance(url->defaultDurationMs);
    world.settle();
    ASSERT_EQ(url->played.size(), 2) << "the task was given again, or the next one not";
    EXPECT_EQ(world.cloud.loads.size(), 2u);
    EXPECT_TRUE(world.log.contains("state:finished")) << world.log.join(", ").toStdString();
}

// Pause, play and stop events from the remote command platform act on the engine synchronously,
// and its states are mirrored back.
TEST_F(TTSServiceTest, RemoteCommandsDriveTheEngineAndItsStateIsMirrored)
{
    startSystemChapter();
    world.remote.sendEvent(ValueMap{{"event", "pause"}});
    EXPECT_EQ(engine.state(), TTSPlayerState::paused);
    world.remote.sendEvent(ValueMap{{"event", "play"}});
    EXPECT_EQ(engine.state(), TTSPlayerState::playing);
    world.remote.sendEvent(ValueMap{{"event", "stop"}});
    EXPECT_EQ(engine.state(), TTSPlayerState::stopped);
    world.settle();
    EXPECT_EQ(world.playbackStates(), (QStringList{"playing", "paused", "playing", "stopped"}));

    // A device change while nothing is spoken leaves speech stopped.
    world.remote.sendEvent(ValueMap{{"event", "pause"}});
    world.remote.sendEvent(ValueMap{{"event", "play"}});
    world.settle();
    EXPECT_EQ(engine.state(), TTSPlayerState::stopped);
    EXPECT_EQ(world.playbackStates().size(), 4);
}

// A remote stop during a held cloud load ends the run, so the released load reaches no player.
TEST_F(TTSServiceTest, ARemoteStopStopsSpeechWhileLoading)
{
    useCloudVoice();
    world.cloud.hold = true;
    engine.speak(splitTexts({s0}), 0);
    world.settle();
    world.remote.sendEvent(ValueMap{{"event", "stop"}});
    world.cloud.releaseAll();
    world.settle();
    EXPECT_EQ(engine.state(), TTSPlayerState::stopped);
    EXPECT_TRUE(world.urlPlayers.empty());
}

// Events after a stop and the engine's destruction must have no effect.
TEST_F(TTSServiceTest, ADroppedEngineAndItsPlayerHearNothingMore)
{
    startSystemChapter();
    engine.stop();
    world.settle();
    // The system player was dropped with the stop: events for it go nowhere.
    world.word(0, 2, s0);
    world.complete();
    EXPECT_EQ(world.log.last(), QStringLiteral("state:stopped"));

    // Destroying the engine must take it off the remote command platform's listeners.
    world.engine.reset();
    const auto listeners = RemoteCommandPlatform::instance().listeners();
    // `engine` now refers to the destroyed object; only its address is compared with the listener
    // list.
    EXPECT_TRUE(std::find(listeners.begin(), listeners.end(), &engine) == listeners.end());
    // A remote event with no listener is still answered with success and a null value.
    EXPECT_EQ(native_channels::describe(world.remote.sendEvent(ValueMap{{"event", "pause"}})), "success null");
}

} // namespace

namespace {

using namespace speech_harness;

// A task reached while its own prefetch is still loading waits, and plays as soon as the load
// ends, without a second load.
TEST(TTSServiceWaitingTest, ATaskReachedWhileItsPrefetchLoadsPlaysWhenTheLoadEnds)
{
    EngineWorld world;
    TTSService &engine = *world.engine;
    native_channels::finish(engine.updateSpeaker(speaker(QStringLiteral("aiqi"), TTSPlatformType::aliYun)));
    // Two 40-unit texts make two tasks; the third argument true starts as a jump.
    engine.speak(splitTexts({QString(40, QChar(0x4E00)), QString(40, QChar(0x4E01))}), 0, true);
    world.settle();
    ASSERT_EQ(world.cloud.loads.size(), 1u);
    EXPECT_TRUE(world.cloud.loads[0].delayRequestTTS) << "a jump asks the first load to wait";
    FakeUrlAudioPlayer *url = world.urlPlayers.at(0);

    // From here cloud loads hang, so the prefetch of the second task stays unanswered.
    world.cloud.hold = true; // the prefetch will hang until released
    world.time.advance(url->loadMs + url->tickMs);
    world.settle();
    ASSERT_EQ(world.cloud.loads.size(), 2u);
    // The first clip ends while the prefetch hangs: the engine shows loading and the second task
    // waits.
    world.time.advance(url->defaultDurationMs);
    world.settle();
    EXPECT_EQ(engine.state(), TTSPlayerState::loading);
    EXPECT_EQ(engine.currentTask()->state, TTSTaskState::waiting);
    EXPECT_EQ(url->played.size(), 1);

    // Releasing the load plays the second URL at once.
    world.cloud.releaseAll();
    world.settle();
    EXPECT_EQ(engine.state(), TTSPlayerState::playing);
    ASSERT_EQ(url->played.size(), 2);
    EXPECT_EQ(url->played[1].toString(), QStringLiteral("http://audio.test/2"));
    EXPECT_EQ(world.cloud.loads.size(), 2u) << "the waiting task is not loaded twice";
}

// Checks how TTSTask joins pieces into the spoken text and how long each piece counts within it.
TEST(TTSTaskTest, TheSpokenTextSeparatesSentencesAndParagraphsAndItsLengthsMapBackToThePieces)
{
    const auto chapter = std::make_shared<ChapterInfoModel>();
    // `first` and `second` differ only in their last index and are joined by a space; pieces whose
    // sentences differ in the earlier arguments are joined by a blank line.
    const SentenceDataModel heading(chapter, 0, 7, 0, QStringLiteral("第一章 春天"));
    const SentenceDataModel first(chapter, 1, 8, 0, QStringLiteral("春天来了。"));
    const SentenceDataModel second(chapter, 1, 8, 1, QStringLiteral("Loomings."));
    const SentenceDataModel next(chapter, 2, 9, 0, QStringLiteral("Chapter 2."));
    struct Piece {
        const SentenceDataModel *sentence;
        QString text;
    };
    struct Case {
        const char *name;
        QList<Piece> pieces;
        QString spoken;
        QList<int> lengths;
    };
    // Each length is the piece plus the separator after it: 1 for a space, 2 for a blank line,
    // nothing after the last piece. An empty piece counts 0 and adds nothing, and pieces without a
    // sentence are joined by spaces.
    const Case cases[] = {
        {"one sentence", {{&first, first.content()}}, QStringLiteral("春天来了。"), {5}},
        {"a heading, then its paragraph's sentences",
         {{&heading, heading.content()}, {&first, first.content()}, {&second, second.content()}},
         QStringLiteral("第一章 春天\n\n春天来了。 Loomings."), {6 + 2, 5 + 1, 9}},
        {"a paragraph's end, then the next", {{&second, second.content()}, {&next, next.content()}},
         QStringLiteral("Loomings.\n\nChapter 2."), {9 + 2, 10}},
        {"the rest of a cut sentence joins the next as a sentence", {{&first, QStringLiteral("来了。")}, {&second, second.content()}},
         QStringLiteral("来了。 Loomings."), {3 + 1, 9}},
        {"texts without a sentence count as one paragraph's", {{nullptr, QStringLiteral("a.")}, {nullptr, QStringLiteral("b.")}},
         QStringLiteral("a. b."), {2 + 1, 2}},
        {"an empty piece adds no pause", {{&first, first.content()}, {&second, QString()}, {&next, next.content()}},
         QStringLiteral("春天来了。\n\nChapter 2."), {5 + 2, 0, 10}},
    };
    for (const Case &c : cases) {
        QList<std::shared_ptr<TTSSplitText>> pieces;
        for (const Piece &piece : c.pieces) {
            auto text = std::make_shared<TTSSplitText>();
            text->text = piece.text;
            text->sentence = piece.sentence;
            pieces.append(text);
        }
        // The second argument is 0 in every case.
        const TTSTask task(pieces, 0);
        EXPECT_EQ(task.spokenText(), c.spoken) << c.name;
        EXPECT_EQ(task.pieceLengths, c.lengths) << c.name;
        // Each piece's text lies in the spoken text where its lengths put it.
        int start = 0;
        // Adding up the lengths gives each piece's start. For example, in the heading case `春天来了。`
        // starts at 8.
        for (int i = 0; i < pieces.size(); ++i) {
            EXPECT_EQ(task.spokenText().mid(start, pieces[i]->text.size()), pieces[i]->text) << c.name << " " << i;
            start += task.pieceLengths[i];
        }
        // Logs and validity still see the texts as the book has them.
        EXPECT_EQ(task.speakText(), [&] {
            QString joined;
            for (const Piece &piece : c.pieces)
                joined += piece.text;
            return joined;
        }()) << c.name;
    }
}

} // namespace
