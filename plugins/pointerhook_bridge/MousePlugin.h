#pragma once

#include "MouseHooks.h"
#include "PluginFrame.h"

#include "embedding/InputTaps.h"
#include "embedding/MethodChannel.h"
#include "embedding/PluginRegistrar.h"
#include "embedding/Value.h"

#include <memory>
#include <optional>
#include <vector>

namespace mouse_plugin {

// The "onEvent" map for a pointer event: its "eventName" and its "location" in physical pixels
// of the window's client area; nothing for events the channel does not report (middle and
// other buttons, a wheel turned only sideways).
std::optional<host::ValueMap> mouseEventFor(const host::PointerTapEvent &event);

// The "mouse_plugin" channel: installs mouse hooks on request and removes them all when the
// plug-in goes away.
class MousePlugin : public host::Plugin {
public:
    static void RegisterWithRegistrar(host::PluginRegistrar *registrar);

    explicit MousePlugin(std::unique_ptr<MouseHooks> hooks);
    ~MousePlugin() override;

    void DispatchMethodCall(const host::MethodCall &call, const host::MethodResult &result);

    // The process-wide channel the hook procedure sends through.
    static host::MethodChannel *channel();

    // Replaces how registration makes the hooks; an empty factory restores the real one.
    static void setHooksFactory(MouseHooksFactory factory);

private:
    std::unique_ptr<MouseHooks> _hooks;
    std::vector<int> _installed;
    plugin_frame::Lifetime _lifetime = plugin_frame::makeLifetime();
};

} // namespace mouse_plugin
