#pragma once

#include "AudioEndpoints.h"

#include <memory>

namespace remote_command {

// Watches the sinks and sources of the sound server (PulseAudio, or PipeWire through its
// PulseAudio interface) from a loop thread of its own. Answers null when no server answers;
// a server is never started for it.
std::unique_ptr<EndpointWatcher> connectPulseEndpointWatcher();

} // namespace remote_command
