#include "UrlAudioPlayerFixture.h"
#include "fakes/FakeUrlAudioPlayer.h"

#include "base/tts/TTSPlayerEventListener.h"
#include "base/tts/TTSTask.h"
#include "base/tts/platform/TTSRequestApi.h"
#include "base/tts/player/FetchedAudioFiles.h"
#include "base/tts/player/QtUrlAudioPlayer.h"
#include "base/tts/player/TTSAudioPlayer.h"
#include "framework/core/VirtualTimeSource.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonObject>
#include <QMediaPlayer>
#include <QMetaEnum>
#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace {

using url_audio_test::QtUrlAudioPlayerTest;
using url_audio_test::fetchedFiles;

// What the engine hears from a player, one entry a report.
class RecordingListener : public TTSPlayerEventListener {
public:
    QStringList events;
    QList<double> progress;

    void onPlayerStart() override { events << "start"; }
    void onPlayerProgress(double p) override
    {
        progress << p;
        if (events.isEmpty() || events.last() != "progress")
            events << "progress";
    }
    void onPlayerCompleted() override { events << "completed"; }
    void onPlayerError(int code, const QString &message) override
    {
        events << QStringLiteral("error %1 %2").arg(code).arg(message);
    }
    void onPlayerStateChanged(TTSPlayerState state) override { events << ttsPlayerStateText(state); }
    void onPlayerOutputMissing() override { events << "output missing"; }
};

TTSTask taskWithSource(std::optional<QString> source)
{
    auto piece = std::make_shared<TTSSplitText>();
    piece->text = QStringLiteral("第一章 你好。");
    TTSTask task({piece}, 1);
    task.audioSource = std::move(source);
    return task;
}

class TTSAudioPlayerTest : public ::testing::Test {
protected:
    VirtualTimeSource time;
    FakeUrlAudioPlayer *url = nullptr;
    std::unique_ptr<TTSAudioPlayer> player;
    RecordingListener listener;

    void SetUp() override
    {
        auto fake = std::make_unique<FakeUrlAudioPlayer>();
        url = fake.get();
        player = std::make_unique<TTSAudioPlayer>(std::move(fake));
        player->setListener(&listener);
    }
};

TEST_F(TTSAudioPlayerTest, PlaysAUrlToItsEndReportingStartProgressAndCompletion)
{
    EXPECT_EQ(url->playerId(), "book_tts");
    player->play(taskWithSource("http://127.0.0.1:1/audio/a.wav"));
    ASSERT_EQ(url->played, QList<QUrl>{QUrl("http://127.0.0.1:1/audio/a.wav")});
    EXPECT_EQ(listener.events, QStringList{"TTSPlayerState.playing"});

    // Nothing is audible before the duration is known.
    time.advance(49);
    EXPECT_FALSE(player->started());
    time.advance(1);
    EXPECT_TRUE(player->started());
    EXPECT_EQ(player->duration(), 1000);
    time.advance(1000);

    EXPECT_EQ(listener.events,
              (QStringList{"TTSPlayerState.playing", "start", "progress", "TTSPlayerState.finished", "completed"}));
    ASSERT_FALSE(listener.progress.isEmpty());
    EXPECT_EQ(listener.progress.first(), 0.0);
    EXPECT_EQ(listener.progress.last(), 1.0);
    EXPECT_TRUE(std::is_sorted(listener.progress.begin(), listener.progress.end()));
    EXPECT_EQ(listener.progress.size(), 11);

    // The next task of the same player is a new source: it reports its start again.
    listener.events.clear();
    player->play(taskWithSource("http://127.0.0.1:1/audio/b.wav"));
    time.advance(60);
    EXPECT_EQ(listener.events, (QStringList{"TTSPlayerState.playing", "start", "progress"}));
}

TEST_F(TTSAudioPlayerTest, ATaskWithoutAUsableSourceFailsAtOnceInsteadOfWaitingForever)
{
    struct Row {
        const char *name;
        std::optional<QString> source;
    } rows[] = {{"no source", std::nullopt}, {"an empty URL", QString()}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        listener.events.clear();
        url->played.clear();
        player->play(taskWithSource(row.source));
        EXPECT_EQ(listener.events, QStringList{QStringLiteral("error -2 播放错误")});
        EXPECT_TRUE(url->played.isEmpty());
        time.advance(5000);
        EXPECT_EQ(listener.events.size(), 1);
    }
}

