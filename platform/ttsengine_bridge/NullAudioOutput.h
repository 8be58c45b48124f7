#pragma once

#include "AudioOutput.h"

#include <vector>

namespace tts_plugin {

// An output without a sound card, for tests and benchmarks. In `Immediate` mode every sample
// counts as heard as soon as it is written; in `Manual` mode nothing is heard until `advance`
// moves the clock, so a test decides when playback reaches each sample.
class NullAudioOutput final : public AudioOutput {
public:
    enum class Mode { Immediate, Manual };

    explicit NullAudioOutput(Mode mode = Mode::Manual) : _mode(mode) {}

    bool start(int sampleRate) override;
    void write(const std::int16_t *samples, std::size_t count) override;
    void pause() override;
    void resume() override;
    void stop() override;
    std::int64_t playedSamples() const override { return _played; }
    void setProgressHandler(std::function<void()> handler) override { _progress = std::move(handler); }
    bool available() const override { return _available; }
    void setAvailabilityHandler(std::function<void(bool)> handler) override { _availability = std::move(handler); }

    // Plays up to `samples` more of what is queued (nothing while paused or unavailable); answers
    // how many.
    std::int64_t advance(std::int64_t samples);
    std::int64_t queuedSamples() const { return _written - _played; }

    // Refuses the next starts, as where nothing can ever be played.
    void setFailStart(bool fail) { _failStart = fail; }
    // The output goes away (a sound server stopped) or comes back; a stream started meanwhile
    // waits for it. A started stream's handler hears of each change.
    void setAvailable(bool available);

    bool started() const { return _started; }
    bool paused() const { return _paused; }
    int sampleRate() const { return _sampleRate; }
    int startCount() const { return _startCount; }
    // Every sample written since the last `start`.
    const std::vector<std::int16_t> &written() const { return _samples; }

private:
    void notify();

    Mode _mode;
    std::function<void()> _progress;
    std::function<void(bool)> _availability;
    std::vector<std::int16_t> _samples;
    std::int64_t _written = 0;
    std::int64_t _played = 0;
    int _sampleRate = 0;
    int _startCount = 0;
    bool _started = false;
    bool _paused = false;
    bool _failStart = false;
    bool _available = true;
};

} // namespace tts_plugin
