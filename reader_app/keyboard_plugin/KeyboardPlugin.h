#pragma once

#include "framework/core/PlatformChannel.h"

#include <QList>
#include <QStringList>

#include <QCoroTask>

#include <memory>

class KeyboardPluginEventListener;

// The application's side of the channel "keyboard_plugin": switches the native keyboard hook,
// tells it which key combinations are bound, names combinations, and hands each reported
// key-down to the one listener. A combination is a list of Windows virtual-key codes as
// decimal texts, modifiers first. Failed calls throw ChannelError from the awaited task.
class KeyboardPlugin {
public:
    static KeyboardPlugin &instance();

    // The one listener; a later one replaces it. The wrapper never clears it.
    void setListener(KeyboardPluginEventListener *listener);
    KeyboardPluginEventListener *listener() const;

    QCoro::Task<void> addListenKeyboardInput();
    QCoro::Task<void> removeListenKeyboardInput();
    // Natively, an empty list makes the hook swallow every key-down it reports.
    QCoro::Task<void> disableKeyDownResponseWithKeyCode(QList<QStringList> combinations);
    // One display name per combination, in order.
    QCoro::Task<QStringList> getReadableString(QList<QStringList> combinations);

private:
    KeyboardPlugin();
    // The answer is a map or null.
    QCoro::Task<host::Value> _invoke(std::string method,
                                     host::Value arguments = host::ValueMap{});
    void _methodCallHandler(const host::MethodCall &call);

    PlatformChannel _channel{"keyboard_plugin"};
    KeyboardPluginEventListener *_listener = nullptr;
    std::weak_ptr<const void> _listenerLifetime;
};
