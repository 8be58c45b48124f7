/*
 * Receives mouse actions from the native "mouse_plugin" channel, turns the reported location from
 * physical into logical pixels, and calls the matching method on each listed listener whose
 * lifetime token has not expired. addListenMouseOperation lists the listener before asking the
 * native side for a hook. Each incoming call then goes through _methodCallHandler, which picks the
 * member function to call by event name. The pixel ratio comes from a replaceable function held in
 * a function-local static, or else from the window or screen. Listeners are kept as raw pointers
 * with weak lifetime tokens, and entries are never removed.
 */
#include "mouse_plugin/MousePlugin.h"

#include "framework/core/ChannelError.h"
#include "mouse_plugin/MousePluginEventListener.h"

#include <QGuiApplication>
#include <QPointF>
#include <QScreen>
#include <QWindow>

#include <optional>

using namespace std::string_view_literals;

namespace {

// A function-local static, so it exists on first use. While it is empty, devicePixelRatio asks the
// window or screen instead.
std::function<qreal()> &ratioSource()
{
    static std::function<qreal()> source;
    return source;
}

// The focused window's ratio comes first, then the primary screen's, and 1.0 when neither exists.
qreal windowDevicePixelRatio()
{
    if (QWindow *window = QGuiApplication::focusWindow())
        return window->devicePixelRatio();
    if (QScreen *screen = QGuiApplication::primaryScreen())
        return screen->devicePixelRatio();
    return 1.0;
}

// The numbers of "location", or nothing when one of them is not a floating-point number.
std::optional<std::vector<double>> locationNumbers(const host::Value *location)
{
    // An absent or null location gives an empty list, not nullopt. The handler then drops the
    // event as having fewer than two numbers, instead of throwing.
    if (!location || location->isNull())
        return std::vector<double>();
    // Typed arrays are taken whole, and float arrays are widened to double.
    if (const host::Value::DoubleArray *array = location->asDoubleArray())
        return *array;
    if (const host::Value::FloatArray *array = location->asFloatArray())
        return std::vector<double>(array->begin(), array->end());
    const host::ValueList *list = location->asList();
    if (!list)
        return std::nullopt;
    std::vector<double> numbers;
    numbers.reserve(list->size());
    // Every element of a generic list must be a double: one other element, such as [10.0, "x"],
    // makes the whole location nullopt.
    for (const host::Value &element : *list) {
        const double *number = element.asDouble();
        if (!number)
            return std::nullopt;
        numbers.push_back(*number);
    }
    return numbers;
}

using PositionCallback = void (MousePluginEventListener::*)(QPointF);

// Linear search over the seven positional events. An unknown name gives nullptr, and the handler
// drops it unless it is the wheel event.
PositionCallback positionCallbackFor(const std::string &eventName)
{
    static const std::pair<const char *, PositionCallback> table[] = {
        {"leftMouseDown", &MousePluginEventListener::leftMouseDown},
        {"leftMouseUp", &MousePluginEventListener::leftMouseUp},
        {"rightMouseDown", &MousePluginEventListener::rightMouseDown},
        {"rightMouseUp", &MousePluginEventListener::rightMouseUp},
        {"mouseMove", &MousePluginEventListener::mouseMove},
        {"leftMouseDragged", &MousePluginEventListener::leftMouseDragged},
        {"rightMouseDragged", &MousePluginEventListener::rightMouseDragged},
    };
    for (const auto &[name, callback] : table) {
        if (eventName == name)
            return callback;
    }
    return nullptr;
}

} // namespace

MousePlugin &MousePlugin::instance()
{
    // Never destroyed: native events may come until the process ends.
    static MousePlugin *const plugin = new MousePlugin;
    // Bound on every call, not only at creation, so a host attached after the plugin was made
    // still gets the handler.
    plugin->_channel.bindCallHandler();
    return *plugin;
}

MousePlugin::MousePlugin()
{
    // The plugin is never destroyed, so the captured this outlives every call the channel
    // delivers.
    _channel.setCallHandler([this](const host::MethodCall &call) { _methodCallHandler(call); });
}

void MousePlugin::setDevicePixelRatioSource(std::function<qreal()> source)
{
    ratioSource() = std::move(source);
}

qreal MousePlugin::devicePixelRatio()
{
    // A ratio of 2 with location [300, 150] gives (150, 75). A zero, negative or NaN ratio fails
    // the test below and becomes 1.0.
    const qreal ratio = ratioSource() ? ratioSource()() : windowDevicePixelRatio();
    // A window without a known ratio is taken as unscaled rather than dividing by zero.
    return ratio > 0 ? ratio : 1.0;
}

QCoro::Task<void> MousePlugin::addListenMouseOperation(MousePluginEventListener *listener)
{
    // Listed before the await, so events that arrive while the request is pending already reach
    // this listener.
    _listeners.push_back({listener, listener->lifetime()});
    co_await _invoke();
}

QCoro::Task<host::Value> MousePlugin::_invoke()
{
    const std::string method = "addListenMouseOperation";
    const host::MethodResponse response = co_await _channel.invoke(method, host::ValueMap{});
    co_return ChannelError::mapOrNullOf(response, method);
}

void MousePlugin::_methodCallHandler(const host::MethodCall &call)
{
    const std::string &eventName = ChannelError::eventNameOf(call);
    const host::ValueMap *arguments = call.arguments.asMap();
    const std::optional<std::vector<double>> numbers =
        locationNumbers(arguments->find("location"sv));
    if (!numbers)
        throw ChannelError::typeError("\"location\" is not a list of floating-point numbers");
    // The position is computed before the event is looked at, so even a wheel event is dropped
    // when it lacks two numbers.
    if (numbers->size() < 2)
        return;
    // The native side reports physical pixels.
    const qreal ratio = devicePixelRatio();
    const QPointF position((*numbers)[0] / ratio, (*numbers)[1] / ratio);

    const PositionCallback callback = positionCallbackFor(eventName);
    const bool wheel = eventName == "mouseWheelMove";
    if (!callback && !wheel)
        return;
    // A listener added by a callback hears the next event, not this one.
    const std::vector<Listener> listeners = _listeners;
    for (const Listener &entry : listeners) {
        // An expired entry is skipped but stays in the list.
        if (!entry.lifetime.lock())
            continue;
        if (wheel)
            entry.listener->mouseWheelMove();
        else
            (entry.listener->*callback)(position);
    }
}