TEST_F(TTSAudioPlayerTest, AZeroDurationGivesNoStartAndNoProgressButStillCompletes)
{
    url->durations.insert("http://127.0.0.1:1/audio/empty.wav", 0);
    player->play(taskWithSource("http://127.0.0.1:1/audio/empty.wav"));
    time.advance(500);
    EXPECT_EQ(listener.events, (QStringList{"TTSPlayerState.playing", "TTSPlayerState.finished", "completed"}));
    EXPECT_FALSE(player->started());
}

TEST_F(TTSAudioPlayerTest, APositionPastTheDurationCountsAsTheEndOfTheText)
{
    player->play(taskWithSource("http://127.0.0.1:1/audio/a.wav"));
    time.advance(60);
    emit url->positionChanged(1500);
    EXPECT_EQ(listener.progress.last(), 1.0);
}

TEST_F(TTSAudioPlayerTest, ErrorsOfTheUrlPlayerReachTheListenerOnceWithTheirCodeAndMessage)
{
    url->failures.insert("http://127.0.0.1:1/audio/missing.wav", {3, "Not Found"});
    player->play(taskWithSource("http://127.0.0.1:1/audio/missing.wav"));
    time.advance(100);
    EXPECT_EQ(listener.events, (QStringList{"TTSPlayerState.playing", "error 3 Not Found"}));

    // What the failed source reports afterwards is not passed on.
    emit url->errorOccurred(1, "again");
    emit url->positionChanged(10);
    emit url->completed();
    EXPECT_EQ(listener.events.size(), 2);
}

TEST_F(TTSAudioPlayerTest, StopCleansUpEvenWhenAlreadyStoppedAndSilencesTheOldSource)
{
    player->play(taskWithSource("http://127.0.0.1:1/audio/a.wav"));
    time.advance(300);
    ASSERT_TRUE(player->started());

    player->stop();
    EXPECT_FALSE(player->started());
    EXPECT_FALSE(player->duration());
    EXPECT_FALSE(url->hasSource());
    EXPECT_EQ(url->state(), UrlAudioPlayer::State::stopped);
    const int stops = url->stops;

    // A late report of the stopped source changes nothing.
    listener.events.clear();
    emit url->durationChanged(900);
    emit url->positionChanged(800);
    emit url->completed();
    emit url->stateChanged(UrlAudioPlayer::State::completed);
    EXPECT_TRUE(listener.events.isEmpty());
    EXPECT_FALSE(player->duration());

    // A second stop still reaches the URL player and reports nothing.
    player->stop();
    EXPECT_EQ(url->stops, stops + 1);
    time.advance(2000);
    EXPECT_TRUE(listener.events.isEmpty());

    // And the player plays again afterwards.
    player->play(taskWithSource("http://127.0.0.1:1/audio/b.wav"));
    time.advance(1100);
    EXPECT_TRUE(listener.events.contains("start"));
    EXPECT_EQ(listener.events.last(), "completed");
}

TEST_F(TTSAudioPlayerTest, PauseResumeAndRateGoToTheUrlPlayer)
{
    player->play(taskWithSource("http://127.0.0.1:1/audio/a.wav"));
    time.advance(250);
    player->pause();
    const qint64 at = url->position();
    time.advance(1000);
    EXPECT_EQ(url->position(), at);
    player->resume();
    time.advance(1000);

    testing::internal::CaptureStdout();
    player->setRate(1.5, true);
    player->setRate(1.0);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("[TTS]:setRate-player:1.5\n"), std::string::npos) << out;
    EXPECT_NE(out.find("[TTS]:setRate-player:1.0\n"), std::string::npos) << out;
    EXPECT_EQ(url->rate, 1.0);

    EXPECT_EQ(listener.events, (QStringList{"TTSPlayerState.playing", "start", "progress", "TTSPlayerState.paused",
                                            "TTSPlayerState.playing", "progress", "TTSPlayerState.finished",
                                            "completed"}));
}

