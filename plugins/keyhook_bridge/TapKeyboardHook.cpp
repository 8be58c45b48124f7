#include "KeyboardHook.h"

#include "embedding/InputTaps.h"
#include "embedding/PluginRegistrar.h"

namespace keyboard_plugin {

namespace {

class TapKeyboardHook final : public KeyboardHook {
public:
    explicit TapKeyboardHook(host::KeyTap &tap) : _tap(tap) {}
    ~TapKeyboardHook() override { remove(); }

    bool install() override
    {
        if (_listener == 0) {
            // Turning tap events into virtual-key reports is not wired yet: nothing is
            // reported and nothing is consumed.
            _listener = _tap.addListener([](const host::KeyTapEvent &) { return false; });
        }
        return true;
    }

    void remove() override
    {
        if (_listener != 0) {
            _tap.removeListener(_listener);
            _listener = 0;
        }
    }

    bool installed() const override { return _listener != 0; }

private:
    host::KeyTap &_tap;
    int _listener = 0;
};

} // namespace

std::unique_ptr<KeyboardHook> createTapKeyboardHook(host::PluginRegistrar &registrar)
{
    return std::make_unique<TapKeyboardHook>(registrar.keyTap());
}

} // namespace keyboard_plugin
