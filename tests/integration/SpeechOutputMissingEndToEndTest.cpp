#include "SpeechSteps.h"

namespace speech_steps {
namespace {

using own_sound_server::OwnSoundServer;
using own_sound_server::ScopedEnv;

class SpeechOutputMissingTest : public SpeechEndToEndTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(SpeechEndToEndTest::SetUp());
        const QString missing = own_sound_server::missing();
        ASSERT_TRUE(missing.isEmpty()) << missing.toStdString();
    }
};

// No sound server when the app starts (a desktop whose server comes later): the speech button
// says so and speech waits, showing `loading`, never `playing`; once the server is there, speech
// is heard within a few seconds from the title it was on, without a restart, and the rating
// guide counted none of the wait.
TEST_F(SpeechOutputMissingTest, SpeechPressedWithoutASoundServerIsHeardOnceTheServerComes)
{
    OwnSoundServer server; // started only later
    const ScopedEnv pulse("PULSE_SERVER", server.address().toLocal8Bit());
    const QString bookPath = home.addBook(kTitle + ".txt", bookText());
    ASSERT_FALSE(bookPath.isEmpty());
    App host(program(), home.path(), {bookPath});
    ASSERT_TRUE(host.waitForImportedBook()) << host.output().toStdString();

    const qsizetype clickedAt = host.mark();
    ASSERT_TRUE(clickSpeechButton(host)) << "cannot click the speech button";
    ASSERT_NO_FATAL_FAILURE(expectWaitingForOutput(host, clickedAt));
    EXPECT_TRUE(host.output().indexOf("TTS-no audio output device, trying again every second", clickedAt) >= 0);
    // Some seconds without a server change nothing.
    const qsizetype waitingAt = host.mark();
    host.runFor(700);
    screenshot("speech_output_1_no_server.png");
    host.runFor(2300);
    EXPECT_FALSE(host.output().indexOf(kStateLine, waitingAt) >= 0) << host.output().mid(waitingAt).toStdString();

    const qsizetype serverAt = host.mark();
    ASSERT_TRUE(server.start()) << "the test's own sound server did not start";
    ASSERT_NO_FATAL_FAILURE(expectHeardSoon(host, serverAt, home.scratchFile("late-server.raw")));
    EXPECT_TRUE(host.output().indexOf("TTS-playback stream back, speech goes on", serverAt) >= 0);
    screenshot("speech_output_2_server_came.png");
    ASSERT_TRUE(host.waitForOutput("[TTS]:complete - ", serverAt, 20000)) << host.output().mid(serverAt).toStdString();
    host.stop();

    // The title, handed over once before the server came, was the first task heard (a chapter of
    // its own), and speech was not started again meanwhile.
    const QString output = host.output();
    const QList<SpokenTask> waited = spokenTasks(output.mid(clickedAt, serverAt - clickedAt));
    ASSERT_EQ(waited.size(), 1);
    EXPECT_EQ(waited.first().text, kTitle);
    const qsizetype completed = output.indexOf("[TTS]:complete - ", serverAt);
    EXPECT_EQ(output.mid(completed).section('\n', 0, 0).trimmed(), "[TTS]:complete - chapter complete");
    EXPECT_EQ(output.indexOf(kSpeechStarted, clickedAt), output.lastIndexOf(kSpeechStarted, completed))
        << "speech was started again before it was heard";
    // The wait of more than 3 s was not counted as listening: the one period closed meanwhile is
    // the moment before the app heard that there is no output.
    const QString increase = QStringLiteral("[PraiseGuide]increase:speakingTime-");
    const QStringList counted = app_process::linesStartingWith(output.mid(clickedAt, serverAt - clickedAt), increase);
    ASSERT_EQ(counted.size(), 1) << counted.join('\n').toStdString();
    EXPECT_LT(counted.first().mid(increase.size()).toInt(), 3) << counted.first().toStdString();
}

