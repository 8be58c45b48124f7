#pragma once

#include <functional>
#include <memory>
#include <optional>

namespace host {
class PluginRegistrar;
}

namespace mouse_plugin {

// System-wide mouse hooks. Each install adds one more hook, as the channel asks.
class MouseHooks {
public:
    virtual ~MouseHooks() = default;

    // The id of the new hook, or none when it could not be installed.
    virtual std::optional<int> install() = 0;
    virtual void remove(int id) = 0;
};

using MouseHooksFactory =
    std::function<std::unique_ptr<MouseHooks>(host::PluginRegistrar &registrar)>;

// Hooks on the host's pointer tap, which sees input only while one of our windows has it.
std::unique_ptr<MouseHooks> createTapMouseHooks(host::PluginRegistrar &registrar);

} // namespace mouse_plugin
