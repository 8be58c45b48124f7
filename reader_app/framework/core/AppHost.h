#pragma once

namespace host {
class BinaryMessenger;
class HostContext;
} // namespace host

// The host that loaded the application: its end of the channels to the plug-ins.
class AppHost {
public:
    // Called by the entry before anything talks to a channel; null detaches (tests).
    static void attach(host::HostContext *context);
    static host::HostContext *context();
    // The application's end of the channels, or null when no host is attached.
    static host::BinaryMessenger *messenger();
};
