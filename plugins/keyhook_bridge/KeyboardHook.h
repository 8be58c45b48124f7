#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace host {
class PluginRegistrar;
struct KeyTapEvent;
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

// The Windows virtual-key code of a key the tap reports, or 0 for a key without one (dead keys
// among them). Layout-independent where it can be: shifted punctuation is its unshifted US key,
// and a key whose character has no code of its own falls back to where it sits on the keyboard.
std::int32_t virtualKeyFor(const host::KeyTapEvent &event);

// What the hook procedure does with one key event.
struct KeyDecision {
    std::optional<std::vector<std::int32_t>> reported; // the "inputValue" sent, if any
    bool swallowed = false;
};

// The hook procedure's decision. `inFront`: a window of ours is in front; `recording`: the
// application asked for key-downs to be swallowed while it records a shortcut.
KeyDecision decideKeyEvent(const host::KeyTapEvent &event, bool inFront, bool recording);

} // namespace keyboard_plugin
