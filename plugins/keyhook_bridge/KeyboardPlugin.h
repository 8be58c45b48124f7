#pragma once

#include "KeyboardHook.h"
#include "PluginFrame.h"

#include "embedding/MethodChannel.h"
#include "embedding/PluginRegistrar.h"
#include "embedding/Value.h"

#include <memory>

namespace keyboard_plugin {

// The "keyboard_plugin" channel: installs and removes the keyboard hook, keeps the list that
// decides whether reported key-downs are swallowed, and names key combinations.
class KeyboardPlugin : public host::Plugin {
public:
    static void RegisterWithRegistrar(host::PluginRegistrar *registrar);

    explicit KeyboardPlugin(std::unique_ptr<KeyboardHook> hook);
    ~KeyboardPlugin() override;

    void DispatchMethodCall(const host::MethodCall &call, const host::MethodResult &result);

    // Process-wide state that the hook procedure reads.
    static host::MethodChannel *channel();
    // The last "flagKeyCode" list received; key-downs are swallowed while it is empty.
    static const host::ValueList &disableList();
    // Key-downs are swallowed only after the application has sent an empty list, which it does
    // while a shortcut is being recorded. Before any list arrives keys pass: swallowing them
    // then would leave the application without a keyboard.
    static bool swallowsKeyDowns();

    // Replaces how registration makes the hook; an empty factory restores the real one.
    static void setHookFactory(KeyboardHookFactory factory);

private:
    void getReadableString(const host::Value &arguments, const host::MethodResult &result);
    void disableKeyDownResponse(const host::Value &arguments, const host::MethodResult &result);

    std::unique_ptr<KeyboardHook> _hook;
    plugin_frame::Lifetime _lifetime = plugin_frame::makeLifetime();
};

} // namespace keyboard_plugin
