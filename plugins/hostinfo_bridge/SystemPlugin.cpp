#include "SystemPlugin.h"

#include "DeviceId.h"

#include <string>

namespace system_plugin {

namespace {

struct ProcessState {
    std::unique_ptr<host::MethodChannel> channel;
    // Set by the first "willSleepNotification" and never cleared.
    bool willSleepArmed = false;
    SystemInfoFactory infoFactory;
};

ProcessState &state()
{
    static ProcessState instance;
    return instance;
}

// What a method answers when something inside it fails.
host::Value fallbackFor(const std::string &method)
{
    if (method == "getFontFamilyNames")
        return host::ValueMap{{"value", host::ValueList{}}};
    if (method == "getOSVersion")
        return "unknown / unknown";
    if (method == "getModelName")
        return " / ";
    if (method == "getDeviceID")
        return md5Hex({}); // the identifier of an empty hardware text
    if (method == "getPlatformVersion")
        return "Linux";
    return plugin_frame::emptyMap();
}

} // namespace

void SystemPlugin::RegisterWithRegistrar(host::PluginRegistrar *registrar)
{
    auto channel = std::make_unique<host::MethodChannel>(*registrar->messenger(), "system_plugin");
    const SystemInfoFactory &factory = state().infoFactory;
    auto plugin =
        std::make_unique<SystemPlugin>(registrar, factory ? factory() : createLinuxSystemInfo());
    SystemPlugin *target = plugin.get();
    plugin_frame::setDispatchHandler(
        *channel, plugin->_lifetime,
        [target](const host::MethodCall &call, const host::MethodResult &result) {
            target->DispatchMethodCall(call, result);
        });
    state().channel = std::move(channel);
    registrar->addPlugin(std::move(plugin));
}

SystemPlugin::SystemPlugin(host::PluginRegistrar *registrar, std::unique_ptr<SystemInfo> info)
    : _registrar(registrar), _info(std::move(info))
{
    _windowEventDelegateId = _registrar->registerTopLevelWindowEventDelegate(
        [this](const host::WindowEvent &event) { onWindowEvent(event); });
}

SystemPlugin::~SystemPlugin()
{
    if (_windowEventDelegateId != -1)
        _registrar->unregisterTopLevelWindowEventDelegate(_windowEventDelegateId);
}

void SystemPlugin::setSystemInfoFactory(SystemInfoFactory factory)
{
    state().infoFactory = std::move(factory);
}

void SystemPlugin::onWindowEvent(const host::WindowEvent &event)
{
    try {
        if (event.type != host::WindowEvent::Type::Suspend || !state().willSleepArmed)
            return;
        plugin_frame::logLine("SystemPlugin:WM_POWERBROADCAST&&PBT_APMSUSPEND");
        if (host::MethodChannel *channel = state().channel.get())
            plugin_frame::sendEvent(*channel, host::ValueMap{{"eventName", "willSleepNotification"}});
    } catch (...) {
    }
}

host::Value SystemPlugin::fontFamilyList()
{
    host::ValueList names;
    for (const std::string &name : _info->fontFamilies()) {
        // "@" starts the vertical variant of a family, which the settings do not offer.
        if (!name.empty() && name.front() == '@')
            continue;
        plugin_frame::logLine("GetSystemFont: " + name + " - " + name);
        names.emplace_back(name);
    }
    return host::ValueMap{{"value", std::move(names)}};
}

void SystemPlugin::DispatchMethodCall(const host::MethodCall &call,
                                      const host::MethodResult &result)
{
    const std::string &method = call.method;
    try {
        if (method == "getPlatformVersion") {
            result.success(plugin_frame::platformVersion());
        } else if (method == "getFontFamilyNames") {
            result.success(fontFamilyList());
        } else if (method == "getDeviceID") {
            result.success(_info->deviceId());
        } else if (method == "getOSVersion") {
            result.success(_info->osVersion());
        } else if (method == "getModelName") {
            result.success(_info->modelName());
        } else if (method == "willSleepNotification") {
            state().willSleepArmed = true;
            result.success(plugin_frame::emptyMap());
        } else {
            result.notImplemented();
        }
    } catch (...) {
        if (!result.answered())
            result.success(fallbackFor(method));
    }
}

} // namespace system_plugin
