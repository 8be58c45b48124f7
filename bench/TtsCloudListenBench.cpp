// tts_cloud_listen_bench [RUNS] [SECONDS]
// A cloud voice listened to as a user would, run after run: the app's speech engine with its
// real cloud player speaks a chapter for SECONDS (70) a run, RUNS (20) times, with the audio of
// devserver's voice "aiqi" (on loopback), into a private PulseAudio null sink whose monitor parec
// records. Per run it prints whether the voice was heard through: the longest silence heard
// while the engine said `playing`, how often speech was told to wait for a sound output (the
// toast), the player's errors, the tasks heard to their end, and the seconds shown as playing
// against those heard. Exit status 2 when a run was not heard through or told a wait.
// Starts its own sound server (tests/support/sound_server.sh) unless PULSE_SERVER names one, and
// keeps each run's log and recording in a folder it names when a run fails (or always, with
// TTS_CLOUD_LISTEN_KEEP set).

#include "AudioRecording.h"
#include "BenchDevServer.h"
#include "BenchSoundServer.h"

#include "base/tts/TTSCloudParts.h"
#include "base/tts/TTSService.h"
#include "base/tts/TTSSpeaker.h"
#include "base/tts/player/TTSAudioPlayer.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMediaPlayer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

#include <unistd.h>

