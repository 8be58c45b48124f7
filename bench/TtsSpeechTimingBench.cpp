// tts_speech_timing_bench [RUNS]
// Two figures of the system voice, taken with the real engine: TTSService speaks a chapter over
// the "tts_plugin" channel to the espeak-ng bridge, whose output plays into a
// private PulseAudio null sink; parec records the sink's monitor, and each block it hands over
// is stamped with the time it arrived, which places every recorded sample on the clock.
//  - Task gap: the silence heard where one task ends and the next begins, less the pause
//    espeak-ng makes between two sentences inside one task (the median of those heard in the
//    same runs), so that only the time the engine and the player add is counted. Every sentence
//    ends with "。", so both silences follow the same kind of sentence end. Target under 100 ms.
//  - Highlight lag: from the audible start of a sentence (the end of the pause before it) to the
//    engine's report of that sentence, which the speech controller hands to the reader in the
//    same call. Negative means the highlight came first. Target under 100 ms either way.
// The recorder's own latency (about 10 ms asked for) is not subtracted: it makes the audio look
// later, so the lag it prints errs towards zero by that much.
// Starts its own sound server (tests/support/sound_server.sh) unless PULSE_SERVER names one.

#include "BenchSoundServer.h"
#include "TtsengineBridge.h"

#include "base/tts/TTSService.h"
#include "embedding/HostContext.h"
#include "framework/core/AppHost.h"
#include "framework/core/Preferences.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kTargetMs = 100.0;
constexpr int kRecordRate = 16000;
constexpr int kWindow = kRecordRate / 200; // 5 ms
constexpr double kAudibleRms = 150.0;
constexpr double kSilenceMs = 60.0;  // shorter quiet stretches are inside words
constexpr double kPauseMs = 150.0;   // a sentence end: espeak-ng pauses about 300 ms at "。"

double msSince(Clock::time_point origin, Clock::time_point t)
{
    return std::chrono::duration<double, std::milli>(t - origin).count();
}

// parec on the null sink's monitor; every block is stamped on arrival.
class Recorder {
public:
    explicit Recorder(Clock::time_point origin)
        : _origin(origin)
    {
        QObject::connect(&_process, &QProcess::readyReadStandardOutput, [this] {
            _pending.append(_process.readAllStandardOutput());
            const qsizetype whole = _pending.size() / 2 * 2;
            const auto *s = reinterpret_cast<const qint16 *>(_pending.constData());
            _samples.insert(_samples.end(), s, s + whole / 2);
            _pending.remove(0, whole);
            _stamps.push_back({std::int64_t(_samples.size()), msSince(_origin, Clock::now())});
        });
        _process.start("parec", {"--device=null.monitor", "--raw", "--format=s16le",
                                 "--rate=" + QString::number(kRecordRate), "--channels=1", "--latency-msec=10"});
    }
    ~Recorder()
    {
        _process.terminate();
        if (!_process.waitForFinished(3000))
            _process.kill();
        _process.waitForFinished(3000);
    }
    bool started() { return _process.waitForStarted(5000); }

    // The time (ms from the origin) at which sample `index` was heard.
    double timeOf(std::int64_t index) const
    {
        for (const auto &[end, ms] : _stamps) {
            if (end >= index)
                return ms - 1000.0 * double(end - index) / kRecordRate;
        }
        return _stamps.empty() ? 0 : _stamps.back().second;
    }

    // Quiet stretches of at least kSilenceMs, as [from, to] in ms from the origin.
    std::vector<std::pair<double, double>> silences() const
    {
        std::vector<std::pair<double, double>> found;
        std::int64_t quietFrom = -1;
        const std::int64_t count = std::int64_t(_samples.size());
        for (std::int64_t start = 0; start + kWindow <= count; start += kWindow) {
            double sum = 0;
            for (int i = 0; i < kWindow; ++i)
                sum += double(_samples[start + i]) * _samples[start + i];
            const bool audible = std::sqrt(sum / kWindow) > kAudibleRms;
            if (!audible && quietFrom < 0)
                quietFrom = start;
            if (audible && quietFrom >= 0) {
                if (1000.0 * double(start - quietFrom) / kRecordRate >= kSilenceMs)
                    found.emplace_back(timeOf(quietFrom), timeOf(start));
                quietFrom = -1;
            }
        }
        return found;
    }

private:
    QProcess _process;
    Clock::time_point _origin;
    QByteArray _pending;
    std::vector<qint16> _samples;
    std::vector<std::pair<std::int64_t, double>> _stamps;
};

bool spin(const std::function<bool()> &done, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return true;
}

// One chapter long enough for two tasks (a task holds at most 100 characters).
const char *const kSentences[] = {
    "春天来了，山上的小草发芽了。", "燕子从南方飞回来，在屋檐下做窝。", "河边的柳树长出了嫩绿的叶子。",
    "孩子们在田野里放风筝。",       "老人坐在门口晒太阳。",           "小狗在院子里追着蝴蝶跑。",
    "傍晚的时候，炊烟慢慢升起。",   "一家人围坐在桌边吃晚饭。",       "夜里下起了小雨。",
};

struct Report {
    std::vector<double> boundarySilences;
    std::vector<double> sentencePauses;
    std::vector<double> lags;
    QString problem;
};

