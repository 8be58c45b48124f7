#include "embedding/PluginRegistrar.h"

#include "embedding/BinaryMessenger.h"

namespace host {

Plugin::~Plugin() = default;

PluginRegistrar::PluginRegistrar(BinaryMessenger &messenger, Tap<KeyTapEvent> &keyTap,
                                 Tap<PointerTapEvent> &pointerTap)
    : _messenger(messenger), _keyTap(keyTap), _pointerTap(pointerTap)
{
}

PluginRegistrar::~PluginRegistrar()
{
    destroyPlugins();
}

UiTaskQueue &PluginRegistrar::taskQueue() const
{
    return _messenger.taskQueue();
}

void PluginRegistrar::addPlugin(std::unique_ptr<Plugin> plugin)
{
    if (plugin)
        _plugins.push_back(std::move(plugin));
}

void PluginRegistrar::destroyPlugins()
{
    while (!_plugins.empty()) {
        // Pop before destroying, so a destructor that reaches back into the registrar
        // finds a consistent list.
        std::unique_ptr<Plugin> last = std::move(_plugins.back());
        _plugins.pop_back();
        last.reset();
    }
}

int PluginRegistrar::registerTopLevelWindowEventDelegate(WindowEventDelegate delegate)
{
    return _windowDelegates.addListener([delegate = std::move(delegate)](const WindowEvent &event) {
        if (delegate)
            delegate(event);
        return false; // Delegates only watch; the host's own handling always goes on.
    });
}

void PluginRegistrar::unregisterTopLevelWindowEventDelegate(int id)
{
    _windowDelegates.removeListener(id);
}

void PluginRegistrar::feedPowerEvent(WindowEvent::Type type)
{
    _windowDelegates.dispatch(WindowEvent{type});
}

} // namespace host
