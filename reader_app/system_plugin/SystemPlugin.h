#pragma once

#include "framework/core/PlatformChannel.h"

#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <memory>
#include <optional>
#include <vector>

class SystemPluginEventListener;

// The application's side of the channel "system_plugin": facts about the machine, the font
// families, and the notice that the computer is about to be suspended. Failed calls throw
// ChannelError from the awaited task.
class SystemPlugin {
public:
    static SystemPlugin &instance();

    // The native answer unchanged, or nothing when it answers null.
    QCoro::Task<std::optional<QString>> getModelName();
    QCoro::Task<std::optional<QString>> getDeviceID();
    QCoro::Task<std::optional<QString>> getOSVersion();
    // In the native order, neither sorted nor free of duplicates.
    QCoro::Task<QStringList> getFontFamilyNames();

    // Lists the listener at once (twice when added twice), then arms the native suspend notice,
    // which reports nothing before its first call.
    QCoro::Task<void> addListenerWillSleep(SystemPluginEventListener *listener);
    // Every entry of the listener goes; it hears no later notice.
    void removeListenerWillSleep(SystemPluginEventListener *listener);

private:
    struct Listener {
        SystemPluginEventListener *listener;
        std::weak_ptr<const void> lifetime;
    };

    SystemPlugin();
    QCoro::Task<std::optional<QString>> _getText(std::string method);
    // Sends the method with an empty map; the answer is a map or null.
    QCoro::Task<host::Value> _invoke(std::string method);
    void _methodCallHandler(const host::MethodCall &call);

    PlatformChannel _channel{"system_plugin"};
    std::vector<Listener> _listeners;
};
