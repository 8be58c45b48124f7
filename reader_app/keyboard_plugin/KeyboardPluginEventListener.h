#pragma once

#include <QStringList>

#include <memory>

// Told of each key-down that the keyboard hook reports.
class KeyboardPluginEventListener {
public:
    KeyboardPluginEventListener() = default;
    // A copy is a listener of its own: it does not share the original's lifetime.
    KeyboardPluginEventListener(const KeyboardPluginEventListener &) {}
    KeyboardPluginEventListener &operator=(const KeyboardPluginEventListener &) { return *this; }
    virtual ~KeyboardPluginEventListener() = default;

    // The key codes as decimal texts (Windows virtual-key codes), modifiers first.
    virtual void onKeyboardInput(const QStringList &keyCodes) = 0;

    // Expires when the listener goes, so the wrapper never calls into a destroyed object.
    std::weak_ptr<const void> lifetime() const { return _lifetime; }

private:
    std::shared_ptr<const char> _lifetime = std::make_shared<const char>();
};
