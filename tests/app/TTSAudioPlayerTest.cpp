#include "AudioRecording.h"
#include "BackendFixture.h"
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

// The Qt Multimedia adapter against real audio from devserver.
class QtUrlAudioPlayerTest : public backend::BackendTest {
protected:
    // Why the media backend cannot play here, or nothing.
    static std::optional<QString> noBackend()
    {
        QMediaPlayer probe;
        if (!probe.isAvailable())
            return QStringLiteral("Qt Multimedia has no media backend here");
        if (qgetenv("QT_MEDIA_BACKEND") == "ffmpeg")
            return std::nullopt;
        // The GStreamer backend needs the http source and the decoding bin.
        const QStringList dirs{"/usr/lib/x86_64-linux-gnu/gstreamer-1.0", "/usr/lib/gstreamer-1.0",
                               "/usr/lib64/gstreamer-1.0"};
        for (const char *plugin : {"libgstsoup.so", "libgstplayback.so", "libgstwavparse.so"}) {
            bool found = false;
            for (const QString &dir : dirs)
                found = found || QFileInfo::exists(dir + '/' + plugin);
            if (!found)
                return QStringLiteral("the GStreamer plug-in %1 is not installed").arg(plugin);
        }
        return std::nullopt;
    }

    // Longer than a source takes to load again at its place.
    static constexpr qint64 kStallMs = 4000;
    // Longer than the pauses of the speech and a reload at a new rate together.
    static constexpr qint64 kSilentMs = 2000;

    // No position reported for a while: playing, yet silent and never ending.
    static bool stalled(const QList<QPair<qint64, qint64>> &positions, const QElapsedTimer &clock)
    {
        return !positions.isEmpty() && clock.elapsed() - positions.last().first > kStallMs;
    }

    // What reaches the sound server's null sink (its monitor, recorded), which is what a listener
    // hears: a source can go on reporting positions while nothing of it is heard.
    struct Sink {
        QTemporaryDir dir;
        QString path = dir.filePath("sink.raw");
        audio_recording::Recorder recorder{path};

        qint64 bytes() const { return QFileInfo(path).size(); }
        int audibleTenthsSince(qint64 from) const
        {
            return audio_recording::measure(path, from, bytes()).audibleTenths;
        }
        // Recorded for more than kSilentMs since `from`, and nothing heard in the last kSilentMs.
        bool silentSince(qint64 from) const
        {
            const qint64 now = bytes();
            const qint64 quiet = kSilentMs * audio_recording::kRecordRate * 2 / 1000;
            return now - from > quiet && audio_recording::measure(path, now - quiet, now).audibleTenths == 0;
        }
    };

    // The positions from `from` on never go back: the listeners see no restart of the source.
    static void expectNoJumpBack(const QList<QPair<qint64, qint64>> &positions, qsizetype from)
    {
        for (qsizetype i = std::max<qsizetype>(from, 1); i < positions.size(); ++i)
            ASSERT_GE(positions.at(i).second, positions.at(i - 1).second - 100)
                << "the position jumped back from " << positions.at(i - 1).second << " to " << positions.at(i).second
                << " ms";
    }

    // Audio seconds a wall second from the first position `settleMs` past the one at `from` (the
    // sink takes a while to start) to the last.
    static double speed(const QList<QPair<qint64, qint64>> &positions, qsizetype from, qint64 settleMs = 300)
    {
        qsizetype start = from;
        while (start + 1 < positions.size() && positions.at(start).second < positions.at(from).second + settleMs)
            ++start;
        const auto [wallFrom, audioFrom] = positions.at(start);
        const auto [wallTo, audioTo] = positions.last();
        return double(audioTo - audioFrom) / double(std::max<qint64>(wallTo - wallFrom, 1));
    }

    // "wall:audio" pairs, to show in a failure.
    static std::string describe(const QList<QPair<qint64, qint64>> &positions)
    {
        QStringList pairs;
        for (const auto &[wall, audio] : positions)
            pairs << QStringLiteral("%1:%2").arg(wall).arg(audio);
        return pairs.join(' ').toStdString();
    }

