#include "MouseHooks.h"

#include "MousePlugin.h"
#include "PluginFrame.h"

#include "embedding/InputTaps.h"
#include "embedding/PluginRegistrar.h"

namespace mouse_plugin {

namespace {

class TapMouseHooks final : public MouseHooks {
public:
    explicit TapMouseHooks(host::PointerTap &tap) : _tap(tap) {}

    std::optional<int> install() override
    {
        // The tap only sees events addressed to our windows, so one of them is in front.
        // Nothing is ever consumed: every event goes on to its window.
        return _tap.addListener([](const host::PointerTapEvent &event) {
            host::MethodChannel *channel = MousePlugin::channel();
            if (!channel)
                return false;
            if (std::optional<host::ValueMap> report = mouseEventFor(event))
                plugin_frame::sendEvent(*channel, std::move(*report));
            return false;
        });
    }

    void remove(int id) override { _tap.removeListener(id); }

private:
    host::PointerTap &_tap;
};

} // namespace

std::unique_ptr<MouseHooks> createTapMouseHooks(host::PluginRegistrar &registrar)
{
    return std::make_unique<TapMouseHooks>(registrar.pointerTap());
}

} // namespace mouse_plugin
