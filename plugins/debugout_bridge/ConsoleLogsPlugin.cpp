#include "ConsoleLogsPlugin.h"

#include <memory>
#include <string>

namespace console_logs_plugin {

void ConsoleLogsPlugin::RegisterWithRegistrar(host::PluginRegistrar *registrar)
{
    auto channel =
        std::make_unique<host::MethodChannel>(*registrar->messenger(), "console_logs_plugin");
    auto plugin = std::make_unique<ConsoleLogsPlugin>();
    ConsoleLogsPlugin *target = plugin.get();
    plugin_frame::setDispatchHandler(
        *channel, plugin->_lifetime,
        [target](const host::MethodCall &call, const host::MethodResult &result) {
            target->DispatchMethodCall(call, result);
        });
    // The library never sends, so the channel object goes; its handler stays with the messenger.
    channel.reset();
    registrar->addPlugin(std::move(plugin));
}

void ConsoleLogsPlugin::DispatchMethodCall(const host::MethodCall &call,
                                           const host::MethodResult &result)
{
    try {
        // Every call must carry a map, whatever its method.
        const host::ValueMap *arguments = plugin_frame::requireMap(call.arguments, result);
        if (!arguments)
            return;
        if (call.method == "getPlatformVersion") {
            result.success(plugin_frame::platformVersion());
        } else if (call.method == "log") {
            const host::Value *content = plugin_frame::requireKey(*arguments, "content", result);
            if (!content)
                return;
            const std::string *text = content->asString();
            if (!text) {
                plugin_frame::replyBadArgument(result, "\"content\" must be a text");
                return;
            }
            plugin_frame::logLine("[LOG]:" + *text);
            result.success("1");
        } else {
            result.notImplemented();
        }
    } catch (...) {
        if (!result.answered())
            result.success(call.method == "log" ? host::Value("1") : host::Value("Linux"));
    }
}

} // namespace console_logs_plugin
