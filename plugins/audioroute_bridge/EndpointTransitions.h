#pragma once

#include "AudioEndpoints.h"

#include <optional>
#include <string>
#include <vector>

namespace remote_command {

// Whether something is plugged into a port (a jack), as the sound server knows it.
enum class PortAvailability { Unknown, No, Yes };

struct EndpointPort {
    std::string name;
    PortAvailability availability = PortAvailability::Unknown;
};

// What is kept of a sink or source between two reports of it.
struct EndpointRecord {
    std::vector<EndpointPort> ports;
};

// What one report of an endpoint means, in the system's terms. `before` is empty for an
// endpoint not seen until now, `after` for one that is gone. A new endpoint is added and
// active, a vanished one removed and unplugged; a port becoming available makes its endpoint
// active, a port that was available becoming unavailable makes it unplugged. A port whose
// availability is unknown, before or after, reports nothing: without jack detection a port
// is never known to be plugged.
std::vector<EndpointNotice> endpointTransitions(const std::optional<EndpointRecord> &before,
                                                const std::optional<EndpointRecord> &after);

} // namespace remote_command