// Speech never shows `playing` while nothing can be heard: without a sound output, from its start
// or lost midway, the task waits as `loading`, says why once, and goes on at its place when the
// output is back.
TEST_F(TTSAudioPlayerTest, WithoutASoundOutputATaskWaitsAsLoadingAndGoesOnAtItsPlace)
{
    url->setOutput(false);
    player->play(taskWithSource("http://127.0.0.1:1/audio/a.wav"));
    time.advance(url->loadMs);
    EXPECT_EQ(listener.events, (QStringList{"TTSPlayerState.playing", "TTSPlayerState.loading", "output missing"}));
    time.advance(5000);
    EXPECT_EQ(listener.events.size(), 3) << listener.events.join(", ").toStdString();
    EXPECT_FALSE(player->started());

    listener.events.clear();
    url->setOutput(true);
    EXPECT_EQ(listener.events, QStringList{"TTSPlayerState.playing"});
    time.advance(url->loadMs + 3 * url->tickMs);
    EXPECT_EQ(listener.events, (QStringList{"TTSPlayerState.playing", "start", "progress"}));
    ASSERT_FALSE(listener.progress.isEmpty());
    const double heard = listener.progress.last();
    EXPECT_GT(heard, 0.0);

    // Lost midway: no progress while it waits, then on from where it was.
    listener.events.clear();
    url->setOutput(false);
    EXPECT_EQ(listener.events, (QStringList{"TTSPlayerState.loading", "output missing"}));
    time.advance(3000);
    EXPECT_EQ(listener.progress.last(), heard);
    url->setOutput(true);
    time.advance(url->tickMs);
    EXPECT_GT(listener.progress.last(), heard);
    EXPECT_LT(listener.progress.last(), heard + 0.2) << "started over";
    time.advance(url->defaultDurationMs);
    EXPECT_EQ(listener.events, (QStringList{"TTSPlayerState.loading", "output missing", "TTSPlayerState.playing",
                                            "progress", "TTSPlayerState.finished", "completed"}));
    EXPECT_EQ(url->played.size(), 1) << "the source was not played again from its start";
}

// Pause and play work throughout a wait: a pause is kept when the output comes back, a play
// while it is still missing waits again and says so again, and a stop ends the wait for good.
TEST_F(TTSAudioPlayerTest, PausePlayAndStopWhileTheSoundOutputIsMissing)
{
    player->play(taskWithSource("http://127.0.0.1:1/audio/a.wav"));
    time.advance(url->loadMs + 2 * url->tickMs);
    url->setOutput(false);
    listener.events.clear();

    player->pause();
    EXPECT_EQ(listener.events, QStringList{"TTSPlayerState.paused"});
    player->resume();
    EXPECT_EQ(listener.events, (QStringList{"TTSPlayerState.paused", "TTSPlayerState.loading", "output missing"}));

    // Back while paused: still paused, and playing at once on resume.
    player->pause();
    listener.events.clear();
    url->setOutput(true);
    EXPECT_TRUE(listener.events.isEmpty()) << listener.events.join(", ").toStdString();
    player->resume();
    time.advance(url->tickMs);
    EXPECT_EQ(listener.events, (QStringList{"TTSPlayerState.playing", "progress"}));

    // Lost while paused: told at resume.
    player->pause();
    listener.events.clear();
    url->setOutput(false);
    EXPECT_TRUE(listener.events.isEmpty()) << listener.events.join(", ").toStdString();
    player->resume();
    EXPECT_EQ(listener.events, (QStringList{"TTSPlayerState.loading", "output missing"}));

    // Stopped while waiting: the output's return plays nothing.
    player->stop();
    listener.events.clear();
    url->setOutput(true);
    time.advance(5000);
    EXPECT_TRUE(listener.events.isEmpty()) << listener.events.join(", ").toStdString();
    player->play(taskWithSource("http://127.0.0.1:1/audio/b.wav"));
    time.advance(url->loadMs + url->defaultDurationMs);
    EXPECT_EQ(listener.events.last(), "completed");
}

TEST_F(TTSAudioPlayerTest, WithoutAListenerNothingIsReported)
{
    player->setListener(nullptr);
    player->play(taskWithSource(std::nullopt));
    player->play(taskWithSource("http://127.0.0.1:1/audio/a.wav"));
    time.advance(2000);
    player->stop();
    EXPECT_TRUE(listener.events.isEmpty());
}

