/*
 * Talks to the "system_plugin" channel. Text queries go through _getText, where a null answer
 * becomes nothing and any other non-text answer throws. The font list goes through _invoke.
 * Suspend notices fan out to the listed listeners. A listener is listed before the native notice
 * is armed. Removal erases every entry with that address, and incoming events other than
 * "willSleepNotification" are ignored.
 */
#include "system_plugin/SystemPlugin.h"

#include "framework/core/ChannelError.h"
#include "system_plugin/SystemPluginEventListener.h"

using namespace std::string_view_literals;

SystemPlugin &SystemPlugin::instance()
{
    // Never destroyed: native events may come until the process ends.
    static SystemPlugin *const plugin = new SystemPlugin;
    // Bound on every call, so a host attached after creation still gets the handler.
    plugin->_channel.bindCallHandler();
    return *plugin;
}

SystemPlugin::SystemPlugin()
{
    _channel.setCallHandler([this](const host::MethodCall &call) { _methodCallHandler(call); });
}

QCoro::Task<std::optional<QString>> SystemPlugin::getModelName()
{
    // The three queries differ only in the method name passed on.
    return _getText("getModelName");
}

QCoro::Task<std::optional<QString>> SystemPlugin::getDeviceID()
{
    return _getText("getDeviceID");
}

QCoro::Task<std::optional<QString>> SystemPlugin::getOSVersion()
{
    return _getText("getOSVersion");
}

// The method name is taken by value because the coroutine runs past the caller's statement, where
// a reference could dangle.
QCoro::Task<std::optional<QString>> SystemPlugin::_getText(std::string method)
{
    const host::MethodResponse response = co_await _channel.invoke(method);
    const host::Value value = ChannelError::valueOf(response, method);
    // A null answer is a valid "unknown", unlike any other non-text answer, which throws with the
    // method and the value shown.
    if (value.isNull())
        co_return std::nullopt;
    const std::string *text = value.asString();
    if (!text)
        throw ChannelError::typeError("\"" + method + "\" answered " + value.debugString()
                                      + " instead of a text");
    co_return QString::fromStdString(*text);
}

QCoro::Task<QStringList> SystemPlugin::getFontFamilyNames()
{
    const host::Value answer = co_await _invoke("getFontFamilyNames");
    co_return ChannelError::textListOf(answer, "font families");
}

QCoro::Task<void> SystemPlugin::addListenerWillSleep(SystemPluginEventListener *listener)
{
    // Listed before the await, so a notice arriving while the request is pending is already heard.
    _listeners.push_back({listener, listener->lifetime()});
    co_await _invoke("willSleepNotification");
}

void SystemPlugin::removeListenerWillSleep(SystemPluginEventListener *listener)
{
    // Matches by address only; expired entries of other listeners stay.
    std::erase_if(_listeners, [listener](const Listener &entry) { return entry.listener == listener; });
}

QCoro::Task<host::Value> SystemPlugin::_invoke(std::string method)
{
    const host::MethodResponse response = co_await _channel.invoke(method, host::ValueMap{});
    co_return ChannelError::mapOrNullOf(response, method);
}

void SystemPlugin::_methodCallHandler(const host::MethodCall &call)
{
    const std::string &eventName = ChannelError::eventNameOf(call);
    // Other event names are dropped without error.
    if (eventName != "willSleepNotification")
        return;
    // A listener added by a callback hears the next event, not this one.
    const std::vector<Listener> listeners = _listeners;
    for (const Listener &entry : listeners) {
        // A listener whose token has expired is skipped, though its entry remains.
        if (auto alive = entry.lifetime.lock())
            entry.listener->willSleepNotification();
    }
}
