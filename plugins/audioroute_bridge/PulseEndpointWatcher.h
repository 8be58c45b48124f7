#pragma once

#include "AudioEndpoints.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace remote_command {

struct PulseWatcherOptions {
    // The wait before the first attempt to reach a server that went away; it doubles with each
    // failed attempt, up to 30 s.
    std::uint32_t firstRetryMs = 250;
    // Tests: runs on the loop thread, which holds the loop's lock, before each attempt.
    std::function<void()> beforeRetry;
};

// Watches the sinks and sources of the sound server (PulseAudio, or PipeWire through its
// PulseAudio interface) from a loop thread of its own. Answers null when no server answers;
// a server is never started for it. Once started, a server that goes away (and comes back) is
// looked for again, as long as the watcher runs.
std::unique_ptr<EndpointWatcher> connectPulseEndpointWatcher(PulseWatcherOptions options = {});

} // namespace remote_command
