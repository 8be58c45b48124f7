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

bool QtAudioOutput::start(int sampleRate)
{
    stop();
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull())
        return false;
    QAudioFormat format;
    format.setSampleRate(sampleRate);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    if (!device.isFormatSupported(format))
        return false;
    _queue.clear();
    _queue.open(QIODevice::ReadOnly);
    _sink = std::make_unique<QAudioSink>(device, format);
    _sink->setBufferSize(format.bytesForDuration(kSinkBufferMs * 1000));
    _sink->start(&_queue);
    if (_sink->error() != QAudio::NoError) {
        stop();
        return false;
    }
    _sampleRate = sampleRate;
    _timer.start();
    return true;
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
    if (_sink) {
        _sink->stop();
        // Only the current sink reads the queue.
        QObject::disconnect(&_queue, nullptr, _sink.get(), nullptr);
        QAudioSink *stopped = _sink.release();
        QTimer::singleShot(kStoppedSinkLifetimeMs, stopped, &QObject::deleteLater);
    }
    _queue.close();
    _queue.clear();
    _lastPlayed = -1;
    _idleTicks = 0;
    _drained = false;
}

std::int64_t QtAudioOutput::playedSamples() const
{
    if (!_sink)
        return 0;
    const std::int64_t handed = _queue.consumedBytes() / std::int64_t(sizeof(std::int16_t));
    if (_drained)
        return handed;
    const std::int64_t played = (_sink->processedUSecs() * _sampleRate + 500000) / 1000000;
    // The server's clock is in microseconds: within a millisecond of the end counts as the end.
    if (_queue.queuedBytes() == 0 && handed - played <= _sampleRate / 1000 + 1)
        return handed;
    return std::clamp<std::int64_t>(played, 0, handed);
}

void QtAudioOutput::tick()
{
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
