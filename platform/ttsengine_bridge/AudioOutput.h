#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace tts_plugin {

// Where synthesised speech goes: mono, signed 16-bit samples. UI thread only. The played
// position is what word events are timed by, so it must count samples actually heard, not
// samples handed over.
class AudioOutput {
public:
    virtual ~AudioOutput() = default;

    // Opens a fresh stream; the played position starts at 0. False only when nothing can ever be
    // played here; an output missing for now (no sound server, no sink) is waited for.
    virtual bool start(int sampleRate) = 0;
    virtual void write(const std::int16_t *samples, std::size_t count) = 0;
    virtual void pause() = 0;
    virtual void resume() = 0;
    // Ends the stream and drops what has not been played.
    virtual void stop() = 0;
    // Samples heard since `start`.
    virtual std::int64_t playedSamples() const = 0;
    // Called on the UI thread whenever the played position may have moved, also from inside
    // `write`.
    virtual void setProgressHandler(std::function<void()> handler) = 0;
    // Whether the samples can be heard now: false from a start without an output until one is
    // found, and from its loss until it is back.
    virtual bool available() const = 0;
    // Called on the UI thread when the output of a started stream is lost (false) or back (true),
    // also while paused.
    virtual void setAvailabilityHandler(std::function<void(bool available)> handler) = 0;
};

} // namespace tts_plugin
