#pragma once

#include "AudioOutput.h"

#include <QByteArray>
#include <QTimer>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

struct pa_context;
struct pa_mainloop_api;
struct pa_operation;
struct pa_stream;
struct pa_threaded_mainloop;

namespace tts_plugin {

// Plays through the sound server's default sink with a playback stream and a connection of its
// own (libpulse, on a main-loop thread), which the stream pulls from our sample queue. The
// played position is the stream's playback time, what the server reports as heard; a timer
// reports progress while a stream is open.
//
// A server that goes away (a restart, a crash) ends the stream; a new connection is tried every
// second for as long as it takes, and the rest of the utterance plays once the server is back.
// A start without a server (or without a sink) waits for one in the same way.
// Qt's audio sink cannot do that: its one connection per process is tried again three seconds
// after the loss, and never again when the server's socket is still missing then.
class PulseAudioOutput final : public AudioOutput {
public:
    PulseAudioOutput();
    ~PulseAudioOutput() override;

    bool start(int sampleRate) override;
    void write(const std::int16_t *samples, std::size_t count) override;
    void pause() override;
    void resume() override;
    void stop() override;
    std::int64_t playedSamples() const override;
    void setProgressHandler(std::function<void()> handler) override { _progress = std::move(handler); }
    bool available() const override { return _sampleRate != 0 && _available; }
    void setAvailabilityHandler(std::function<void(bool)> handler) override { _availability = std::move(handler); }

    // Connections tried and failed since the server was lost (a test waits for the server to
    // have been missed for longer than one retry).
    int failedReconnects() const { return _failedReconnects; }
    // The stream has failed on the loop's thread and no tick has seen it yet (a test holds the UI
    // thread until then, to pause right after a loss).
    bool failedUnseen() const;

private:
    // All below with the main loop's lock held.
    bool connectContext();
    void closeContext();
    bool contextReady() const;
    bool openStream();
    void closeStream();
    bool streamAlive() const;
    void pump();
    std::int64_t played() const;

    void tick();
    // With the lock held: whether the played position moved (or the end is now taken as reached).
    bool measure();
    // Returns once the loop's thread has taken its first turn.
    void awaitLoopThread();
    // The server went away: once a second, a new connection, then a new stream for the rest.
    void recover();

    static void onContextState(pa_context *context, void *self);
    static void onStreamState(pa_stream *stream, void *self);
    static void onWritable(pa_stream *stream, std::size_t bytes, void *self);
    static void onDrained(pa_stream *stream, int success, void *self);
    static void onLoopThreadUp(pa_mainloop_api *api, void *self);

    pa_threaded_mainloop *_loop = nullptr;
    bool _loopRunning = false;
    std::mutex _upMutex;
    std::condition_variable _upChanged;
    bool _loopThreadUp = false;
    pa_context *_context = nullptr;
    pa_stream *_stream = nullptr;
    // The samples not yet handed to the server, from _readPos on.
    QByteArray _queue;
    qsizetype _readPos = 0;
    // Bytes handed to the server since `start`.
    std::int64_t _handedBytes = 0;
    // Bytes the server has said it played to the end (a drain answered), and what the pending
    // drain, if any, asked about.
    std::int64_t _playedThrough = 0;
    std::int64_t _drainTarget = 0;
    pa_operation *_drain = nullptr;
    // The current stream's playback time, in samples, as last read.
    mutable std::int64_t _streamPlayed = 0;
    // Samples counted as heard before the current stream took over.
    std::int64_t _heardBefore = 0;

    QTimer _timer;
    std::function<void()> _progress;
    std::function<void(bool)> _availability;
    int _sampleRate = 0;
    bool _paused = false;
    bool _drained = false;
    // No stream plays: the server or its sink is gone, or was not there at the start.
    bool _lost = false;
    // What `available` says: a stream is there, or while paused, the server answers.
    bool _available = false;
    // A connection tried while the server was lost, whose stream is not made yet (it may not
    // have come up, or it came up while paused).
    bool _connecting = false;
    std::int64_t _lastPlayed = -1;
    int _idleTicks = 0;
    int _reopenTicks = 0;
    int _failedReconnects = 0;
};

} // namespace tts_plugin