void speakOnce(Report &report)
{
    const Clock::time_point origin = Clock::now();
    Recorder recorder(origin);
    if (!recorder.started()) {
        report.problem = "parec did not start";
        return;
    }
    // Let the recorder's stream settle before speech begins.
    QDeadlineTimer settle(500);
    spin([&] { return settle.hasExpired(); }, 1000);

    TTSService engine;
    TTSService::TextList texts;
    for (const char *sentence : kSentences) {
        auto text = std::make_shared<TTSSplitText>();
        text->text = QString::fromUtf8(sentence);
        texts.append(text);
    }
    struct Mark {
        double ms;
        const TTSTask *task;
        int piece;
    };
    std::vector<Mark> reports;
    bool completed = false;
    std::optional<QString> failure;
    engine.onSpeakingTextChanged = [&](const TTSService::TextList &pieces, const std::shared_ptr<TTSSplitText> &) {
        const std::shared_ptr<TTSTask> task = engine.currentTask();
        if (!pieces.isEmpty() && task && task->speakingIndex)
            reports.push_back({msSince(origin, Clock::now()), task.get(), *task->speakingIndex});
    };
    engine.onSpeakCompleted = [&] { completed = true; };
    engine.onSpeakFailed = [&](int code, const QString &message) {
        failure = QStringLiteral("%1 %2").arg(code).arg(message);
    };
    engine.speak(texts, 0);
    if (!spin([&] { return completed || failure; }, 120000) || failure) {
        report.problem = failure ? "speech failed: " + *failure : QStringLiteral("speech did not end in 120 s");
        return;
    }
    // The last audio reaches the recorder a little after the engine's end.
    QDeadlineTimer tail(300);
    spin([&] { return tail.hasExpired(); }, 1000);
    engine.stop();

    const std::vector<std::pair<double, double>> silences = recorder.silences();
    // Each task's first report comes as it is loaded, before any audio: the boundary.
    const TTSTask *previousTask = nullptr;
    for (const Mark &r : reports) {
        if (r.task != previousTask) {
            if (previousTask) {
                // The silence that spans the boundary: the second task cannot be heard before
                // it was scheduled, so it is the first one that ends after this report.
                for (const auto &[from, to] : silences) {
                    if (to > r.ms) {
                        report.boundarySilences.push_back(to - from);
                        break;
                    }
                }
            }
            previousTask = r.task;
            continue;
        }
        if (r.piece == 0)
            continue; // the first piece is marked when playback starts
        // The sentence's audible start: the end of the sentence pause nearest the report.
        std::optional<std::pair<double, double>> best;
        for (const std::pair<double, double> &silence : silences) {
            const double to = silence.second;
            if (to - silence.first < kPauseMs || std::abs(r.ms - to) > 400)
                continue;
            if (!best || std::abs(r.ms - to) < std::abs(r.ms - best->second))
                best = silence;
        }
        if (best) {
            report.lags.push_back(r.ms - best->second);
            report.sentencePauses.push_back(best->second - best->first);
        }
    }
}

double median(std::vector<double> values)
{
    if (values.empty())
        return NAN;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double worstAbs(const std::vector<double> &values)
{
    double worst = 0;
    for (double v : values)
        worst = std::max(worst, std::abs(v));
    return values.empty() ? NAN : worst;
}

} // namespace

int main(int argc, char **argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 2;
    for (const char *tool : {"parec", "pulseaudio"}) {
        if (QStandardPaths::findExecutable(tool).isEmpty()) {
            std::printf("tts_speech_timing: needs %s\n", tool);
            return 1;
        }
    }
    QTemporaryDir dir;
    const std::optional<QString> soundDir = bench_servers::startSoundServer(SOUND_SERVER_SCRIPT, dir.filePath("sound-server"));
    if (!soundDir) {
        std::printf("tts_speech_timing: the private sound server did not start\n");
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    int exitCode = 0;
    {
        QGuiApplication app(argc, argv);
        Preferences::useFile(dir.filePath("preferences.json"));
        host::HostContext host;
        AppHost::attach(&host);
        tts_plugin::TtsengineBridge::RegisterWithRegistrar(&host.registrar());

        Report report;
        for (int i = 0; i < runs && report.problem.isEmpty(); ++i)
            speakOnce(report);
        AppHost::attach(nullptr);
        if (!report.problem.isEmpty()) {
            std::printf("tts_speech_timing: %s\n", qPrintable(report.problem));
            exitCode = 1;
        } else if (report.boundarySilences.empty() || report.lags.empty()) {
            std::printf("tts_speech_timing: nothing measured (boundaries %zu, sentence starts %zu)\n",
                        report.boundarySilences.size(), report.lags.size());
            exitCode = 1;
        } else {
            const double pause = median(report.sentencePauses);
            std::vector<double> gaps;
            for (double silence : report.boundarySilences)
                gaps.push_back(silence - pause);
            const double gapMax = *std::max_element(gaps.begin(), gaps.end());
            const double lagWorst = worstAbs(report.lags);
            std::printf("tts_task_gap runs=%d boundaries=%zu median_ms=%.1f max_ms=%.1f "
                        "boundary_silence_median_ms=%.1f sentence_pause_median_ms=%.1f target_ms=%.0f "
                        "ratio_max=%.3f\n",
                        runs, gaps.size(), median(gaps), gapMax, median(report.boundarySilences), pause,
                        kTargetMs, gapMax / kTargetMs);
            std::printf("tts_highlight_lag sentences=%zu median_ms=%.1f worst_abs_ms=%.1f target_ms=%.0f "
                        "ratio_worst=%.3f\n",
                        report.lags.size(), median(report.lags), lagWorst, kTargetMs, lagWorst / kTargetMs);
            exitCode = gapMax <= kTargetMs && lagWorst <= kTargetMs ? 0 : 2;
        }
    }
    if (!soundDir->isEmpty())
        QProcess::execute(SOUND_SERVER_SCRIPT, {"stop", *soundDir});
    return exitCode;
}