    // What a player reports, positions with the wall time they came at.
    struct Heard {
        int completed = 0;
        QStringList errors;
        QStringList states;
        qint64 duration = 0;
        QList<QPair<qint64, qint64>> positions;
        QElapsedTimer clock;

        explicit Heard(QtUrlAudioPlayer &player)
        {
            clock.start();
            QObject::connect(&player, &UrlAudioPlayer::completed, [this] { ++completed; });
            QObject::connect(&player, &UrlAudioPlayer::errorOccurred, [this](int code, const QString &message) {
                errors << QString::number(code) + " " + message;
            });
            QObject::connect(&player, &UrlAudioPlayer::stateChanged, [this](UrlAudioPlayer::State s) {
                states << QMetaEnum::fromType<UrlAudioPlayer::State>().valueToKey(int(s));
            });
            QObject::connect(&player, &UrlAudioPlayer::durationChanged, [this](qint64 ms) { duration = ms; });
            QObject::connect(&player, &UrlAudioPlayer::positionChanged,
                             [this](qint64 ms) { positions.append({clock.elapsed(), ms}); });
        }

        // Waits for the end, an error or a stall; fails on a stall, saying after what. With `sink`,
        // silence there from `heardFrom` on is a stall too.
        void untilEnd(const char *after, const Sink *sink = nullptr, qint64 heardFrom = 0) const
        {
            const auto silent = [&] { return sink && sink->silentSince(heardFrom); };
            ASSERT_TRUE(test_support::spinUntil(
                [&] { return completed > 0 || !errors.isEmpty() || stalled(positions, clock) || silent(); }, 30000))
                << "no end and no error within 30 s";
            if (completed > 0 || !errors.isEmpty())
                return;
            ASSERT_FALSE(silent()) << "the audio stalled after " << after << ": nothing heard for " << kSilentMs
                                   << " ms, the last position " << positions.last().second << " of " << duration
                                   << " ms; states: " << states.join(' ').toStdString();
            ASSERT_FALSE(stalled(positions, clock))
                << "the audio stalled after " << after << ": no position for " << kStallMs << " ms, the last "
                << positions.last().second << " of " << duration << " ms; states: " << states.join(' ').toStdString();
        }
    };

    QString audioUrl(const QString &text)
    {
        std::optional<RequestError> error;
        testing::internal::CaptureStdout();
        const auto url = backend::run(TTSRequestApi::getAudioUrl(text, "aiqi", 1.0), &error, 15000);
        testing::internal::GetCapturedStdout();
        EXPECT_FALSE(error) << error->text().toStdString();
        return url.value_or(QString());
    }
};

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

