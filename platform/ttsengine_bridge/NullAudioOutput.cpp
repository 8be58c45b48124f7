/*
 * Keeps every written sample and counts how many are played: `_written - _played` is the queue,
 * which `advance` plays. In Immediate mode `write`, `resume` and a return of the output play all
 * of it at once, and each step that plays anything calls the progress handler.
 */
#include "NullAudioOutput.h"

#include <algorithm>

namespace tts_plugin {

bool NullAudioOutput::start(int sampleRate)
{
    // Every count is reset first, even when the start is then refused.
    stop();
    if (_failStart)
        return false;
    _started = true;
    _sampleRate = sampleRate;
    ++_startCount;
    return true;
}

void NullAudioOutput::write(const std::int16_t *samples, std::size_t count)
{
    if (!_started)
        return;
    _samples.insert(_samples.end(), samples, samples + count);
    _written += static_cast<std::int64_t>(count);
    if (_mode == Mode::Immediate && !_paused)
        advance(queuedSamples());
}

void NullAudioOutput::pause()
{
    _paused = true;
}

void NullAudioOutput::resume()
{
    _paused = false;
    if (_mode == Mode::Immediate)
        advance(queuedSamples());
}

void NullAudioOutput::stop()
{
    _started = false;
    _paused = false;
    _samples.clear();
    _written = 0;
    _played = 0;
}

void NullAudioOutput::setAvailable(bool available)
{
    if (available == _available)
        return;
    _available = available;
    // Only a started stream's handler hears of the change.
    if (!_started)
        return;
    // A copy: the handler may replace itself.
    if (std::function<void(bool)> handler = _availability)
        handler(available);
    if (available && _mode == Mode::Immediate)
        advance(queuedSamples());
}

std::int64_t NullAudioOutput::advance(std::int64_t samples)
{
    if (!_started || _paused || !_available || samples <= 0)
        return 0;
    // Capped by the queue: with 100 samples queued, `advance(300)` plays and answers 100.
    const std::int64_t step = std::min(samples, queuedSamples());
    _played += step;
    if (step > 0)
        notify();
    return step;
}

void NullAudioOutput::notify()
{
    // A copy: the handler may replace itself.
    if (std::function<void()> progress = _progress)
        progress();
}

} // namespace tts_plugin
