#include "PulseAudioOutput.h"

#include "PluginFrame.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <chrono>
#include <optional>

namespace tts_plugin {

namespace {

constexpr int kTickMs = 10;
// Enough to ride out a busy UI thread; the played position already allows for it.
constexpr int kBufferMs = 250;
// Playback starts (and starts again after the queue ran dry) once this much is buffered.
constexpr int kStartAfterMs = 20;
constexpr int kDrainedAfterIdleTicks = 2000 / kTickMs;
constexpr int kReopenEveryTicks = 1000 / kTickMs;
// While paused with nothing to look for, a slower tick watches for a loss: a server or a sink that
// goes away during a pause is known, and its return told, before the resume.
constexpr int kWatchMs = 250;
// How long a start waits for the server to take the connection.
constexpr pa_usec_t kConnectTimeoutUsec = 10 * PA_USEC_PER_SEC;

class Locked {
public:
    explicit Locked(pa_threaded_mainloop *loop) : _loop(loop) { pa_threaded_mainloop_lock(_loop); }
    ~Locked() { pa_threaded_mainloop_unlock(_loop); }
    Locked(const Locked &) = delete;
    Locked &operator=(const Locked &) = delete;

private:
    pa_threaded_mainloop *_loop;
};

void dropOperation(pa_operation *operation)
{
    if (operation)
        pa_operation_unref(operation);
}

} // namespace

PulseAudioOutput::PulseAudioOutput()
{
    _timer.setInterval(kTickMs);
    _timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&_timer, &QTimer::timeout, [this] { tick(); });
    _loop = pa_threaded_mainloop_new();
}

PulseAudioOutput::~PulseAudioOutput()
{
    stop();
    if (!_loop)
        return;
    if (_loopRunning) {
        {
            const Locked lock(_loop);
            closeContext();
        }
        pa_threaded_mainloop_stop(_loop);
    }
    closeContext();
    pa_threaded_mainloop_free(_loop);
}

