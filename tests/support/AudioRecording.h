#pragma once

// What the end-to-end tests hear: the private sound server's null sink recorded, and the level
// of the recording.

#include "ProcessTools.h"

#include <QFile>
#include <QProcess>
#include <QString>

#include <algorithm>
#include <cmath>

namespace audio_recording {

constexpr int kRecordRate = 16000;

// Records the null sink's monitor as raw 16-bit mono samples into a file. A short latency:
// parec's default of about two seconds makes the null sink render in blocks that long, which
// holds back the start of every new utterance.
class Recorder {
public:
    explicit Recorder(const QString &path)
    {
        _process.setStandardOutputFile(path);
        _process.start("parec", {"--device=null.monitor", "--raw", "--format=s16le",
                                 "--rate=" + QString::number(kRecordRate), "--channels=1",
                                 "--latency-msec=50"});
    }

    ~Recorder() { stop(); }

    bool started() { return _process.waitForStarted(5000); }

    void stop() { process_tools::endProcess(_process); }

private:
    QProcess _process;
};

struct Loudness {
    double rms = 0;
    int audibleTenths = 0; // 100 ms windows whose own level is clearly above silence
    double seconds = 0;
};

// The level of the recording, or of its samples from `from` to `to` (in bytes) when given.
inline Loudness measure(const QString &path, qint64 from = 0, qint64 to = -1)
{
    QFile file(path);
    Loudness result;
    if (!file.open(QIODevice::ReadOnly) || !file.seek(from & ~qint64(1)))
        return result;
    const QByteArray bytes = to < 0 ? file.readAll() : file.read(std::max<qint64>(0, to - from));
    const auto *samples = reinterpret_cast<const qint16 *>(bytes.constData());
    const qsizetype count = bytes.size() / qsizetype(sizeof(qint16));
    const qsizetype window = kRecordRate / 10;
    double total = 0;
    for (qsizetype start = 0; start < count; start += window) {
        double sum = 0;
        const qsizetype end = std::min(count, start + window);
        for (qsizetype i = start; i < end; ++i)
            sum += double(samples[i]) * samples[i];
        total += sum;
        if (end - start == window && std::sqrt(sum / double(window)) > 300)
            ++result.audibleTenths;
    }
    result.rms = count ? std::sqrt(total / double(count)) : 0;
    result.seconds = double(count) / kRecordRate;
    return result;
}

} // namespace audio_recording
