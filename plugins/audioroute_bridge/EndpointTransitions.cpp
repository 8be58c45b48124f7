#include "EndpointTransitions.h"

#include <algorithm>

namespace remote_command {

namespace {

EndpointNotice stateNotice(std::uint32_t state)
{
    return {EndpointNotice::Kind::StateChanged, state};
}

} // namespace

std::vector<EndpointNotice> endpointTransitions(const std::optional<EndpointRecord> &before,
                                                const std::optional<EndpointRecord> &after)
{
    if (!before && !after)
        return {};
    if (!before)
        return {{EndpointNotice::Kind::Added}, stateNotice(EndpointActive)};
    if (!after)
        return {{EndpointNotice::Kind::Removed}, stateNotice(EndpointUnplugged)};

    std::vector<EndpointNotice> notices;
    for (const EndpointPort &port : after->ports) {
        auto old = std::find_if(before->ports.begin(), before->ports.end(),
                                [&](const EndpointPort &p) { return p.name == port.name; });
        // A port the endpoint did not offer before counts as unknown until now.
        const PortAvailability was =
            old == before->ports.end() ? PortAvailability::Unknown : old->availability;
        if (port.availability == PortAvailability::Yes && was == PortAvailability::No)
            notices.push_back(stateNotice(EndpointActive));
        else if (port.availability == PortAvailability::No && was == PortAvailability::Yes)
            notices.push_back(stateNotice(EndpointUnplugged));
    }
    return notices;
}

} // namespace remote_command
