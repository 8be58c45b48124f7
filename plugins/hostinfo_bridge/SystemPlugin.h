#pragma once

#include "PluginFrame.h"
#include "SystemInfo.h"

#include "embedding/MethodChannel.h"
#include "embedding/PluginRegistrar.h"
#include "embedding/Value.h"

#include <memory>

namespace system_plugin {

// The "system_plugin" channel: fonts, OS version, model name and device identifier, and the
// notification that the computer is about to suspend.
class SystemPlugin : public host::Plugin {
public:
    static void RegisterWithRegistrar(host::PluginRegistrar *registrar);

    SystemPlugin(host::PluginRegistrar *registrar, std::unique_ptr<SystemInfo> info);
    ~SystemPlugin() override;

    void DispatchMethodCall(const host::MethodCall &call, const host::MethodResult &result);

    // Replaces how registration makes the system facility; an empty factory restores the
    // real one.
    static void setSystemInfoFactory(SystemInfoFactory factory);

private:
    void onWindowEvent(const host::WindowEvent &event);
    host::Value fontFamilyList();

    host::PluginRegistrar *_registrar;
    int _windowEventDelegateId = -1;
    std::unique_ptr<SystemInfo> _info;
    plugin_frame::Lifetime _lifetime = plugin_frame::makeLifetime();
};

} // namespace system_plugin
