/*
 * Static entry points, so callers reach the remote command channel without holding any object.
 */
#pragma once

#include "remote_command/RCPlaybackState.h"

class RemoteCommandEventListener;

// Stateless front of the "remote_command" channel.
class RemoteCommand {
public:
    static void addEventListener(RemoteCommandEventListener *listener);
    static void removeEventListener(RemoteCommandEventListener *listener);
    static void setPlaybackState(RCPlaybackState state);
};