bool PulseAudioOutput::connectContext()
{
    closeContext();
    _context = pa_context_new(pa_threaded_mainloop_get_api(_loop), "quorvel speech");
    if (!_context)
        return false;
    pa_context_set_state_callback(_context, &PulseAudioOutput::onContextState, this);
    if (pa_context_connect(_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        closeContext();
        return false;
    }
    return true;
}

void PulseAudioOutput::closeContext()
{
    closeStream();
    if (!_context)
        return;
    pa_context_set_state_callback(_context, nullptr, nullptr);
    pa_context_disconnect(_context);
    pa_context_unref(_context);
    _context = nullptr;
}

bool PulseAudioOutput::contextReady() const
{
    return _context && pa_context_get_state(_context) == PA_CONTEXT_READY;
}

bool PulseAudioOutput::openStream()
{
    closeStream();
    const pa_sample_spec format{PA_SAMPLE_S16LE, std::uint32_t(_sampleRate), 1};
    _stream = pa_stream_new(_context, "speech", &format, nullptr);
    if (!_stream)
        return false;
    pa_stream_set_state_callback(_stream, &PulseAudioOutput::onStreamState, this);
    pa_stream_set_write_callback(_stream, &PulseAudioOutput::onWritable, this);
    const auto bytesFor = [&](int ms) { return std::uint32_t(std::int64_t(_sampleRate) * ms / 1000) * 2; };
    pa_buffer_attr buffer{};
    buffer.maxlength = std::uint32_t(-1);
    buffer.tlength = bytesFor(kBufferMs);
    buffer.prebuf = bytesFor(kStartAfterMs);
    buffer.minreq = std::uint32_t(-1);
    buffer.fragsize = std::uint32_t(-1);
    auto flags = pa_stream_flags_t(PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE
                                   | PA_STREAM_ADJUST_LATENCY);
    if (_paused)
        flags = pa_stream_flags_t(flags | PA_STREAM_START_CORKED);
    _streamPlayed = 0;
    if (pa_stream_connect_playback(_stream, nullptr, &buffer, flags, nullptr, nullptr) < 0) {
        closeStream();
        return false;
    }
    return true;
}

void PulseAudioOutput::closeStream()
{
    if (_drain) {
        pa_operation_cancel(_drain);
        pa_operation_unref(_drain);
        _drain = nullptr;
    }
    if (!_stream)
        return;
    pa_stream_set_state_callback(_stream, nullptr, nullptr);
    pa_stream_set_write_callback(_stream, nullptr, nullptr);
    pa_stream_disconnect(_stream);
    pa_stream_unref(_stream);
    _stream = nullptr;
}

bool PulseAudioOutput::streamAlive() const
{
    if (!_stream)
        return false;
    const pa_stream_state_t state = pa_stream_get_state(_stream);
    return state == PA_STREAM_CREATING || state == PA_STREAM_READY;
}

void PulseAudioOutput::pump()
{
    if (!_stream || pa_stream_get_state(_stream) != PA_STREAM_READY)
        return;
    const std::size_t writable = pa_stream_writable_size(_stream);
    if (writable == std::size_t(-1))
        return;
    // Whole samples only.
    const qsizetype take = std::min<qsizetype>(qsizetype(writable), _queue.size() - _readPos) & ~qsizetype(1);
    if (take <= 0)
        return;
    if (pa_stream_write(_stream, _queue.constData() + _readPos, std::size_t(take), nullptr, 0, PA_SEEK_RELATIVE) < 0)
        return;
    _readPos += take;
    _handedBytes += take;
    if (_readPos == _queue.size()) {
        _queue.clear();
        _readPos = 0;
    } else if (_readPos > (1 << 20)) {
        _queue.remove(0, _readPos);
        _readPos = 0;
    }
}

std::int64_t PulseAudioOutput::played() const
{
    const std::int64_t handed = _handedBytes / 2;
    if (_drained)
        return handed;
    pa_usec_t usec = 0;
    if (_stream && pa_stream_get_state(_stream) == PA_STREAM_READY && pa_stream_get_time(_stream, &usec) == 0)
        _streamPlayed = std::int64_t((usec * std::uint64_t(_sampleRate) + 500000) / 1000000);
    // A drained stream has played all it was handed when it was asked to drain; its clock stops
    // short of that by the sink's latency once the stream ran dry.
    const std::int64_t heard = std::max(_heardBefore + _streamPlayed, _playedThrough / 2);
    // The server's clock is in microseconds: within a millisecond of the end counts as the end.
    if (_queue.size() == _readPos && handed - heard <= _sampleRate / 1000 + 1)
        return handed;
    return std::clamp<std::int64_t>(heard, 0, handed);
}

bool PulseAudioOutput::start(int sampleRate)
{
    stop();
    if (!_loop || sampleRate <= 0)
        return false;
    _sampleRate = sampleRate;
    if (!_loopRunning) {
        // The first connection is opened before the loop's thread runs, which then owns it.
        // Without a server the loop runs without one, and the ticks look for it.
        connectContext();
        pa_mainloop_api_once(pa_threaded_mainloop_get_api(_loop), &PulseAudioOutput::onLoopThreadUp, this);
        _loopRunning = pa_threaded_mainloop_start(_loop) >= 0;
        if (!_loopRunning) {
            closeContext();
            _sampleRate = 0;
            return false;
        }
        awaitLoopThread();
    }
    bool opened = false;
    {
        const Locked lock(_loop);
        const bool connecting = _context && PA_CONTEXT_IS_GOOD(pa_context_get_state(_context));
        if (!contextReady() && (connecting || connectContext())) {
            // The state callback wakes this wait, and so does a timer at the deadline.
            pa_mainloop_api *api = pa_threaded_mainloop_get_api(_loop);
            timeval when{};
            pa_timeval_add(pa_gettimeofday(&when), kConnectTimeoutUsec);
            pa_time_event *wake = api->time_new(
                api, &when,
                [](pa_mainloop_api *, pa_time_event *, const timeval *, void *loop) {
                    pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop *>(loop), 0);
                },
                _loop);
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::microseconds(kConnectTimeoutUsec);
            while (_context && pa_context_get_state(_context) != PA_CONTEXT_READY
                   && PA_CONTEXT_IS_GOOD(pa_context_get_state(_context))
                   && std::chrono::steady_clock::now() < deadline)
                pa_threaded_mainloop_wait(_loop);
            if (wake)
                api->time_free(wake);
        }
        opened = contextReady() && openStream();
        _available = opened;
        if (!opened) {
            closeContext();
            // Waited for as after a loss: the samples queue up and play once a stream is open.
            _lost = true;
            _reopenTicks = 1; // the next try a second from now
        }
    }
    if (!opened)
        plugin_frame::logLine("TTS-no audio output device, trying again every second");
    _timer.start();
    return true;
}