// The engine stops and drops its player from inside the player's reports (an error, the end of
// a chapter); the URL player must outlive the report it is emitting.
TEST_F(TTSAudioPlayerTest, ThePlayerCanBeDroppedFromInsideItsOwnReports)
{
    class DroppingListener : public RecordingListener {
    public:
        std::function<void()> drop;
        void onPlayerCompleted() override
        {
            RecordingListener::onPlayerCompleted();
            drop();
        }
    } dropping;
    QPointer<UrlAudioPlayer> urlPlayer(url);
    dropping.drop = [&] {
        player->setListener(nullptr);
        player->stop();
        player.reset();
        EXPECT_FALSE(urlPlayer.isNull());
    };
    player->setListener(&dropping);
    player->play(taskWithSource("http://127.0.0.1:1/audio/a.wav"));
    time.advance(2000);
    EXPECT_EQ(dropping.events.last(), "completed");
    EXPECT_FALSE(player);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(urlPlayer.isNull());
}

TEST_F(QtUrlAudioPlayerTest, PlaysADevserverUrlToItsEndAndReportsAMissingOne)
{
    const auto problem = noBackend();
    ASSERT_FALSE(problem) << problem->toStdString() << " (scripts/setup.sh installs what it needs)";
    const QString url = audioUrl(QStringLiteral("你好，世界。"));
    ASSERT_TRUE(url.startsWith(server.baseUrl())) << url.toStdString();

    QtUrlAudioPlayer player(QStringLiteral("book_tts"));
    int completed = 0;
    QList<QPair<int, QString>> errors;
    QStringList states;
    QList<qint64> durations;
    QList<qint64> positions;
    QObject::connect(&player, &UrlAudioPlayer::completed, [&] { ++completed; });
    QObject::connect(&player, &UrlAudioPlayer::errorOccurred,
                     [&](int code, const QString &message) { errors.append({code, message}); });
    QObject::connect(&player, &UrlAudioPlayer::stateChanged, [&](UrlAudioPlayer::State s) {
        states << QMetaEnum::fromType<UrlAudioPlayer::State>().valueToKey(int(s));
    });
    QObject::connect(&player, &UrlAudioPlayer::durationChanged, [&](qint64 ms) { durations << ms; });
    QObject::connect(&player, &UrlAudioPlayer::positionChanged, [&](qint64 ms) { positions << ms; });
    const auto settle = [] { test_support::spinUntil([] { return false; }, 200); };

    player.play(QUrl(url));
    ASSERT_TRUE(test_support::spinUntil([&] { return completed > 0 || !errors.isEmpty(); }, 20000))
        << "no end and no error within 20 s";
    ASSERT_TRUE(errors.isEmpty()) << errors.first().second.toStdString();
    // Let any stray report of the ended source arrive.
    settle();
    EXPECT_EQ(completed, 1);
    ASSERT_FALSE(durations.isEmpty());
    EXPECT_GT(durations.last(), 100);
    EXPECT_FALSE(positions.isEmpty());
    // The end is reported as completed, never as a plain stop the engine would take for one.
    EXPECT_EQ(states, (QStringList{"playing", "completed"}));

    // A resume after the end does not play the audio again.
    player.resume();
    settle();
    EXPECT_EQ(completed, 1);

    // A URL that does not exist ends in one error report.
    player.play(QUrl(server.baseUrl() + "audio/none.wav"));
    ASSERT_TRUE(test_support::spinUntil([&] { return !errors.isEmpty(); }, 20000));
    settle();
    ASSERT_EQ(errors.size(), 1);
    EXPECT_GT(errors.first().first, 0);
    EXPECT_FALSE(errors.first().second.isEmpty());
    EXPECT_EQ(completed, 1);

    // Stopped while it plays: one stopped report for two stops, and the audio never ends as
    // completed.
    states.clear();
    player.play(QUrl(url));
    ASSERT_TRUE(test_support::spinUntil([&] { return states.contains("playing"); }, 20000))
        << states.join(' ').toStdString();
    states.clear();
    player.stop();
    player.stop();
    settle();
    EXPECT_EQ(states, QStringList{"stopped"});
    EXPECT_EQ(completed, 1);
    EXPECT_EQ(errors.size(), 1);
}

