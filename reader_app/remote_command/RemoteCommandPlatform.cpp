#include "remote_command/RemoteCommandPlatform.h"

#include "remote_command/MethodChannelRemoteCommand.h"

MethodChannelRemoteCommand &RemoteCommandPlatform::instance()
{
    // Never destroyed: native commands may come until the process ends.
    static MethodChannelRemoteCommand *const channel = new MethodChannelRemoteCommand;
    channel->bindCallHandler();
    return *channel;
}
