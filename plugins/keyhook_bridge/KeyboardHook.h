#pragma once

#include <functional>
#include <memory>

namespace host {
class PluginRegistrar;
}

namespace keyboard_plugin {

// The system-wide keyboard hook, at most one per plug-in object. The hook procedure that
// reports and swallows key-downs sits behind this seam.
class KeyboardHook {
public:
    virtual ~KeyboardHook() = default;

    // Answers whether the hook is installed afterwards; a failed install leaves none.
    virtual bool install() = 0;
    virtual void remove() = 0;
    virtual bool installed() const = 0;
};

using KeyboardHookFactory =
    std::function<std::unique_ptr<KeyboardHook>(host::PluginRegistrar &registrar)>;

// The hook on the host's key tap, which sees keys only while one of our windows has them.
std::unique_ptr<KeyboardHook> createTapKeyboardHook(host::PluginRegistrar &registrar);

} // namespace keyboard_plugin
