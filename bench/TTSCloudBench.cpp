// tts_cloud_bench [RUNS]
// The gap between two cloud tasks in the app's own speech engine: a devserver on loopback
// synthesises the audio, the cloud platform fetches the URLs, the engine prepares the following
// task while the current one plays, and the cloud player plays them with Qt Multimedia. The first
// task is a chapter heading, heard for about a second (shorter than the 2 s wait before the next
// request); the second a long sentence. Prints, per run, the time from the end of the heading's
// audio to the start of the sentence's (both as the player reports them), and the largest
// against the 300 ms target.

#include "BenchDevServer.h"

#include "base/network/Request.h"
#include "base/tts/TTSCloudParts.h"
#include "base/tts/TTSPlayer.h"
#include "base/tts/TTSPlayerEventListener.h"
#include "base/tts/TTSService.h"
#include "base/tts/TTSSpeaker.h"
#include "base/tts/player/TTSAudioPlayer.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMediaPlayer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>

#include <unistd.h>

namespace {

constexpr qint64 kTargetGapMs = 300;

// When the players of the current run reported their starts and ends, in ms of its clock.
struct Marks {
    QElapsedTimer clock;
    QList<qint64> starts;
    QList<qint64> ends;
};

Marks &marks()
{
    static Marks m;
    return m;
}

// The app's cloud player, noting the times of its reports on their way to the engine.
class TimedPlayer : public TTSPlayer, public TTSPlayerEventListener {
public:
    TimedPlayer() { _inner.setListener(this); }

    void play(const TTSTask &task) override { _inner.play(task); }
    void pause() override { _inner.pause(); }
    void resume() override { _inner.resume(); }
    void stop() override { _inner.stop(); }
    void setRate(double rate, bool reloadImmediately) override { _inner.setRate(rate, reloadImmediately); }
    std::optional<qint64> remainingMs() const override { return _inner.remainingMs(); }

    void onPlayerStart() override
    {
        marks().starts << marks().clock.elapsed();
        if (TTSPlayerEventListener *l = listener())
            l->onPlayerStart();
    }
    void onPlayerProgress(double progress) override
    {
        if (TTSPlayerEventListener *l = listener())
            l->onPlayerProgress(progress);
    }
    void onPlayerCompleted() override
    {
        marks().ends << marks().clock.elapsed();
        if (TTSPlayerEventListener *l = listener())
            l->onPlayerCompleted();
    }
    void onPlayerError(int code, const QString &message) override
    {
        if (TTSPlayerEventListener *l = listener())
            l->onPlayerError(code, message);
    }
    void onPlayerStateChanged(TTSPlayerState state) override
    {
        if (TTSPlayerEventListener *l = listener())
            l->onPlayerStateChanged(state);
    }

private:
    TTSAudioPlayer _inner;
};

struct Run {
    qint64 firstAudioMs = -1;
    qint64 gapMs = -1;
    QString problem;
};

Run runOnce(int index, const std::shared_ptr<TTSSpeaker> &speaker)
{
    Run run;
    marks() = {};
    marks().clock.start();
    TTSService engine;
    std::optional<QString> failure;
    bool completed = false;
    engine.onSpeakFailed = [&](int code, const QString &message) {
        failure = QStringLiteral("speech failed %1 %2").arg(code).arg(message);
    };
    engine.onSpeakCompleted = [&] { completed = true; };
    [](TTSService &e, std::shared_ptr<TTSSpeaker> s) -> QCoro::Task<void> { co_await e.updateSpeaker(s); }(engine, speaker);
    // The heading is a task of its own: the sentence after it does not fit beside it.
    auto heading = std::make_shared<TTSSplitText>();
    heading->text = QStringLiteral("第%1章").arg(index);
    auto sentence = std::make_shared<TTSSplitText>();
    sentence->text = QStringLiteral("第%1次测试，这是一段很长的文字，它放不进第一个任务，所以单独成为第二个任务，"
                                    "在第一个任务读完以后马上接着读出来。").arg(index);
    engine.speak({heading, sentence}, 0, false);
    const bool heard = test_support::spinUntil(
        [&] { return marks().starts.size() >= 2 || failure || completed; }, 60000);
    engine.stop();
    // The players the engine let go leave within the run, not in the application's teardown.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (failure) {
        run.problem = *failure;
        return run;
    }
    if (!heard || marks().starts.size() < 2 || marks().ends.isEmpty()) {
        run.problem = QStringLiteral("the second task never became audible");
        return run;
    }
    run.firstAudioMs = marks().starts.at(0);
    run.gapMs = marks().starts.at(1) - marks().ends.at(0);
    return run;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QGuiApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 3;

    if (!QMediaPlayer().isAvailable()) {
        std::printf("{\"skipped\": \"Qt Multimedia has no media backend here\"}\n");
        return 0;
    }

    QTemporaryDir dir;
    devserver::Process server;
    if (const auto problem = bench_servers::startDevServer(server, dir.path())) {
        std::fprintf(stderr, "devserver: %s\n", qPrintable(*problem));
        return 1;
    }

    const std::shared_ptr<TTSSpeaker> speaker = bench_servers::cloudSpeaker();
    TTSCloudParts::setPlayerMaker([]() -> std::shared_ptr<TTSPlayer> { return std::make_shared<TimedPlayer>(); });

    // Console lines of the request layer and the engine would bury the figures.
    std::fflush(stdout);
    const int savedStdout = dup(fileno(stdout));
    std::freopen("/dev/null", "w", stdout);

    QList<Run> results;
    for (int i = 1; i <= runs; ++i)
        results << runOnce(i, speaker);

    std::fflush(stdout);
    dup2(savedStdout, fileno(stdout));
    close(savedStdout);

    qint64 worst = -1;
    bool failed = false;
    std::printf("{\n  \"runs\": [\n");
    for (int i = 0; i < results.size(); ++i) {
        const Run &r = results[i];
        if (!r.problem.isEmpty()) {
            failed = true;
            std::printf("    {\"problem\": \"%s\"}%s\n", qPrintable(r.problem), i + 1 < results.size() ? "," : "");
            continue;
        }
        worst = std::max(worst, r.gapMs);
        std::printf("    {\"firstAudioMs\": %lld, \"gapMs\": %lld}%s\n", static_cast<long long>(r.firstAudioMs),
                    static_cast<long long>(r.gapMs), i + 1 < results.size() ? "," : "");
    }
    std::printf("  ],\n  \"worstGapMs\": %lld,\n  \"targetGapMs\": %lld,\n  \"ratioToTarget\": %.2f,\n"
                "  \"withinTarget\": %s\n}\n",
                static_cast<long long>(worst), static_cast<long long>(kTargetGapMs),
                worst < 0 ? 0.0 : double(worst) / double(kTargetGapMs),
                !failed && worst >= 0 && worst < kTargetGapMs ? "true" : "false");
    return failed ? 1 : 0;
}