void PulseAudioOutput::write(const std::int16_t *samples, std::size_t count)
{
    if (_sampleRate == 0)
        return;
    const Locked lock(_loop);
    _queue.append(reinterpret_cast<const char *>(samples), qsizetype(count * sizeof(std::int16_t)));
    _drained = false;
    _idleTicks = 0;
    pump();
}

void PulseAudioOutput::pause()
{
    if (_sampleRate == 0)
        return;
    const Locked lock(_loop);
    _paused = true;
    if (streamAlive())
        dropOperation(pa_stream_cork(_stream, 1, nullptr, nullptr));
    // The ticks go on: the next one slows them down to watch while paused.
}

void PulseAudioOutput::resume()
{
    if (_sampleRate == 0)
        return;
    {
        const Locked lock(_loop);
        _paused = false;
        if (streamAlive())
            dropOperation(pa_stream_cork(_stream, 0, nullptr, nullptr));
        // A lost stream is made again at the first tick, not at the next try a second on.
        if (_lost)
            _reopenTicks = 0;
    }
    _timer.setInterval(kTickMs);
    _timer.start();
}

void PulseAudioOutput::stop()
{
    _timer.stop();
    if (_loop) {
        const Locked lock(_loop);
        closeStream();
        _queue.clear();
        _readPos = 0;
    }
    _handedBytes = 0;
    _playedThrough = 0;
    _drainTarget = 0;
    _streamPlayed = 0;
    _heardBefore = 0;
    _sampleRate = 0;
    _paused = false;
    _drained = false;
    _lost = false;
    _available = false;
    _lastPlayed = -1;
    _idleTicks = 0;
    _reopenTicks = 0;
    _connecting = false;
    _failedReconnects = 0;
}

bool PulseAudioOutput::failedUnseen() const
{
    if (_sampleRate == 0)
        return false;
    const Locked lock(_loop);
    return !_lost && !streamAlive();
}

std::int64_t PulseAudioOutput::playedSamples() const
{
    if (_sampleRate == 0)
        return 0;
    const Locked lock(_loop);
    return played();
}

void PulseAudioOutput::recover()
{
    // One step a second, the first at once.
    const bool due = _reopenTicks++ % kReopenEveryTicks == 0;
    if (contextReady()) {
        // A stream made while paused would have to be made corked, and such a stream's clock runs
        // before it plays: it is made at resume. A connection that has just come up does not wait
        // for it; a stream the server refused is tried again a second later.
        if (_paused || !(due || _connecting))
            return;
        _connecting = false;
        // What the lost stream had taken is not played again: it counts as heard.
        _heardBefore = _handedBytes / 2;
        _streamPlayed = 0;
        openStream();
        return;
    }
    if (!due)
        return;
    if (_context && PA_CONTEXT_IS_GOOD(pa_context_get_state(_context)))
        return; // still connecting
    if (_connecting)
        ++_failedReconnects;
    _connecting = connectContext();
    if (!_connecting)
        ++_failedReconnects;
}