// The GStreamer backend applies a rate by seeking, and an http source cannot seek on a server that
// answers no ranges (devserver, like many): the rate change ended the audio in an error. From the
// fetched file, the seek in a playing pipeline now and then left the sink's clock wrong: the source
// went on reporting positions while nothing of it was heard, mostly at the first changes of a
// source. So several sources take several changes each, and each change must be heard on the null
// sink, within a short silence, from where the source was.
TEST_F(QtUrlAudioPlayerTest, RateChangesWhileADevserverUrlPlaysGoOnFromThereAtEachNewRateAndAreHeard)
{
    const auto problem = noBackend();
    ASSERT_FALSE(problem) << problem->toStdString() << " (scripts/setup.sh installs what it needs)";
    const QString url = audioUrl(QStringLiteral("小草发芽了，燕子飞回来了，我们一起去公园里散步，看见很多很多的花。"
                                                "河边的柳树长出了新的叶子，小朋友们在草地上放风筝。"));
    ASSERT_TRUE(url.startsWith(server.baseUrl())) << url.toStdString();
    Sink sink;
    ASSERT_TRUE(sink.recorder.started()) << "parec did not start";

    QtUrlAudioPlayer player(QStringLiteral("book_tts"));
    Heard heard(player);
    // Each change differs from the rate before it, which the next source starts at.
    const std::vector<std::vector<double>> sources = {
        {1.5, 0.8, 2.0}, {1.2, 1.7, 1.0}, {1.6, 0.9, 2.0}, {1.3, 1.9, 1.1}, {1.5, 0.8, 1.8}};
    for (std::size_t source = 0; source < sources.size(); ++source) {
        SCOPED_TRACE("source " + std::to_string(source + 1));
        heard.positions.clear();
        heard.states.clear();
        const qint64 startedFrom = sink.bytes();
        player.play(QUrl(url));
        ASSERT_TRUE(test_support::spinUntil(
            [&] {
                return !heard.positions.isEmpty() && heard.positions.last().second >= 800
                    && sink.audibleTenthsSince(startedFrom) >= 3;
            },
            20000))
            << "the audio was not heard: " << heard.states.join(' ').toStdString() << " "
            << heard.errors.join(", ").toStdString();
        ASSERT_GT(heard.duration, 8000) << "too short to hear all the rate changes";

        for (const double rate : sources[source]) {
            SCOPED_TRACE(rate);
            const qsizetype before = heard.positions.size();
            const qint64 changedAt = heard.positions.last().second;
            const qint64 heardFrom = sink.bytes();
            player.setPlaybackRate(rate);
            // On from there, and heard again, before the next change.
            const auto wentOn = [&] {
                return heard.positions.last().second >= changedAt + 500 && sink.audibleTenthsSince(heardFrom) >= 3;
            };
            ASSERT_TRUE(test_support::spinUntil(
                [&] {
                    return wentOn() || heard.completed > 0 || !heard.errors.isEmpty() || sink.silentSince(heardFrom);
                },
                20000))
                << "neither on nor stalled within 20 s";
            ASSERT_TRUE(heard.errors.isEmpty())
                << "the rate change ended the audio: " << heard.errors.join(", ").toStdString();
            ASSERT_EQ(heard.completed, 0) << "the audio ended before the rate change was heard";
            ASSERT_FALSE(sink.silentSince(heardFrom) && !wentOn())
                << "the audio stalled after the change: nothing heard for " << kSilentMs << " ms, the last position "
                << heard.positions.last().second << " of " << heard.duration << " ms";
            ASSERT_GT(heard.positions.size(), before) << "no position after the rate change";
            EXPECT_GE(heard.positions.at(before).second, changedAt - 100) << "not from where it was";
        }
    }

    // The last source is heard on to its end at the last rate.
    const qsizetype last = heard.positions.size();
    heard.untilEnd("the last rate change", &sink, sink.bytes());
    if (HasFatalFailure())
        return;
    EXPECT_TRUE(heard.errors.isEmpty()) << "the rate change ended the audio: " << heard.errors.join(", ").toStdString();
    EXPECT_EQ(heard.completed, 1);
    EXPECT_EQ(heard.states.join(' ').toStdString(), "playing completed") << "a rate change stopped the source";
    expectNoJumpBack(heard.positions, 0);
    EXPECT_GE(heard.positions.last().second, heard.duration - 300);
    // Faster than the clock: 1.8 audio seconds a second, less what a busy machine takes off.
    ASSERT_GT(heard.positions.size(), last + 2) << "no position after the last rate change";
    EXPECT_GT(speed(heard.positions, last), 1.4) << "not faster after the last change: " << describe(heard.positions);
}

