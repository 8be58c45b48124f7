#pragma once

#include <memory>

// Told when the computer is about to be suspended.
class SystemPluginEventListener {
public:
    SystemPluginEventListener() = default;
    // A copy is a listener of its own: it does not share the original's lifetime.
    SystemPluginEventListener(const SystemPluginEventListener &) {}
    SystemPluginEventListener &operator=(const SystemPluginEventListener &) { return *this; }
    virtual ~SystemPluginEventListener() = default;

    virtual void willSleepNotification() = 0;

    // Expires when the listener goes, so the wrapper never calls into a destroyed object.
    std::weak_ptr<const void> lifetime() const { return _lifetime; }

private:
    std::shared_ptr<const char> _lifetime = std::make_shared<const char>();
};
