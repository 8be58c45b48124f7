#pragma once

#include <memory>

// Told of the media commands the native side sends (audio devices coming and going).
class RemoteCommandEventListener {
public:
    RemoteCommandEventListener() = default;
    // A copy is a listener of its own: it does not share the original's lifetime.
    RemoteCommandEventListener(const RemoteCommandEventListener &) {}
    RemoteCommandEventListener &operator=(const RemoteCommandEventListener &) { return *this; }
    virtual ~RemoteCommandEventListener() = default;

    virtual void onRemoteCommandPlay() = 0;
    virtual void onRemoteCommandPause() = 0;
    virtual void onRemoteCommandStop() = 0;

    // Expires when the listener goes, so the wrapper never calls into a destroyed object.
    std::weak_ptr<const void> lifetime() const { return _lifetime; }

private:
    std::shared_ptr<const char> _lifetime = std::make_shared<const char>();
};