// The speech engine gives the rate just after each source, and the listener may change it while
// paused: the backend applies neither a rate given before the source has loaded nor one it takes
// for its current rate, and a paused pipeline that has played is not to be seeked for a new one.
TEST_F(QtUrlAudioPlayerTest, ARateGivenAsTheSourceStartsOrWhilePausedIsTheRateItPlaysAt)
{
    const auto problem = noBackend();
    ASSERT_FALSE(problem) << problem->toStdString() << " (scripts/setup.sh installs what it needs)";
    const QString url = audioUrl(QStringLiteral("小草发芽了，燕子飞回来了，我们一起去公园里散步，看见很多很多的花。"));
    ASSERT_TRUE(url.startsWith(server.baseUrl())) << url.toStdString();

    QtUrlAudioPlayer player(QStringLiteral("book_tts"));
    Heard heard(player);

    // Two sources in a row, each given the same rate as it starts, as the engine does.
    for (int source = 1; source <= 2; ++source) {
        SCOPED_TRACE(source);
        heard.positions.clear();
        heard.states.clear();
        player.play(QUrl(url));
        player.setPlaybackRate(2.0);
        ASSERT_TRUE(test_support::spinUntil([&] { return !heard.positions.isEmpty() && heard.positions.last().second >= 2400; }, 20000))
            << "the audio did not play: " << heard.states.join(' ').toStdString() << " " << heard.errors.join(", ").toStdString();
        ASSERT_GT(heard.duration, 3000) << "too short to hear a rate change";
        EXPECT_GT(speed(heard.positions, 0), 1.6)
            << "the rate given as the source started was not applied: " << describe(heard.positions);
    }

    player.pause();
    ASSERT_TRUE(test_support::spinUntil([&] { return heard.states.contains("paused"); }, 5000)) << heard.states.join(' ').toStdString();
    test_support::spinUntil([] { return false; }, 200);
    const qint64 pausedAt = heard.positions.last().second;
    player.setPlaybackRate(1.0);
    const qsizetype before = heard.positions.size();
    test_support::spinUntil([] { return false; }, 500);
    EXPECT_EQ(heard.positions.size(), before) << "the paused source moved on at the rate change";
    EXPECT_EQ(heard.states.join(' ').toStdString(), "playing paused");

    player.resume();
    heard.untilEnd("the resume");
    if (HasFatalFailure())
        return;
    EXPECT_TRUE(heard.errors.isEmpty()) << heard.errors.join(", ").toStdString();
    EXPECT_EQ(heard.states.join(' ').toStdString(), "playing paused playing completed");
    EXPECT_EQ(heard.completed, 1);
    ASSERT_GT(heard.positions.size(), before + 2) << "no position after the resume";
    EXPECT_GE(heard.positions.at(before).second, pausedAt - 100) << "the resume did not go on from where it was";
    expectNoJumpBack(heard.positions, before);
    EXPECT_LT(speed(heard.positions, before), 1.4) << "still at the rate before the pause: " << describe(heard.positions);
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

// The files fetched into, by any player: their names, sorted.
QStringList fetchedFiles()
{
    QStringList names = QDir(FetchedAudioFiles::folder()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    for (QString &name : names)
        name = QDir(FetchedAudioFiles::folder()).filePath(name);
    return names;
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
    ASSERT_TRUE(test_support::spinUntil([&] { return server.count(path) == 1; }, 10000))
        << "the audio was not asked for";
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

// The child's part of the next test: a player that plays the URL it is given until it is killed.
TEST(FetchedAudioChild, DISABLED_PlaysUntilKilled)
{
    QtUrlAudioPlayer player(QStringLiteral("book_tts"));
    bool playing = false;
    QObject::connect(&player, &UrlAudioPlayer::positionChanged, [&](qint64) { playing = true; });
    player.play(QUrl(qEnvironmentVariable("QUORVEL_CHILD_AUDIO_URL")));
    ASSERT_TRUE(test_support::spinUntil([&] { return playing; }, 20000));
    std::printf("playing\n");
    std::fflush(stdout);
    // Until the test kills it.
    test_support::spinUntil([] { return false; }, 60000);
}

// kill -9 while a fetched source plays leaves its file; a start removes it, and neither the file
// a player of another process still plays nor a file of another name in the folder.
TEST_F(QtUrlAudioPlayerTest, AStartRemovesTheAudioAKilledPlayerLeftButNotOneThatPlays)
{
    const auto problem = noBackend();
    ASSERT_FALSE(problem) << problem->toStdString() << " (scripts/setup.sh installs what it needs)";
    const QString url = audioUrl(QStringLiteral("小草发芽了，燕子飞回来了，我们一起去公园里散步，看见很多很多的花。"));
    ASSERT_TRUE(url.startsWith(server.baseUrl())) << url.toStdString();
    FetchedAudioFiles::removeLeftovers();
    ASSERT_TRUE(fetchedFiles().isEmpty()) << fetchedFiles().join(' ').toStdString();
    ASSERT_TRUE(QDir().mkpath(FetchedAudioFiles::folder()));
    QFile notOurs(QDir(FetchedAudioFiles::folder()).filePath("notes.txt"));
    ASSERT_TRUE(notOurs.open(QIODevice::WriteOnly) && notOurs.write("kept") == 4);
    notOurs.close();

    QProcess child;
    child.setProcessEnvironment([&] {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QUORVEL_CHILD_AUDIO_URL", url);
        return environment;
    }());
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_also_run_disabled_tests", "--gtest_filter=FetchedAudioChild.*"});
    ASSERT_TRUE(child.waitForStarted());
    QByteArray said;
    ASSERT_TRUE(test_support::spinUntil([&] {
        said += child.readAllStandardOutput();
        return said.contains("playing\n") || child.state() == QProcess::NotRunning;
    }, 30000));
    ASSERT_TRUE(said.contains("playing\n")) << said.constData();
    const QStringList killedFile = fetchedFiles().filter("fetched-");
    ASSERT_EQ(killedFile.size(), 1);
    child.kill();
    ASSERT_TRUE(child.waitForFinished());
    ASSERT_TRUE(QFileInfo::exists(killedFile.first())) << "the killed player's file went with it";

    // This process plays a source as well.
    QtUrlAudioPlayer player(QStringLiteral("book_tts"));
    Heard heard(player);
    player.play(QUrl(url));
    ASSERT_TRUE(test_support::spinUntil([&] { return !heard.positions.isEmpty() || !heard.errors.isEmpty(); }, 20000));
    ASSERT_TRUE(heard.errors.isEmpty()) << heard.errors.join(", ").toStdString();
    const QStringList files = fetchedFiles();
    ASSERT_EQ(files.size(), 3) << files.join(' ').toStdString();

    EXPECT_EQ(FetchedAudioFiles::removeLeftovers(), 1);
    QStringList left = files;
    left.removeOne(killedFile.first());
    EXPECT_EQ(fetchedFiles().join(' ').toStdString(), left.join(' ').toStdString());
    heard.untilEnd("the removal");
    EXPECT_TRUE(heard.errors.isEmpty()) << heard.errors.join(", ").toStdString();
    EXPECT_EQ(heard.completed, 1);
}

// Another start may take a file for a leftover just after it was made, before its lock: the file
// is made again, and the one handed out is there and held.
TEST(FetchedAudioFilesTest, AFileTakenForALeftoverBeforeItsLockIsMadeAgain)
{
    QString taken;
    FetchedAudioFiles::setBeforeLockForTest([&](QTemporaryFile &file) {
        if (!taken.isEmpty())
            return;
        taken = file.fileName();
        EXPECT_EQ(FetchedAudioFiles::removeLeftovers(), 1);
    });
    QString error;
    const std::unique_ptr<QTemporaryFile> file = FetchedAudioFiles::create(&error);
    FetchedAudioFiles::setBeforeLockForTest({});
    ASSERT_TRUE(file) << error.toStdString();
    ASSERT_FALSE(taken.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(taken));
    EXPECT_TRUE(QFileInfo::exists(file->fileName())) << file->fileName().toStdString();
    EXPECT_EQ(FetchedAudioFiles::removeLeftovers(), 0);
    EXPECT_TRUE(QFileInfo::exists(file->fileName()));
    const QFileDevice::Permissions owner = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser;
    EXPECT_EQ(QFileInfo(file->fileName()).permissions() & ~owner, QFileDevice::Permissions());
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
