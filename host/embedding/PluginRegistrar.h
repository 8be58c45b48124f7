#pragma once

#include "embedding/InputTaps.h"
#include "embedding/PluginApi.h"

#include <functional>
#include <memory>
#include <vector>

namespace host {

class BinaryMessenger;
class UiTaskQueue;

// Base of every plug-in object; the registrar owns them.
class Plugin {
public:
    virtual ~Plugin();
};

using WindowEventDelegate = std::function<void(const WindowEvent &)>;

class PluginRegistrar {
public:
    PluginRegistrar(BinaryMessenger &messenger, Tap<KeyTapEvent> &keyTap,
                    Tap<PointerTapEvent> &pointerTap);
    // Destroys the plug-ins, last registered first.
    ~PluginRegistrar();
    PluginRegistrar(const PluginRegistrar &) = delete;
    PluginRegistrar &operator=(const PluginRegistrar &) = delete;

    BinaryMessenger *messenger() const { return &_messenger; }
    UiTaskQueue &taskQueue() const;
    Tap<KeyTapEvent> &keyTap() const { return _keyTap; }
    Tap<PointerTapEvent> &pointerTap() const { return _pointerTap; }

    void addPlugin(std::unique_ptr<Plugin> plugin);
    std::size_t pluginCount() const { return _plugins.size(); }
    void destroyPlugins();

    // Ids start at 1 and are never reused.
    int registerTopLevelWindowEventDelegate(WindowEventDelegate delegate);
    void unregisterTopLevelWindowEventDelegate(int id);

    // The power-event feed: the host's power source calls this on the UI thread, and every
    // delegate registered at that moment hears the event once, in registration order.
    void feedPowerEvent(WindowEvent::Type type);

    QvPluginRegistrarRef handle() { return reinterpret_cast<QvPluginRegistrarRef>(this); }
    static PluginRegistrar *fromHandle(QvPluginRegistrarRef ref)
    {
        return reinterpret_cast<PluginRegistrar *>(ref);
    }

private:
    BinaryMessenger &_messenger;
    Tap<KeyTapEvent> &_keyTap;
    Tap<PointerTapEvent> &_pointerTap;
    std::vector<std::unique_ptr<Plugin>> _plugins;
    Tap<WindowEvent> _windowDelegates;
};

} // namespace host
