// tts_cloud_bench [RUNS]
// The gap between two cloud tasks: a devserver on loopback synthesises the audio, the cloud
// platform fetches the URLs and the cloud player plays them with Qt Multimedia, in the order the
// speech engine uses (the next task is requested, after its 2 s wait, once the current one is
// audible, and played when the current one ends). Prints, per run, the time from the end of the
// first task's audio to the start of the second's, and the largest against the 250 ms target.

#include "DevServerProcess.h"

#include "base/network/MakeUrl.h"
#include "base/network/Request.h"
#include "base/network/RequestAuthUtil.h"
#include "base/network/RequestError.h"
#include "base/tts/TTSPlayerEventListener.h"
#include "base/tts/TTSSpeaker.h"
#include "base/tts/TTSTask.h"
#include "base/tts/platform/TTSAliYunPlatform.h"
#include "base/tts/player/TTSAudioPlayer.h"
#include "base/utils/SecureStore.h"
#include "framework/core/Preferences.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMediaPlayer>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>

#include <unistd.h>

namespace {

constexpr qint64 kTargetGapMs = 250;

class Listener : public TTSPlayerEventListener {
public:
    std::function<void()> started;
    std::function<void()> ended;
    std::optional<QString> failure;

    void onPlayerStart() override
    {
        if (started)
            started();
    }
    void onPlayerProgress(double) override {}
    void onPlayerCompleted() override
    {
        if (ended)
            ended();
    }
    void onPlayerError(int code, const QString &message) override
    {
        failure = QStringLiteral("player error %1 %2").arg(code).arg(message);
    }
    void onPlayerStateChanged(TTSPlayerState) override {}
};

std::shared_ptr<TTSTask> makeTask(const QString &text, bool delay)
{
    auto piece = std::make_shared<TTSSplitText>();
    piece->text = text;
    auto task = std::make_shared<TTSTask>(QList<std::shared_ptr<TTSSplitText>>{piece}, 1);
    task->delayRequestTTS = delay;
    return task;
}

// Starts `task` loading; `done` gets the URL (empty on failure, with the reason in `error`).
void load(std::shared_ptr<TTSTask> task, std::shared_ptr<const TTSSpeaker> speaker,
          std::function<void(QString url, QString error)> done)
{
    QCoro::Task<std::optional<QString>> work =
        TTSAliYunPlatform::instance().loadTask(std::move(task), std::move(speaker));
    [](QCoro::Task<std::optional<QString>> running,
       std::function<void(QString, QString)> finish) -> QCoro::Task<void> {
        try {
            const std::optional<QString> url = co_await std::move(running);
            finish(url.value_or(QString()), url ? QString() : QStringLiteral("dropped"));
        } catch (const RequestError &e) {
            finish(QString(), e.text());
        }
    }(std::move(work), std::move(done));
}

bool spin(const std::function<bool()> &until, int timeoutMs)
{
    return test_support::spinUntil(until, timeoutMs);
}

struct Run {
    qint64 firstRequestMs = -1;
    qint64 firstAudioMs = -1;
    qint64 gapMs = -1;
    QString problem;
};

Run runOnce(int index, const std::shared_ptr<const TTSSpeaker> &speaker)
{
    Run run;
    // Loads still running when a failed run returns must not touch its locals.
    auto alive = std::make_shared<bool>(true);
    std::weak_ptr<bool> guard = alive;
    TTSAudioPlayer player;
    Listener listener;
    player.setListener(&listener);
    QElapsedTimer clock;
    clock.start();

    auto first = makeTask(QStringLiteral("第%1次测试，这是第一段要读出来的文字，读完以后马上接着读下一段。").arg(index), false);
    auto second = makeTask(QStringLiteral("第%1次测试，这是第二段。").arg(index), true);

    QString firstUrl;
    QString error;
    bool firstLoaded = false;
    load(first, speaker, [&, guard](QString url, QString why) {
        if (guard.expired())
            return;
        firstUrl = url;
        error = why;
        firstLoaded = true;
    });
    if (!spin([&] { return firstLoaded; }, 20000) || firstUrl.isEmpty()) {
        run.problem = QStringLiteral("first load failed: ") + error;
        return run;
    }
    run.firstRequestMs = clock.elapsed();
    first->audioSource = firstUrl;

    std::optional<QString> secondUrl;
    qint64 endAt = -1;
    qint64 secondStartAt = -1;
    bool playingSecond = false;
    const auto playSecond = [&] {
        if (playingSecond || endAt < 0 || !secondUrl)
            return;
        playingSecond = true;
        second->audioSource = *secondUrl;
        listener.started = [&] { secondStartAt = clock.elapsed(); };
        listener.ended = nullptr;
        player.play(*second);
    };
    listener.started = [&] {
        run.firstAudioMs = clock.elapsed();
        listener.started = nullptr;
        // The engine's prefetch: the next task as soon as the current one is audible.
        load(second, speaker, [&, guard](QString url, QString why) {
            if (guard.expired())
                return;
            if (url.isEmpty()) {
                error = why;
                return;
            }
            secondUrl = url;
            playSecond();
        });
    };
    listener.ended = [&] {
        endAt = clock.elapsed();
        playSecond();
    };
    player.play(*first);
    if (!spin([&] { return secondStartAt >= 0 || listener.failure || !error.isEmpty(); }, 60000)) {
        run.problem = QStringLiteral("the second task never became audible");
        return run;
    }
    player.setListener(nullptr);
    player.stop();
    if (listener.failure || !error.isEmpty()) {
        run.problem = listener.failure.value_or(error);
        return run;
    }
    run.gapMs = secondStartAt - endAt;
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

    // A signing key of this run only, shared with the devserver it starts.
    QByteArray key(32, '\0');
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(key.data()), key.size() / 4);
    const QByteArray keyBase64 = key.toBase64();
    devserver::Process server;
    if (const auto problem = server.start(keyBase64)) {
        std::fprintf(stderr, "devserver: %s\n", qPrintable(*problem));
        return 1;
    }

