#pragma once

#include "framework/core/PlatformChannel.h"
#include "remote_command/RCPlaybackState.h"

#include <memory>
#include <vector>

class RemoteCommandEventListener;

// The channel "remote_command": reports the playback state and hands the native commands to
// the listeners, in registration order.
class MethodChannelRemoteCommand {
public:
    MethodChannelRemoteCommand();

    // Appends the listener unless it is already listed. A listener that is destroyed drops out.
    void addEventListener(RemoteCommandEventListener *listener);
    void removeEventListener(RemoteCommandEventListener *listener);
    // Live listeners, in registration order.
    std::vector<RemoteCommandEventListener *> listeners() const;

    // Sent without waiting; the answer and its failure are ignored.
    void setPlaybackState(RCPlaybackState state);

    // Installs the handler on a host attached after the wrapper was made.
    void bindCallHandler() { _channel.bindCallHandler(); }

private:
    struct Listener {
        RemoteCommandEventListener *listener;
        std::weak_ptr<const void> lifetime;
    };

    void _methodCallHandler(const host::MethodCall &call);

    PlatformChannel _channel{"remote_command"};
    std::vector<Listener> _listeners;
};