// A source is fetched before it plays: a pause meanwhile holds it, and a stop drops it.
TEST_F(QtUrlAudioPlayerTest, APauseOrStopWhileTheSourceIsFetchedIsKept)
{
    const auto problem = noBackend();
    ASSERT_FALSE(problem) << problem->toStdString() << " (scripts/setup.sh installs what it needs)";
    const QString url = audioUrl(QStringLiteral("你好，世界。"));
    ASSERT_TRUE(url.startsWith(server.baseUrl())) << url.toStdString();
    // Held back by devserver, so the fetch is still under way when the pause comes.
    ASSERT_TRUE(server.script("*", {{"mode", "delay"}, {"delayMs", 600}}));

    QtUrlAudioPlayer player(QStringLiteral("book_tts"));
    int completed = 0;
    int positions = 0;
    QStringList states;
    QObject::connect(&player, &UrlAudioPlayer::completed, [&] { ++completed; });
    QObject::connect(&player, &UrlAudioPlayer::positionChanged, [&](qint64) { ++positions; });
    QObject::connect(&player, &UrlAudioPlayer::stateChanged, [&](UrlAudioPlayer::State s) {
        states << QMetaEnum::fromType<UrlAudioPlayer::State>().valueToKey(int(s));
    });
    const auto settle = [](int ms) { test_support::spinUntil([] { return false; }, ms); };

    player.play(QUrl(url));
    player.pause();
    settle(1500);
    EXPECT_EQ(states.join(' ').toStdString(), "paused");
    EXPECT_EQ(positions, 0) << "the paused source played";
    player.resume();
    ASSERT_TRUE(test_support::spinUntil([&] { return completed > 0; }, 20000)) << states.join(' ').toStdString();
    EXPECT_EQ(states.join(' ').toStdString(), "paused playing completed");

    // Stopped while fetched: it never plays.
    ASSERT_TRUE(server.script("*", {{"mode", "delay"}, {"delayMs", 600}}));
    states.clear();
    player.play(QUrl(url));
    player.stop();
    settle(1500);
    EXPECT_EQ(states.join(' ').toStdString(), "stopped");
    EXPECT_EQ(completed, 1);
}

// A server that sends the audio a byte now and then never lets the transfer timeout fire: the
// fetch's deadline ends it in the player's error, as a stall's timeout does, and its file goes.
// A source fetched in time plays on past that deadline.
TEST_F(QtUrlAudioPlayerTest, AFetchThatTricklesOnEndsInAnErrorAtItsDeadline)
{
    const auto problem = noBackend();
    ASSERT_FALSE(problem) << problem->toStdString() << " (scripts/setup.sh installs what it needs)";
    const QString url = audioUrl(QStringLiteral("你好，世界。"));
    ASSERT_TRUE(url.startsWith(server.baseUrl())) << url.toStdString();
    const QString path = QUrl(url).path().mid(1);
    ASSERT_TRUE(server.script(path, {{"mode", "trickle"}, {"delayMs", 50}}));
    // After the signed request, whose time the server checks.
    VirtualTimeSource time(QDateTime::currentMSecsSinceEpoch());

    QtUrlAudioPlayer player(QStringLiteral("book_tts"));
    Heard heard(player);
    player.play(QUrl(url));
    // The sound output found, in real time, before virtual time passes the probe's own limit.
    ASSERT_TRUE(test_support::spinUntil([&] { return server.count(path) == 1 && player.outputFound(); }, 10000))
        << "the audio was not asked for, or the sound output not found";
    ASSERT_EQ(fetchedFiles().size(), 1);
    time.advance(QtUrlAudioPlayer::kFetchDeadlineMs - 1);
    EXPECT_TRUE(heard.errors.isEmpty()) << heard.errors.join(", ").toStdString();
    time.advance(1);
    ASSERT_TRUE(test_support::spinUntil([&] { return !heard.errors.isEmpty(); }, 10000)) << "the trickle went on";
    EXPECT_EQ(heard.errors.join(", ").toStdString(),
              QStringLiteral("%1 the audio did not arrive within 30 s")
                  .arg(int(QMediaPlayer::ResourceError))
                  .toStdString());
    EXPECT_TRUE(heard.positions.isEmpty());
    EXPECT_EQ(heard.completed, 0);
    EXPECT_TRUE(fetchedFiles().isEmpty()) << fetchedFiles().join(' ').toStdString();

    // Fetched in time: the deadline is over for it.
    player.play(QUrl(url));
    ASSERT_TRUE(test_support::spinUntil([&] { return !heard.positions.isEmpty() || heard.errors.size() > 1; }, 20000))
        << heard.errors.join(", ").toStdString();
    time.advance(2 * QtUrlAudioPlayer::kFetchDeadlineMs);
    ASSERT_TRUE(test_support::spinUntil([&] { return heard.completed > 0 || heard.errors.size() > 1; }, 20000));
    EXPECT_EQ(heard.errors.size(), 1) << heard.errors.join(", ").toStdString();
    EXPECT_EQ(heard.completed, 1);
}

