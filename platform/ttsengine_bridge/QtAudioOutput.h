#pragma once

#include "AudioOutput.h"
#include "SampleQueueDevice.h"

#include <QTimer>

#include <memory>

class QAudioSink;

namespace tts_plugin {

// Plays through the default audio device with a QAudioSink that pulls from our sample queue
// whenever the sound server asks for data. The played position is the sink's processed time,
// which the sound server reports as time heard; a timer reports progress while a stream is
// open.
class QtAudioOutput final : public AudioOutput {
public:
    QtAudioOutput();
    ~QtAudioOutput() override;

    bool start(int sampleRate) override;
    void write(const std::int16_t *samples, std::size_t count) override;
    void pause() override;
    void resume() override;
    void stop() override;
    std::int64_t playedSamples() const override;
    void setProgressHandler(std::function<void()> handler) override { _progress = std::move(handler); }

private:
    void tick();
    // A sink on the default device reading the queue, or null when none can be opened.
    std::unique_ptr<QAudioSink> openSink(int sampleRate);
    // Stops a sink and lets it go a little later.
    void retire(std::unique_ptr<QAudioSink> sink);
    // Plays the rest of the queue through a new sink (the sound server came back).
    void replaceFailedSink();

    std::unique_ptr<QAudioSink> _sink;
    SampleQueueDevice _queue;
    QTimer _timer;
    std::function<void()> _progress;
    std::int64_t _lastPlayed = -1;
    int _idleTicks = 0;
    int _reopenTicks = 0;
    // Samples counted as heard before the current sink took over.
    std::int64_t _heardBefore = 0;
    bool _drained = false;
    int _sampleRate = 0;
};

} // namespace tts_plugin