    QTemporaryDir dir;
    Preferences::useFile(dir.filePath("preferences.json"));
    SecureStore::useFileOnly(dir.filePath("secrets.json"));
    RequestAuthUtil &auth = RequestAuthUtil::instance();
    auth.apiBaseUrl = server.baseUrl();
    auth.dotBaseUrl = server.baseUrl();
    auth.towerBaseUrl = server.baseUrl();
    auth.aid = "bench";
    auth.clientSys = "windows";
    auth.channel = "0";
    auth.deviceName = "bench";
    auth.osVersion = "Linux";
    auth.appVersion = "100";
    auth.deviceId = "0123456789abcdef0123456789abcdef";
    MakeUrl::setSigningKey(QString::fromLatin1(keyBase64));

    auto speaker = std::make_shared<TTSSpeaker>();
    speaker->id = QStringLiteral("aiqi");
    speaker->platformType = TTSPlatformType::aliYun;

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
        std::printf("    {\"firstRequestMs\": %lld, \"firstAudioMs\": %lld, \"gapMs\": %lld}%s\n",
                    static_cast<long long>(r.firstRequestMs), static_cast<long long>(r.firstAudioMs),
                    static_cast<long long>(r.gapMs), i + 1 < results.size() ? "," : "");
    }
    std::printf("  ],\n  \"worstGapMs\": %lld,\n  \"targetGapMs\": %lld,\n  \"ratioToTarget\": %.2f,\n"
                "  \"withinTarget\": %s\n}\n",
                static_cast<long long>(worst), static_cast<long long>(kTargetGapMs),
                worst < 0 ? 0.0 : double(worst) / double(kTargetGapMs),
                !failed && worst >= 0 && worst < kTargetGapMs ? "true" : "false");
    return failed ? 1 : 0;
}
