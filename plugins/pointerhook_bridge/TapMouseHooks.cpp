#include "MouseHooks.h"

#include "embedding/InputTaps.h"
#include "embedding/PluginRegistrar.h"

namespace mouse_plugin {

namespace {

class TapMouseHooks final : public MouseHooks {
public:
    explicit TapMouseHooks(host::PointerTap &tap) : _tap(tap) {}

    std::optional<int> install() override
    {
        // Reporting pointer events is not wired yet; the listener never consumes anything.
        return _tap.addListener([](const host::PointerTapEvent &) { return false; });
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
