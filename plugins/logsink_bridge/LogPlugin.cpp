#include "LogPlugin.h"

#include <memory>

namespace log_plugin {

void LogPlugin::RegisterWithRegistrar(host::PluginRegistrar *registrar)
{
    auto channel = std::make_unique<host::MethodChannel>(*registrar->messenger(), "log_plugin");
    auto plugin = std::make_unique<LogPlugin>();
    LogPlugin *target = plugin.get();
    plugin_frame::setDispatchHandler(
        *channel, plugin->_lifetime,
        [target](const host::MethodCall &call, const host::MethodResult &result) {
            target->DispatchMethodCall(call, result);
        });
    // The library never sends, so the channel object goes; its handler stays with the messenger.
    channel.reset();
    registrar->addPlugin(std::move(plugin));
}

void LogPlugin::DispatchMethodCall(const host::MethodCall &call,
                                   const host::MethodResult &result)
{
    try {
        // No argument is read: the log lines are dropped, and nothing touches the log folder.
        if (call.method == "getPlatformVersion")
            result.success(plugin_frame::platformVersion());
        else if (call.method == "init" || call.method == "log" || call.method == "flush")
            result.success(plugin_frame::emptyMap());
        else
            result.notImplemented();
    } catch (...) {
        if (!result.answered())
            result.success(plugin_frame::emptyMap());
    }
}

} // namespace log_plugin
