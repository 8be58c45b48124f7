#include "AppProcess.h"
#include "AudioRecording.h"
#include "CloudVoiceSteps.h"
#include "DevServerProcess.h"
#include "SpeechSteps.h"
#include "TestSupport.h"

#include <QDir>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <optional>
#include <set>

namespace {

using app_process::Home;
using app_process::screenshot;
using audio_recording::measure;
using audio_recording::Recorder;
using speech_steps::expectHeardSoon;
using speech_steps::expectWaitingForOutput;
using speech_steps::kSpeechStarted;
using speech_steps::kStateLine;
using speech_steps::kWaiting;
using speech_steps::SpokenTask;
using speech_steps::spokenTasks;
using speech_steps::stateSince;

// The audio's address asked for, fetched and loaded: well within, also on a loaded machine (as
// CloudVoiceSteps::expectCloudSpeechPlaying).
constexpr int kFirstAudioMs = 90000;
// From the server's start to sound on its sink: a look for it every second, the audio loaded
// again and the sink's start, on a loaded machine.
constexpr int kHeardAfterServerMs = 15000;

const QRegularExpression kGoesOnAt(QStringLiteral(R"(\[TTS\]:sound output back, the cloud voice goes on at (\d+) ms)"));

class CloudSpeechOutputMissingTest : public CloudVoiceSteps {
protected:
    // The app with the book, logged in and the cloud voice chosen in the settings panel.
    void startWithCloudVoice(devserver::Process &server, std::optional<Home> &home, const QString &book,
                             const QString &loginShot)
    {
        start(*home, book);
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(app->waitForOutput("[Voice]voice list fetched")) << app->output().toStdString();
        ASSERT_NO_FATAL_FAILURE(openSettings());
        ASSERT_NO_FATAL_FAILURE(chooseCloudVoiceWithLogin(server, loginShot));
    }

