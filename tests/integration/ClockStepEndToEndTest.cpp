#include "AppProcess.h"
#include "AudioRecording.h"
#include "CloudVoiceSteps.h"
#include "DevServerProcess.h"
#include "FakeTime.h"
#include "TestSupport.h"


#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

using app_process::Home;
using audio_recording::measure;
using audio_recording::Recorder;

// The app's system clock is stepped as NTP steps a dual-boot machine's clock (libfaketime, with
// the steady clocks left alone) while a cloud voice speaks, and between two runs.
class ClockStepEndToEndTest : public CloudVoiceSteps {
protected:
    void SetUp() override
    {
        CloudVoiceSteps::SetUp();
        if (HasFatalFailure())
            return;
        const QString noFakeTime = fake_time::missing(LIBFAKETIME_PATH);
        ASSERT_TRUE(noFakeTime.isEmpty()) << noFakeTime.toStdString();
    }

    // The app with `book` (a new one when empty), its wall clock moved as the stamp file says.
    void startUnderFakeTime(const Home &home, const QString &book = {})
    {
        const fake_time::ScopedEnvironment env(LIBFAKETIME_PATH, stamp);
        start(home, book);
    }

    // The "error" of each answer to "v1/book/tts" so far.
    static std::vector<qint64> audioAnswers(devserver::Process &server)
    {
        std::vector<qint64> out;
        for (const auto &sent : server.requests("v1/book/tts")) {
            if (sent.answered())
                out.push_back(sent.error());
        }
        return out;
    }

    // The requests devserver recorded from the `from`th on, with the "error" of their answers
    // (-1: none yet).
    static QString answersFrom(devserver::Process &server, std::size_t from)
    {
        QString out;
        const auto all = server.requests();
        for (std::size_t i = from; i < all.size(); ++i)
            out += all[i].path() + QStringLiteral(": %1\n").arg(all[i].error());
        return out;
    }

    QString stamp;
};

// Logged in with a cloud voice, the book is read aloud; the app's clock is set a year forward,
// then to a day behind the real time: speech goes on, its next audio is asked for and accepted
// each time. Started again with the clock moved once more, the app waits for the server's time
// before its first requests: the version check is accepted, and the cloud voice speaks.
TEST_F(ClockStepEndToEndTest, ACloudVoiceGoesOnSpeakingWhenTheSystemClockIsStepped)
{
    devserver::Process server;
    std::optional<Home> home;
    QString book;
    prepare(server, home, QStringLiteral("时钟小书.txt"), book);
    if (HasFatalFailure())
        return;
    stamp = home->scratchFile("faketime-stamp");
    ASSERT_TRUE(fake_time::step(stamp, "+0"));
    startUnderFakeTime(*home, book);
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(app->waitForOutput("[Voice]voice list fetched")) << app->output().toStdString();
    ASSERT_NO_FATAL_FAILURE(openSettings());
    ASSERT_NO_FATAL_FAILURE(chooseCloudVoiceWithLogin(server, "clock_step_e2e_1_login.png"));
    const QStringList speakers = app_process::linesStartingWith(app->output(), "[TTS]setSpeaker:");
    ASSERT_FALSE(speakers.isEmpty());
    const QString chosen = speakers.constLast();

    recording = home->scratchFile("own-sink.raw");
    Recorder recorder(recording);
    ASSERT_TRUE(recorder.started()) << "parec did not start";
    ASSERT_NO_FATAL_FAILURE(readAloudAndHear());

    const struct {
        const char *name;
        QByteArray offset;
    } steps[] = {{"a year forward", "+365d"}, {"a year and a day back", "-1d"}};
    for (const auto &step : steps) {
        SCOPED_TRACE(step.name);
        const qsizetype at = app->mark();
        const std::size_t asked = audioAnswers(server).size();
        const std::size_t answered = server.requests().size();
        const qint64 heardFrom = recorded();
        ASSERT_TRUE(fake_time::step(stamp, step.offset));
        // The audio of a later task is asked for, signed after the step, while speech goes on.
        const bool askedAgain = app->waitUntil(
            [&](const QString &out) {
                return out.indexOf("[Request]the system clock stepped by", at) >= 0
                    && audioAnswers(server).size() > asked
                    && out.indexOf("[TTS]:complete - schedule next", at) >= 0;
            },
            90000);
        const QString since = app->output().mid(at);
        ASSERT_TRUE(askedAgain) << "no step seen or no audio asked for after it\n"
                                << answersFrom(server, answered).toStdString() << since.toStdString();
        for (const qint64 error : audioAnswers(server))
            EXPECT_EQ(error, 0) << "audio refused\n" << since.toStdString();
        EXPECT_FALSE(since.contains("播放错误")) << since.toStdString();
        EXPECT_FALSE(since.contains("[TTS]:>>>>>>>>>>>> END")) << since.toStdString();
        EXPECT_FALSE(since.contains("\"error\":10003")) << since.toStdString();
        // Heard on for a second after the step.
        EXPECT_TRUE(app->waitUntil(
            [&](const QString &) { return measure(recording, heardFrom, recorded()).audibleTenths >= 10; }, 30000))
            << "silent after the step";
    }
    recorder.stop();
    app->stop();

    // Stepped between two runs: the difference the first run kept is a month off.
    ASSERT_TRUE(fake_time::step(stamp, "+30d"));
    const std::size_t firstRun = server.requests().size();
    startUnderFakeTime(*home);
    if (HasFatalFailure())
        return;
    // The cloud voice is taken again once the catalogue has answered.
    ASSERT_TRUE(app->waitForOutput(chosen)) << chosen.toStdString() << "\n" << app->output().toStdString();
    ASSERT_TRUE(test_support::spinUntil([&] { return server.count("v1/book/getOnlineVersion") >= 2; }, 30000))
        << answersFrom(server, firstRun).toStdString();
    const qsizetype asked = app->mark();
    ASSERT_TRUE(app->keys({"space"}));
    ASSERT_NO_FATAL_FAILURE(expectCloudSpeechPlaying(asked));
    const QString answers = answersFrom(server, firstRun);
    EXPECT_FALSE(answers.contains(": 10003")) << answers.toStdString();
    EXPECT_TRUE(answers.contains("v1/book/getOnlineVersion: 0")) << answers.toStdString();
    EXPECT_TRUE(answers.contains("v1/book/tts: 0")) << answers.toStdString();
    EXPECT_FALSE(app->output().contains("[Upgrade]load online version failed")) << app->output().toStdString();
    app->stop();
}

} // namespace