namespace {

using audio_recording::kRecordRate;

// Longer than any pause inside the voice's audio or between two tasks.
constexpr qint64 kHeardThroughMs = 1500;

struct Run {
    qint64 longestSilentPlayingMs = 0;
    qint64 playingMs = 0;
    qint64 heardMs = 0;
    int waitsTold = 0;
    int noOutputLines = 0;
    int completedTasks = 0;
    QString failure;
    bool heardThrough() const
    {
        return failure.isEmpty() && waitsTold == 0 && noOutputLines == 0 && completedTasks > 0
            && longestSilentPlayingMs < kHeardThroughMs;
    }
};

// A chapter of sentences that differ, so each task's audio is asked for anew: minutes of speech.
TTSService::TextList chapter(int run)
{
    TTSService::TextList texts;
    auto heading = std::make_shared<TTSSplitText>();
    heading->text = QStringLiteral("第%1章 远行").arg(run);
    texts << heading;
    for (int i = 1; i <= 80; ++i) {
        auto sentence = std::make_shared<TTSSplitText>();
        sentence->text = QStringLiteral("我们走过第%1座山，看见很多很多的树和花。").arg(i);
        texts << sentence;
    }
    return texts;
}

// The recording's 100 ms windows, audible or not.
QList<bool> audibleTenths(const QString &path)
{
    QList<bool> tenths;
    const qint64 window = kRecordRate / 10 * 2;
    const qint64 size = QFileInfo(path).size();
    for (qint64 from = 0; from + window <= size; from += window)
        tenths << (audio_recording::measure(path, from, from + window).audibleTenths > 0);
    return tenths;
}

Run listenOnce(int index, int seconds, const std::shared_ptr<TTSSpeaker> &speaker, const QString &folder)
{
    Run run;
    const QString recording = QStringLiteral("%1/run-%2.raw").arg(folder).arg(index);
    const QString log = QStringLiteral("%1/run-%2.log").arg(folder).arg(index);
    // The engine's and the player's lines go to the run's log.
    std::fflush(stdout);
    if (!std::freopen(qPrintable(log), "w", stdout)) {
        run.failure = QStringLiteral("cannot write ") + log;
        return run;
    }
    audio_recording::Recorder recorder(recording);
    if (!recorder.started()) {
        run.failure = QStringLiteral("parec did not start");
        return run;
    }
    // Where the recording was at each change of the engine's state: the playing stretches.
    QElapsedTimer clock;
    clock.start();
    QList<QPair<qint64, bool>> playing;
    const auto recorded = [&] { return QFileInfo(recording).size(); };
    {
        TTSService engine;
        engine.onSpeakFailed = [&](int code, const QString &message) {
            if (run.failure.isEmpty())
                run.failure = QStringLiteral("speech failed: %1 %2").arg(code).arg(message);
        };
        engine.onOutputMissing = [&] { ++run.waitsTold; };
        qint64 playingSince = -1;
        engine.onStateChanged = [&](TTSPlayerState state) {
            const bool now = state == TTSPlayerState::playing;
            if (now == (playingSince >= 0))
                return;
            playing.append({recorded(), now});
            if (now) {
                playingSince = clock.elapsed();
            } else {
                run.playingMs += clock.elapsed() - playingSince;
                playingSince = -1;
            }
        };
        [](TTSService &e, std::shared_ptr<TTSSpeaker> s) -> QCoro::Task<void> { co_await e.updateSpeaker(s); }(
            engine, speaker);
        engine.speak(chapter(index), 0, false);
        test_support::spinUntil([&] { return !run.failure.isEmpty(); }, seconds * 1000);
        if (playingSince >= 0)
            run.playingMs += clock.elapsed() - playingSince;
        playing.append({recorded(), false});
        engine.onStateChanged = nullptr;
        engine.stop();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    recorder.stop();
    std::fflush(stdout);

    const QList<bool> tenths = audibleTenths(recording);
    run.heardMs = tenths.count(true) * 100;
    // Silence while the engine said `playing`, from the first sound on (the first audio's fetch
    // and the sink's start come before it).
    const qsizetype firstHeard = tenths.indexOf(true);
    qint64 silent = 0;
    bool isPlaying = false;
    qsizetype change = 0;
    const qint64 window = kRecordRate / 10 * 2;
    for (qsizetype i = 0; i < tenths.size(); ++i) {
        while (change < playing.size() && playing.at(change).first <= i * window)
            isPlaying = playing.at(change++).second;
        if (isPlaying && firstHeard >= 0 && i > firstHeard && !tenths.at(i)) {
            silent += 100;
            run.longestSilentPlayingMs = std::max(run.longestSilentPlayingMs, silent);
        } else {
            silent = 0;
        }
    }
    if (firstHeard < 0)
        run.longestSilentPlayingMs = run.playingMs;
    QFile lines(log);
    if (lines.open(QIODevice::ReadOnly)) {
        const QByteArray text = lines.readAll();
        run.noOutputLines = int(text.count("[TTS]:no sound output"));
        run.completedTasks = int(text.count("[TTS]:complete - "));
    }
    return run;
}

} // namespace

int main(int argc, char **argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    const int seconds = argc > 2 ? std::max(5, std::atoi(argv[2])) : 70;
    for (const char *tool : {"parec", "pulseaudio"}) {
        if (QStandardPaths::findExecutable(tool).isEmpty()) {
            std::printf("tts_cloud_listen_bench: needs %s\n", tool);
            return 1;
        }
    }
    QTemporaryDir dir;
    dir.setAutoRemove(false);
    const std::optional<QString> soundDir = bench_servers::startSoundServer(SOUND_SERVER_SCRIPT, dir.filePath("sound-server"));
    if (!soundDir) {
        std::printf("tts_cloud_listen_bench: the private sound server did not start\n");
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    int exitCode = 0;
    {
        QGuiApplication app(argc, argv);
        if (!QMediaPlayer().isAvailable()) {
            std::printf("tts_cloud_listen_bench: Qt Multimedia has no media backend here\n");
            return 1;
        }
        devserver::Process server;
        if (const auto problem = bench_servers::startDevServer(server, dir.path())) {
            std::printf("tts_cloud_listen_bench: devserver: %s\n", qPrintable(*problem));
            return 1;
        }
        const std::shared_ptr<TTSSpeaker> speaker = bench_servers::cloudSpeaker();
        TTSAudioPlayer::install();

        const int savedStdout = dup(fileno(stdout));
        QList<Run> results;
        for (int i = 1; i <= runs; ++i)
            results << listenOnce(i, seconds, speaker, dir.path());
        std::fflush(stdout);
        dup2(savedStdout, fileno(stdout));
        close(savedStdout);

        int heardThrough = 0;
        std::printf("{\n  \"runs\": [\n");
        for (int i = 0; i < results.size(); ++i) {
            const Run &r = results.at(i);
            heardThrough += r.heardThrough() ? 1 : 0;
            std::printf("    {\"heardThrough\": %s, \"longestSilentPlayingMs\": %lld, \"waitsTold\": %d, "
                        "\"noOutputLines\": %d, \"tasksCompleted\": %d, \"playingS\": %.1f, \"heardS\": %.1f%s}%s\n",
                        r.heardThrough() ? "true" : "false", static_cast<long long>(r.longestSilentPlayingMs),
                        r.waitsTold, r.noOutputLines, r.completedTasks, double(r.playingMs) / 1000.0,
                        double(r.heardMs) / 1000.0,
                        r.failure.isEmpty() ? "" : qPrintable(QStringLiteral(", \"failure\": \"%1\"").arg(r.failure)),
                        i + 1 < results.size() ? "," : "");
        }
        std::printf("  ],\n  \"secondsEach\": %d,\n  \"heardThrough\": %d,\n  \"of\": %d\n}\n", seconds, heardThrough,
                    int(results.size()));
        if (heardThrough < results.size()) {
            std::printf("tts_cloud_listen_bench: logs and recordings in %s\n", qPrintable(dir.path()));
            exitCode = 2;
        } else if (qEnvironmentVariableIsEmpty("TTS_CLOUD_LISTEN_KEEP")) {
            dir.setAutoRemove(true);
        } else {
            std::printf("tts_cloud_listen_bench: logs and recordings kept in %s\n", qPrintable(dir.path()));
        }
    }
    if (!soundDir->isEmpty())
        QProcess::execute(SOUND_SERVER_SCRIPT, {"stop", *soundDir});
    return exitCode;
}
