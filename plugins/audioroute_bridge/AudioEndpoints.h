#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace remote_command {

// Endpoint states as the system reports them.
enum EndpointState : std::uint32_t {
    EndpointActive = 1,
    EndpointDisabled = 2,
    EndpointNotPresent = 4,
    EndpointUnplugged = 8,
};

// One thing a watcher reports: an endpoint's new state, or a notice that is only logged.
struct EndpointNotice {
    // ConnectionLost: the sound server went away, and the watcher tries again after `retryMs`;
    // Reconnected: it is back and watched again.
    enum class Kind { StateChanged, Added, Removed, DefaultChanged, ConnectionLost, Reconnected };
    Kind kind = Kind::StateChanged;
    std::uint32_t state = 0;   // StateChanged only
    std::uint32_t retryMs = 0; // ConnectionLost only

    bool operator==(const EndpointNotice &) const = default;
};

// Watches the audio endpoints (playback and recording alike) and reports each change.
class EndpointWatcher {
public:
    using Listener = std::function<void(const EndpointNotice &notice)>;

    virtual ~EndpointWatcher() = default;

    // Starts reporting to `listener`, which may be called on any thread; endpoints that exist
    // when it starts report nothing. Answers false when the watcher cannot report.
    virtual bool start(Listener listener) = 0;
    // Once this returns the listener is not running and is never called again.
    virtual void stop() = 0;
};

// Whether a window of this process is in front. May be asked on any thread.
class ForegroundTest {
public:
    virtual ~ForegroundTest() = default;
    virtual bool ourWindowInFront() const = 0;
};

struct AudioFacilities {
    // May answer null: there is no watcher on this system.
    std::function<std::unique_ptr<EndpointWatcher>()> createWatcher;
    std::function<std::unique_ptr<ForegroundTest>()> createForegroundTest;
};

// What this system offers.
AudioFacilities linuxAudioFacilities();

} // namespace remote_command
