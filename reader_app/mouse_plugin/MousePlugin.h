#pragma once

#include "framework/core/PlatformChannel.h"

#include <QtGlobal>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <vector>

class MousePluginEventListener;

// The application's side of the channel "mouse_plugin": starts the native mouse hook and hands
// each reported mouse action, with its position turned into logical pixels, to the listeners.
// Failed calls throw ChannelError from the awaited task.
class MousePlugin {
public:
    static MousePlugin &instance();

    // Lists the listener at once (twice when added twice; never removed), then asks the native
    // side for one more mouse hook.
    QCoro::Task<void> addListenMouseOperation(MousePluginEventListener *listener);

    // The device pixel ratio of the application's window: the focused window's, else the
    // primary screen's. Tests set their own; an empty function restores it.
    static void setDevicePixelRatioSource(std::function<qreal()> source);
    static qreal devicePixelRatio();

private:
    struct Listener {
        MousePluginEventListener *listener;
        std::weak_ptr<const void> lifetime;
    };

    MousePlugin();
    // Sends "addListenMouseOperation"; the answer is a map or null.
    QCoro::Task<host::Value> _invoke();
    void _methodCallHandler(const host::MethodCall &call);

    PlatformChannel _channel{"mouse_plugin"};
    std::vector<Listener> _listeners;
};
