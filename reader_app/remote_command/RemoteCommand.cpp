/*
 * Forwards each static call to the process-wide channel object, which is made on first use and
 * bound to the host on every call.
 */
#include "remote_command/RemoteCommand.h"

#include "remote_command/MethodChannelRemoteCommand.h"
#include "remote_command/RemoteCommandPlatform.h"

void RemoteCommand::addEventListener(RemoteCommandEventListener *listener)
{
    RemoteCommandPlatform::instance().addEventListener(listener);
}

void RemoteCommand::removeEventListener(RemoteCommandEventListener *listener)
{
    RemoteCommandPlatform::instance().removeEventListener(listener);
}

void RemoteCommand::setPlaybackState(RCPlaybackState state)
{
    RemoteCommandPlatform::instance().setPlaybackState(state);
}
