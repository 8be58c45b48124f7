#pragma once

#include "PluginFrame.h"

#include "embedding/MethodChannel.h"
#include "embedding/PluginRegistrar.h"

namespace console_logs_plugin {

// The "console_logs_plugin" channel: prints the text it receives on standard output.
class ConsoleLogsPlugin : public host::Plugin {
public:
    static void RegisterWithRegistrar(host::PluginRegistrar *registrar);

    void DispatchMethodCall(const host::MethodCall &call, const host::MethodResult &result);

private:
    plugin_frame::Lifetime _lifetime = plugin_frame::makeLifetime();
};

} // namespace console_logs_plugin
