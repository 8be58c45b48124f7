#include "QtAudioOutput.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QMediaDevices>

#include <algorithm>

namespace tts_plugin {

namespace {

constexpr int kTickMs = 10;
// Enough to ride out a busy UI thread; the played position already allows for it.
constexpr int kSinkBufferMs = 250;
constexpr int kDrainedAfterIdleTicks = 2000 / kTickMs;
// Qt's PulseAudio sink can report the end of its drain from the sound server's thread after
// stop() has returned; a sink deleted at once then takes that report in freed memory. A stopped
// sink is kept this long before it goes.
constexpr int kStoppedSinkLifetimeMs = 5000;
// A stream whose sound server went away (a restart, a crash) ends in an error; a new sink is
// tried this often until the server is back.
constexpr int kReopenEveryTicks = 1000 / kTickMs;

} // namespace

QtAudioOutput::QtAudioOutput()
{
    _timer.setInterval(kTickMs);
    _timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&_timer, &QTimer::timeout, [this] { tick(); });
}

QtAudioOutput::~QtAudioOutput()
{
    stop();
}

std::unique_ptr<QAudioSink> QtAudioOutput::openSink(int sampleRate)
{
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull())
        return nullptr;
    QAudioFormat format;
    format.setSampleRate(sampleRate);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    if (!device.isFormatSupported(format))
        return nullptr;
    auto sink = std::make_unique<QAudioSink>(device, format);
    sink->setBufferSize(format.bytesForDuration(kSinkBufferMs * 1000));
    sink->start(&_queue);
    if (sink->error() != QAudio::NoError) {
        retire(std::move(sink));
        return nullptr;
    }
    return sink;
}

void QtAudioOutput::retire(std::unique_ptr<QAudioSink> sink)
{
    sink->stop();
    // Only the current sink reads the queue.
    QObject::disconnect(&_queue, nullptr, sink.get(), nullptr);
    QAudioSink *stopped = sink.release();
    QTimer::singleShot(kStoppedSinkLifetimeMs, stopped, &QObject::deleteLater);
}

bool QtAudioOutput::start(int sampleRate)
{
    stop();
    _queue.clear();
    _queue.open(QIODevice::ReadOnly);
    _sink = openSink(sampleRate);
    if (!_sink) {
        stop();
        return false;
    }
    _sampleRate = sampleRate;
    _timer.start();
    return true;
}

void QtAudioOutput::replaceFailedSink()
{
    std::unique_ptr<QAudioSink> fresh = openSink(_sampleRate);
    if (!fresh)
        return; // no server yet
    // What the lost stream had taken is not played again: it counts as heard.
    _heardBefore = _queue.consumedBytes() / std::int64_t(sizeof(std::int16_t));
    retire(std::move(_sink));
    _sink = std::move(fresh);
}

void QtAudioOutput::write(const std::int16_t *samples, std::size_t count)
{
    if (!_sink)
        return;
    _queue.append(reinterpret_cast<const char *>(samples),
                  static_cast<qsizetype>(count * sizeof(std::int16_t)));
    _drained = false;
    _idleTicks = 0;
}

void QtAudioOutput::pause()
{
    if (!_sink)
        return;
    _sink->suspend();
    _timer.stop();
}

void QtAudioOutput::resume()
{
    if (!_sink)
        return;
    _sink->resume();
    _timer.start();
}

void QtAudioOutput::stop()
{
    _timer.stop();
    if (_sink)
        retire(std::move(_sink));
    _queue.close();
    _queue.clear();
    _lastPlayed = -1;
    _idleTicks = 0;
    _reopenTicks = 0;
    _heardBefore = 0;
    _drained = false;
}

std::int64_t QtAudioOutput::playedSamples() const
{
    if (!_sink)
        return 0;
    const std::int64_t handed = _queue.consumedBytes() / std::int64_t(sizeof(std::int16_t));
    if (_drained)
        return handed;
    const std::int64_t played = _heardBefore + (_sink->processedUSecs() * _sampleRate + 500000) / 1000000;
    // The server's clock is in microseconds: within a millisecond of the end counts as the end.
    if (_queue.queuedBytes() == 0 && handed - played <= _sampleRate / 1000 + 1)
        return handed;
    return std::clamp<std::int64_t>(played, 0, handed);
}

void QtAudioOutput::tick()
{
    if (_sink && _sink->state() == QAudio::StoppedState && _sink->error() != QAudio::NoError) {
        if (++_reopenTicks >= kReopenEveryTicks) {
            _reopenTicks = 0;
            replaceFailedSink();
        }
        return;
    }
    std::int64_t played = playedSamples();
    if (played == _lastPlayed) {
        // A server that stops reporting once it has nothing left must not hold the end back.
        if (_drained || !_sink || _sink->state() != QAudio::IdleState || _queue.queuedBytes() != 0
            || ++_idleTicks < kDrainedAfterIdleTicks)
            return;
        _drained = true;
        played = playedSamples(); // now all that was handed over
    } else {
        _idleTicks = 0;
    }
    _lastPlayed = played;
    if (std::function<void()> progress = _progress)
        progress();
}

} // namespace tts_plugin
