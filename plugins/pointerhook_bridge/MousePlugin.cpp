/*
 * Turns host pointer-tap events into "onEvent" report maps and runs the "mouse_plugin" channel.
 * Registration builds the hooks from the process-wide factory when one is set, otherwise from the
 * host's pointer tap. It then keeps the channel in process-wide state, where hook listeners reach
 * it through MousePlugin::channel(). Each "addListenMouseOperation" call installs one more hook
 * and records its id, and the destructor removes every recorded id. The factory is read only
 * during registration, so setHooksFactory must come before it to have any effect.
 */
#include "MousePlugin.h"

#include <cmath>

namespace mouse_plugin {

namespace {

constexpr char kChannelName[] = "mouse_plugin";

// Shared by every MousePlugin and hook listener in the process; the channel stays here after its
// plugin is gone, until a later registration replaces it.
struct ProcessState {
    std::unique_ptr<host::MethodChannel> channel;
    MouseHooksFactory hooksFactory;
};

// A function-local static, so the state is built on first use.
ProcessState &state()
{
    static ProcessState instance;
    return instance;
}

const char *eventNameFor(const host::PointerTapEvent &event)
{
    using Type = host::PointerTapEvent::Type;
    using Button = host::PointerTapEvent::Button;
    switch (event.type) {
    case Type::Move:
        // A move with a button held is still a move: no drag events are reported.
        return "mouseMove";
    case Type::Press:
        if (event.button == Button::Left)
            return "leftMouseDown";
        if (event.button == Button::Right)
            return "rightMouseDown";
        // Middle and other buttons give nullptr, which mouseEventFor turns into no report at all.
        return nullptr;
    case Type::Release:
        if (event.button == Button::Left)
            return "leftMouseUp";
        if (event.button == Button::Right)
            return "rightMouseUp";
        return nullptr;
    case Type::Wheel:
        return event.wheelDeltaY != 0 ? "mouseWheelMove" : nullptr;
    }
    return nullptr;
}

double physicalPixels(double logical, double ratio)
{
    return std::round(logical * (ratio > 0 ? ratio : 1.0));
}

} // namespace

std::optional<host::ValueMap> mouseEventFor(const host::PointerTapEvent &event)
{
    const char *name = eventNameFor(event);
    if (!name)
        return std::nullopt;
    // Both coordinates are scaled by the event's own devicePixelRatio, giving [x, y] in physical
    // pixels.
    host::ValueList location{host::Value(physicalPixels(event.x, event.devicePixelRatio)),
                             host::Value(physicalPixels(event.y, event.devicePixelRatio))};
    return host::ValueMap{{"eventName", name}, {"location", std::move(location)}};
}

void MousePlugin::RegisterWithRegistrar(host::PluginRegistrar *registrar)
{
    auto channel = std::make_unique<host::MethodChannel>(*registrar->messenger(), kChannelName);
    const MouseHooksFactory &factory = state().hooksFactory;
    // A factory set through setHooksFactory wins; an empty one falls back to the pointer tap.
    auto plugin = std::make_unique<MousePlugin>(factory ? factory(*registrar)
                                                        : createTapMouseHooks(*registrar));
    // The handler captures a raw pointer to the plugin, which addPlugin below takes ownership of.
    MousePlugin *target = plugin.get();
    plugin_frame::setDispatchHandler(
        *channel, plugin->_lifetime,
        [target](const host::MethodCall &call, const host::MethodResult &result) {
            target->DispatchMethodCall(call, result);
        });
    // Kept, unlike the log plugin's channel, because hook listeners send through it; a second
    // registration replaces the earlier channel.
    state().channel = std::move(channel);
    registrar->addPlugin(std::move(plugin));
}

MousePlugin::MousePlugin(std::unique_ptr<MouseHooks> hooks) : _hooks(std::move(hooks)) {}

MousePlugin::~MousePlugin()
{
    // Every hook goes, not only the last one installed: a hook left behind would keep sending
    // through the channel after the host has let go of us.
    for (int id : _installed)
        _hooks->remove(id);
}

host::MethodChannel *MousePlugin::channel()
{
    return state().channel.get();
}

void MousePlugin::setHooksFactory(MouseHooksFactory factory)
{
    state().hooksFactory = std::move(factory);
}

void MousePlugin::DispatchMethodCall(const host::MethodCall &call,
                                     const host::MethodResult &result)
{
    try {
        if (call.method == "getPlatformVersion") {
            result.success(plugin_frame::platformVersion());
        } else if (call.method == "addListenMouseOperation") {
            // A failed install records nothing, and the call is answered with an empty map either
            // way.
            if (std::optional<int> id = _hooks->install())
                _installed.push_back(*id);
            result.success(plugin_frame::emptyMap());
        } else {
            result.notImplemented();
        }
    } catch (...) {
        // An exception after the answer was sent is swallowed; before it, the caller still gets an
        // empty map.
        if (!result.answered())
            result.success(plugin_frame::emptyMap());
    }
}

} // namespace mouse_plugin