// The app's sound server restarts before speech is pressed, and then goes away while speech is
// heard: speech says so and waits as `loading`; a jump to the previous paragraph, pause and play
// work meanwhile and none of them plays into nothing; once the server is back, speech is heard
// within a few seconds, at the paragraph it jumped to.
TEST_F(SpeechOutputMissingTest, SpeechWaitsThroughALostSoundServerAndGoesOnWhenItIsBack)
{
    OwnSoundServer server;
    ASSERT_TRUE(server.start()) << "the test's own sound server did not start";
    const ScopedEnv pulse("PULSE_SERVER", server.address().toLocal8Bit());
    const QString heading = QStringLiteral("第一章 灯塔");
    const QString sentence = QStringLiteral("灯塔的光一圈一圈地照着黑色的海面。");
    const QString bookPath = longBook(QStringLiteral("灯塔.txt"), QStringLiteral("灯塔之书"), heading, sentence);
    ASSERT_FALSE(bookPath.isEmpty());
    App host(program(), home.path(), {bookPath});
    ASSERT_TRUE(host.waitForImportedBook()) << host.output().toStdString();
    server.stop();
    ASSERT_TRUE(server.start()) << "the test's own sound server did not start again";

    const qsizetype clickedAt = host.mark();
    ASSERT_NO_FATAL_FAILURE(speakPastTheTitle(host, sentence));
    ASSERT_NO_FATAL_FAILURE(expectHeardSoon(host, clickedAt, home.scratchFile("restarted-server.raw")));

    const qsizetype lostAt = host.mark();
    server.stop();
    ASSERT_NO_FATAL_FAILURE(expectWaitingForOutput(host, lostAt));
    screenshot("speech_output_3_server_lost.png");

    // A new utterance without a server waits too.
    const qsizetype jumpedAt = host.mark();
    ASSERT_TRUE(host.keys({"Up"}));
    ASSERT_TRUE(host.waitForOutput(kSpeechStarted, jumpedAt, 10000)) << host.output().mid(jumpedAt).toStdString();
    ASSERT_TRUE(host.waitForOutput(kWaiting, jumpedAt, 10000)) << host.output().mid(jumpedAt).toStdString();
    EXPECT_EQ(stateSince(host.output(), jumpedAt), "loading");
    // Paused and played again meanwhile: waiting again, not playing.
    const qsizetype pausedAt = host.mark();
    ASSERT_TRUE(clickSpeechButton(host));
    ASSERT_TRUE(host.waitForOutput(kStateLine + "paused", pausedAt, 10000)) << host.output().mid(pausedAt).toStdString();
    const qsizetype playedAt = host.mark();
    ASSERT_TRUE(clickSpeechButton(host));
    ASSERT_TRUE(host.waitForOutput(kWaiting, playedAt, 10000)) << host.output().mid(playedAt).toStdString();
    EXPECT_EQ(stateSince(host.output(), playedAt), "loading");

    const qsizetype serverAt = host.mark();
    ASSERT_TRUE(server.start()) << "the test's own sound server did not start again";
    ASSERT_NO_FATAL_FAILURE(expectHeardSoon(host, serverAt, home.scratchFile("server-back.raw")));
    ASSERT_TRUE(host.waitForOutput(kMarkedLine + sentence, serverAt, 20000)) << host.output().mid(serverAt).toStdString();
    host.stop();

    // The heading's task, handed over once while the server was away, is the one heard once it
    // was back, up to its first sentence.
    const QString output = host.output();
    const QList<SpokenTask> jumped = spokenTasks(output.mid(jumpedAt, serverAt - jumpedAt));
    ASSERT_EQ(jumped.size(), 1) << "tasks handed over while the server was away";
    EXPECT_TRUE(jumped.first().text.startsWith(heading)) << jumped.first().text.toStdString();
    const QString heard = output.mid(serverAt, output.indexOf(kMarkedLine + sentence, serverAt) - serverAt);
    EXPECT_FALSE(heard.contains("[TTS]:schedule - ") || heard.contains(kSpeechStarted)) << heard.toStdString();
}

// The only sink is taken away while speech is heard and given back, as a device pulled out and
// put back: the app pauses, notices the lost stream meanwhile, and with the sink back goes on and
// is heard, its stream made again at once; nothing says the output is missing, since it was back
// well within the wait before that is told.
TEST_F(SpeechOutputMissingTest, ASinkGivenBackResumesSpeechWithoutSayingTheOutputIsMissing)
{
    OwnSoundServer server;
    ASSERT_TRUE(server.start()) << "the test's own sound server did not start";
    const ScopedEnv pulse("PULSE_SERVER", server.address().toLocal8Bit());
    const QString sentence = QStringLiteral("风吹过山谷里的一片竹林沙沙作响。");
    const QString bookPath =
        longBook(QStringLiteral("竹林.txt"), QStringLiteral("竹林之书"), QStringLiteral("第一章 竹林"), sentence);
    ASSERT_FALSE(bookPath.isEmpty());
    App host(program(), home.path(), {bookPath});
    ASSERT_TRUE(host.waitForImportedBook()) << host.output().toStdString();
    ASSERT_NO_FATAL_FAILURE(speakPastTheTitle(host, sentence));
    ASSERT_NO_FATAL_FAILURE(expectHeardSoon(host, 0, home.scratchFile("before.raw")));

    const qsizetype unpluggedAt = host.mark();
    ASSERT_TRUE(server.pactl({"unload-module", "module-null-sink"})) << "cannot take the sink away";
    ASSERT_NO_FATAL_FAILURE(expectPausedByUnplugging(host, unpluggedAt));
    ASSERT_TRUE(host.waitForOutput("TTS-playback stream lost, trying again every second", unpluggedAt, 10000))
        << "the lost stream went unnoticed during the pause\n" << host.output().mid(unpluggedAt).toStdString();

    const qsizetype pluggedAt = host.mark();
    ASSERT_TRUE(server.pactl({"load-module", "module-null-sink", "sink_name=null"})) << "cannot give the sink back";
    ASSERT_NO_FATAL_FAILURE(expectHeardSoon(host, pluggedAt, home.scratchFile("sink-back.raw")));
    screenshot("speech_output_4_sink_back.png");
    host.stop();
    const QString since = host.output().mid(unpluggedAt);
    EXPECT_TRUE(since.contains("TTS-playback stream back, speech goes on")) << since.toStdString();
    EXPECT_FALSE(since.contains(kNoOutputToast)) << since.toStdString();
    EXPECT_FALSE(since.contains(kWaiting)) << since.toStdString();
}

} // namespace
} // namespace speech_steps