// The server names the audio's address, for speech as for a voice's demo. Another scheme than
// http(s) would have the media player open whatever file or device of this machine it names: the
// player refuses it with its error, which the engine hears once, and nothing is played.
TEST_F(QtUrlAudioPlayerTest, AnAudioAddressOfAnotherSchemeFromTheServerIsRefused)
{
    const auto problem = noBackend();
    ASSERT_FALSE(problem) << problem->toStdString() << " (scripts/setup.sh installs what it needs)";
    // Real audio in a file of this machine: played, it would be heard to its end.
    const QString served = audioUrl(QStringLiteral("你好。"));
    const QString wav = QDir(server.dataDir()).filePath("audio/" + QUrl(served).fileName());
    ASSERT_TRUE(QFileInfo(wav).isFile()) << wav.toStdString();
    QFile wavFile(wav);
    ASSERT_TRUE(wavFile.open(QIODevice::ReadOnly));
    const QByteArray wavBytes = wavFile.readAll();

    const struct {
        const char *what;
        QString address;
    } rows[] = {
        {"a file", QUrl::fromLocalFile(wav).toString()},
        {"a device", QStringLiteral("file:///dev/zero")},
        {"a path without a scheme", wav},
        {"the audio itself", QStringLiteral("data:audio/wav;base64,") + QString::fromLatin1(wavBytes.toBase64())},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        ASSERT_TRUE(server.script("v1/book/tts", {{"mode", "answer"}, {"data", QJsonObject{{"url", row.address}}}}));
        const QString named = audioUrl(QStringLiteral("再见。"));
        ASSERT_EQ(named, row.address);

        TTSAudioPlayer player(std::make_unique<QtUrlAudioPlayer>(QStringLiteral("book_tts")));
        RecordingListener heard;
        player.setListener(&heard);
        player.play(taskWithSource(named));
        ASSERT_TRUE(test_support::spinUntil(
            [&] { return heard.events.contains("completed") || heard.events.filter("error").size() > 0; }, 20000))
            << heard.events.join(", ").toStdString();
        EXPECT_EQ(heard.events.join(", ").toStdString(),
                  QStringLiteral("error %1 refused an audio address of the scheme \"%2\"")
                      .arg(int(QMediaPlayer::AccessDeniedError))
                      .arg(QUrl(row.address).scheme())
                      .toStdString());
        player.setListener(nullptr);
    }
}

// The child's part of the next test: a player whose last owner is an event still waiting when
// the application ends, as the engine leaves a player it drops.
TEST(TTSAudioPlayerEndChild, DISABLED_LeavesAPlayerInAWaitingEvent)
{
    auto player = std::make_shared<TTSAudioPlayer>(std::make_unique<FakeUrlAudioPlayer>());
    QMetaObject::invokeMethod(QCoreApplication::instance(), [player] { (void)player; }, Qt::QueuedConnection);
}

TEST(TTSAudioPlayerEndTest, APlayerDroppedAsTheAppEndsDoesNotHoldUpItsEnd)
{
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_also_run_disabled_tests", "--gtest_filter=TTSAudioPlayerEndChild.*"});
    ASSERT_TRUE(child.waitForStarted());
    const bool ended = child.waitForFinished(30000);
    if (!ended) {
        child.kill();
        child.waitForFinished();
    }
    EXPECT_TRUE(ended) << "the application never ended";
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << child.readAll().constData();
}

} // namespace
