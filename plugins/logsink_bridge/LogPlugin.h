#pragma once

#include "PluginFrame.h"

#include "embedding/MethodChannel.h"
#include "embedding/PluginRegistrar.h"

namespace log_plugin {

// The "log_plugin" channel: accepts the application's log-file calls and discards them.
class LogPlugin : public host::Plugin {
public:
    static void RegisterWithRegistrar(host::PluginRegistrar *registrar);

    void DispatchMethodCall(const host::MethodCall &call, const host::MethodResult &result);

private:
    plugin_frame::Lifetime _lifetime = plugin_frame::makeLifetime();
};

} // namespace log_plugin