    // Where the cloud player said it went on after the output came back, after `from`; -1 when
    // it did not say.
    qint64 wentOnAt(qsizetype from) const
    {
        const QRegularExpressionMatch match = kGoesOnAt.match(app->output().mid(from));
        return match.hasMatch() ? match.captured(1).toLongLong() : -1;
    }
};

// No sound server when the app starts: the cloud voice says so and waits as `loading`, never
// `playing` into nothing, and reads nothing on meanwhile; once the server is there it is heard
// within a few seconds from the first task, without a restart, and the rating guide counted none
// of the wait.
TEST_F(CloudSpeechOutputMissingTest, ACloudVoicePressedWithoutASoundServerIsHeardOnceTheServerComes)
{
    devserver::Process server;
    std::optional<Home> home;
    QString book;
    prepare(server, home, QStringLiteral("云声等声音.txt"), book, false);
    if (HasFatalFailure())
        return;
    ASSERT_NO_FATAL_FAILURE(startWithCloudVoice(server, home, book, "cloud_output_1_login.png"));

    qsizetype pressedAt = 0;
    ASSERT_NO_FATAL_FAILURE(readAloud(pressedAt));
    ASSERT_NO_FATAL_FAILURE(expectWaitingForOutput(*app, pressedAt, kFirstAudioMs));
    const int asked = server.count("v1/book/tts");
    // Some seconds without a server change nothing: no state, no task ended, no next audio.
    const qsizetype waitingAt = app->mark();
    app->runFor(700);
    screenshot("cloud_output_2_no_server.png");
    app->runFor(2300);
    EXPECT_EQ(app->output().indexOf(kStateLine, waitingAt), -1) << app->output().mid(waitingAt).toStdString();
    EXPECT_EQ(app->output().indexOf("[TTS]:complete - ", pressedAt), -1) << speechLog().toStdString();
    EXPECT_EQ(server.count("v1/book/tts"), asked);

    const qsizetype serverAt = app->mark();
    ASSERT_TRUE(sound->start()) << "the test's own sound server did not start";
    ASSERT_NO_FATAL_FAILURE(
        expectHeardSoon(*app, serverAt, home->scratchFile("late-server.raw"), kHeardAfterServerMs));
    EXPECT_EQ(wentOnAt(serverAt), 0) << speechLog().toStdString();
    screenshot("cloud_output_3_server_came.png");
    ASSERT_TRUE(app->waitForOutput("[TTS]:complete - ", serverAt, 60000)) << speechLog().toStdString();
    app->stop();

    // The first task, handed over once before the server came, was the one heard to its end, and
    // speech was not started again meanwhile.
    const QString output = app->output();
    const QList<SpokenTask> waited = spokenTasks(output.mid(pressedAt, serverAt - pressedAt));
    ASSERT_EQ(waited.size(), 1) << speechLog().toStdString();
    EXPECT_TRUE(waited.first().text.startsWith(QStringLiteral("第一章 远行"))) << waited.first().text.toStdString();
    const qsizetype completed = output.indexOf("[TTS]:complete - ", serverAt);
    EXPECT_TRUE(output.mid(completed).section('\n', 0, 0).contains(waited.first().text));
    EXPECT_EQ(output.indexOf(kSpeechStarted, pressedAt), output.lastIndexOf(kSpeechStarted, completed))
        << "speech was started again before it was heard";
    EXPECT_EQ(output.indexOf(QStringLiteral("播放错误"), pressedAt), -1);
    // The wait of more than 3 s was not counted as listening: the one period closed meanwhile is
    // the moment before the player heard that there is no output.
    const QString increase = QStringLiteral("[PraiseGuide]increase:speakingTime-");
    const QStringList counted = app_process::linesStartingWith(output.mid(pressedAt, serverAt - pressedAt), increase);
    ASSERT_EQ(counted.size(), 1) << counted.join('\n').toStdString();
    EXPECT_LT(counted.first().mid(increase.size()).toInt(), 3) << counted.first().toStdString();
}

// The app's sound server restarts before speech is pressed, and the cloud voice is heard; then
// the server goes away while a task is heard: speech says so and waits as `loading`; pause and
// play work meanwhile and play does not play into nothing; once the server is back, the task goes
// on where it was within a few seconds. Lost once more, a jump to the previous paragraph starts
// anew, waits too, and is heard once the server is back.
TEST_F(CloudSpeechOutputMissingTest, ACloudVoiceWaitsThroughALostSoundServerAndGoesOnWhereItWas)
{
    devserver::Process server;
    std::optional<Home> home;
    QString book;
    prepare(server, home, QStringLiteral("云声断续.txt"), book);
    if (HasFatalFailure())
        return;
    ASSERT_NO_FATAL_FAILURE(startWithCloudVoice(server, home, book, "cloud_output_4_login.png"));
    sound->stop();
    ASSERT_TRUE(sound->start()) << "the test's own sound server did not start again";

    recording = home->scratchFile("restarted-server.raw");
    std::optional<Recorder> recorder(std::in_place, recording);
    ASSERT_TRUE(recorder->started()) << "parec did not start";
    ASSERT_NO_FATAL_FAILURE(readAloudAndHear());
    // The second task, of up to 100 characters, is heard for a second: lost well inside it.
    const qsizetype firstHeardAt = app->mark();
    ASSERT_TRUE(app->waitForOutput("[TTS]:complete - schedule next", firstHeardAt, 60000)) << speechLog().toStdString();
    const qint64 secondFrom = recorded();
    ASSERT_TRUE(app->waitUntil(
        [&](const QString &) { return measure(recording, secondFrom, recorded()).audibleTenths >= 10; }, 30000))
        << "the second task was not heard\n" << speechLog().toStdString();
    recorder.reset();

    const qsizetype lostAt = app->mark();
    sound->stop();
    ASSERT_NO_FATAL_FAILURE(expectWaitingForOutput(*app, lostAt));
    screenshot("cloud_output_5_server_lost.png");
    // Paused and played again meanwhile: waiting again, not playing.
    const qsizetype pausedAt = app->mark();
    ASSERT_TRUE(app->keys({"space"}));
    ASSERT_TRUE(app->waitForOutput(kStateLine + "paused", pausedAt, 10000)) << app->output().mid(pausedAt).toStdString();
    const qsizetype playedAt = app->mark();
    ASSERT_TRUE(app->keys({"space"}));
    ASSERT_TRUE(app->waitForOutput(kWaiting, playedAt, 10000)) << app->output().mid(playedAt).toStdString();
    EXPECT_EQ(stateSince(app->output(), playedAt), "loading");

    const qsizetype serverAt = app->mark();
    ASSERT_TRUE(sound->start()) << "the test's own sound server did not start again";
    ASSERT_NO_FATAL_FAILURE(expectHeardSoon(*app, serverAt, home->scratchFile("server-back.raw"), kHeardAfterServerMs));
    // The same task, at the place it was lost.
    const QString sinceLost = app->output().mid(lostAt);
    EXPECT_FALSE(sinceLost.contains("[TTS]:schedule - ") || sinceLost.contains(kSpeechStarted))
        << "another task was played after the loss\n" << sinceLost.toStdString();
    EXPECT_FALSE(sinceLost.contains(QStringLiteral("播放错误"))) << sinceLost.toStdString();
    EXPECT_GT(wentOnAt(serverAt), 500) << "started over\n" << speechLog().toStdString();

    // Lost again, and the previous paragraph asked for while it is away. The toast of the first
    // loss may still be on screen: the app says so again only once it has gone.
    ASSERT_NO_FATAL_FAILURE(speech_steps::waitForNoOutputToastGone(*app));
    const qsizetype lostAgainAt = app->mark();
    sound->stop();
    ASSERT_NO_FATAL_FAILURE(expectWaitingForOutput(*app, lostAgainAt));
    const qsizetype jumpedAt = app->mark();
    ASSERT_TRUE(app->keys({"Up"}));
    ASSERT_TRUE(app->waitForOutput(kSpeechStarted, jumpedAt, 10000)) << app->output().mid(jumpedAt).toStdString();
    ASSERT_TRUE(app->waitForOutput(kWaiting, jumpedAt, kFirstAudioMs)) << app->output().mid(jumpedAt).toStdString();
    EXPECT_EQ(stateSince(app->output(), jumpedAt), "loading");
    const qsizetype backAgainAt = app->mark();
    ASSERT_TRUE(sound->start()) << "the test's own sound server did not start again";
    ASSERT_NO_FATAL_FAILURE(
        expectHeardSoon(*app, backAgainAt, home->scratchFile("server-back-again.raw"), kHeardAfterServerMs));
    app->stop();

    // The task of the jump, handed over once while the server was away, is the one heard.
    const QString output = app->output();
    const QList<SpokenTask> jumped = spokenTasks(output.mid(jumpedAt, backAgainAt - jumpedAt));
    ASSERT_EQ(jumped.size(), 1) << "tasks handed over while the server was away";
    EXPECT_EQ(wentOnAt(backAgainAt), 0) << "the task of the jump was not the one that waited";
}

// While it lives, the app's process can open no further descriptor, as under a low `ulimit -n`
// that the app has reached: its soft limit is its lowest free descriptor.
class AppOutOfDescriptors {
public:
    explicit AppOutOfDescriptors(qint64 pid) : _pid(pid_t(pid))
    {
        std::set<int> open;
        for (const QString &entry : QDir(QStringLiteral("/proc/%1/fd").arg(pid)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot))
            open.insert(entry.toInt());
        int lowest = 0;
        while (open.count(lowest))
            ++lowest;
        rlimit low{};
        _set = ::prlimit(_pid, RLIMIT_NOFILE, nullptr, &_saved) == 0;
        low = _saved;
        low.rlim_cur = rlim_t(lowest);
        _set = _set && ::prlimit(_pid, RLIMIT_NOFILE, &low, nullptr) == 0;
    }
    ~AppOutOfDescriptors()
    {
        if (_set)
            ::prlimit(_pid, RLIMIT_NOFILE, &_saved, nullptr);
    }
    AppOutOfDescriptors(const AppOutOfDescriptors &) = delete;
    AppOutOfDescriptors &operator=(const AppOutOfDescriptors &) = delete;
    bool isSet() const { return _set; }

private:
    pid_t _pid;
    rlimit _saved{};
    bool _set = false;
};

// A cloud voice waits for a sound server that is not there, and its next look for one cannot even
// ask: the app has no descriptor left for the socket. No server that comes would end that wait:
// speech ends once, saying why, and does not go on when the server comes.
TEST_F(CloudSpeechOutputMissingTest, ACloudVoiceThatCannotAskTheSoundServerEndsSpeechWithTheReason)
{
    devserver::Process server;
    std::optional<Home> home;
    QString book;
    prepare(server, home, QStringLiteral("云声无门.txt"), book, false);
    if (HasFatalFailure())
        return;
    ASSERT_NO_FATAL_FAILURE(startWithCloudVoice(server, home, book, "cloud_output_6_login.png"));

    qsizetype pressedAt = 0;
    ASSERT_NO_FATAL_FAILURE(readAloud(pressedAt));
    ASSERT_NO_FATAL_FAILURE(expectWaitingForOutput(*app, pressedAt, kFirstAudioMs));
    const QString failure = QStringLiteral("[Toast] 播放错误：socket(): Too many open files(-4)");
    const qsizetype limitedAt = app->mark();
    {
        const AppOutOfDescriptors limit(app->pid());
        ASSERT_TRUE(limit.isSet());
        // The looks for an output come every second.
        ASSERT_TRUE(app->waitForOutput(failure, limitedAt, 10000)) << app->output().mid(limitedAt).toStdString();
    }
    ASSERT_TRUE(app->waitForOutput(kStateLine + "stopped", limitedAt, 10000)) << speechLog().toStdString();
    // The failure shows once the toast of the wait has gone.
    ASSERT_NO_FATAL_FAILURE(speech_steps::waitForNoOutputToastGone(*app));
    app->runFor(500);
    screenshot("cloud_output_7_cannot_ask.png");
    // The server that comes now plays nothing.
    const qsizetype serverAt = app->mark();
    ASSERT_TRUE(sound->start()) << "the test's own sound server did not start";
    app->runFor(2500);
    app->stop();
    const QString since = app->output().mid(limitedAt);
    EXPECT_EQ(since.count(failure), 1) << since.toStdString();
    EXPECT_EQ(since.count("[TTS]:the sound server cannot be asked for an output: "), 1) << since.toStdString();
    EXPECT_EQ(app->output().indexOf(kStateLine, serverAt), -1) << app->output().mid(serverAt).toStdString();
}

} // namespace
