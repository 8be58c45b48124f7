#pragma once

class MethodChannelRemoteCommand;

// Holds the process-wide channel object, made (with its handler) on first use.
class RemoteCommandPlatform {
public:
    static MethodChannelRemoteCommand &instance();
};