void PulseAudioOutput::tick()
{
    std::optional<bool> changed;
    bool moved = false;
    {
        const Locked lock(_loop);
        if (!streamAlive()) {
            if (!_lost) {
                _lost = true;
                _reopenTicks = 0;
                plugin_frame::logLine("TTS-playback stream lost, trying again every second");
            }
            recover();
        } else if (_lost && pa_stream_get_state(_stream) == PA_STREAM_READY) {
            _lost = false;
            _failedReconnects = 0;
            plugin_frame::logLine("TTS-playback stream back, speech goes on");
        }
        // Heard once a stream is there; while paused, a server that has come back is enough (the
        // stream is made at resume). A stream being made changes nothing.
        bool available = _available;
        if (!_lost)
            available = true;
        else if (!streamAlive())
            available = _paused && _connecting && contextReady();
        if (available != _available) {
            _available = available;
            changed = available;
            if (available && _lost)
                plugin_frame::logLine("TTS-sound server back, speech goes on at resume");
        }
        if (!_paused && streamAlive())
            moved = measure();
        // Paused with the server there, whether with its output or without a sink, there is nothing
        // to look for until `resume` but a loss.
        const bool watching = _paused && (_available || (contextReady() && !_connecting));
        if (_timer.interval() != (watching ? kWatchMs : kTickMs))
            _timer.setInterval(watching ? kWatchMs : kTickMs);
    }
    // Copies: a handler may replace itself.
    if (changed) {
        if (std::function<void(bool)> handler = _availability)
            handler(*changed);
    }
    if (moved) {
        if (std::function<void()> progress = _progress)
            progress();
    }
}

bool PulseAudioOutput::measure()
{
    std::int64_t now = played();
    const bool waiting = _queue.size() == _readPos && _handedBytes / 2 > now;
    // All is handed over: the server says when it has played it (also fewer samples than the
    // start threshold).
    if (waiting && !_drain && _handedBytes > _playedThrough && pa_stream_get_state(_stream) == PA_STREAM_READY) {
        _drainTarget = _handedBytes;
        _drain = pa_stream_drain(_stream, &PulseAudioOutput::onDrained, this);
    }
    if (now == _lastPlayed) {
        // A server that stops reporting once it has nothing left must not hold the end back.
        if (_drained || !waiting || ++_idleTicks < kDrainedAfterIdleTicks)
            return false;
        _drained = true;
        now = played(); // now all that was handed over
    } else {
        _idleTicks = 0;
    }
    _lastPlayed = now;
    return true;
}

void PulseAudioOutput::awaitLoopThread()
{
    // libpulse sets up its record of the calling thread on first use, behind atomics that
    // ThreadSanitizer cannot see. The loop's thread does so as it starts, and the first lock
    // taken here does too: at the same time, each would be seen touching the other's fresh
    // allocation unordered. The loop's first turn comes after its set-up; this wait orders ours
    // after that.
    std::unique_lock lock(_upMutex);
    _upChanged.wait_for(lock, std::chrono::microseconds(kConnectTimeoutUsec), [this] { return _loopThreadUp; });
}

void PulseAudioOutput::onLoopThreadUp(pa_mainloop_api *, void *self)
{
    auto *output = static_cast<PulseAudioOutput *>(self);
    {
        const std::lock_guard lock(output->_upMutex);
        output->_loopThreadUp = true;
    }
    output->_upChanged.notify_all();
}

void PulseAudioOutput::onContextState(pa_context *, void *self)
{
    pa_threaded_mainloop_signal(static_cast<PulseAudioOutput *>(self)->_loop, 0);
}

void PulseAudioOutput::onStreamState(pa_stream *, void *self)
{
    pa_threaded_mainloop_signal(static_cast<PulseAudioOutput *>(self)->_loop, 0);
}

void PulseAudioOutput::onDrained(pa_stream *, int success, void *self)
{
    auto *output = static_cast<PulseAudioOutput *>(self);
    if (output->_drain) {
        pa_operation_unref(output->_drain);
        output->_drain = nullptr;
    }
    if (success)
        output->_playedThrough = std::max(output->_playedThrough, output->_drainTarget);
}

void PulseAudioOutput::onWritable(pa_stream *, std::size_t, void *self)
{
    static_cast<PulseAudioOutput *>(self)->pump();
}

} // namespace tts_plugin
