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

    std::unique_ptr<QAudioSink> _sink;
    SampleQueueDevice _queue;
    QTimer _timer;
    std::function<void()> _progress;
    std::int64_t _lastPlayed = -1;
    int _idleTicks = 0;
    bool _drained = false;
    int _sampleRate = 0;
};

} // namespace tts_plugin
