#pragma once

#include "embedding/BinaryMessenger.h"
#include "embedding/InputTaps.h"
#include "embedding/PluginApi.h"
#include "embedding/PluginRegistrar.h"
#include "embedding/PowerSource.h"
#include "embedding/UiTaskQueue.h"

namespace host {

// Everything the host offers to the application module and the plug-ins, made on the UI
// thread after the application object. Members are destroyed in reverse order: plug-ins first.
class HostContext {
public:
    HostContext();
    ~HostContext();

    UiTaskQueue &taskQueue() { return _taskQueue; }
    // The application's end of the channels; the plug-ins hold the other end.
    BinaryMessenger &messenger() { return _appMessenger; }
    BinaryMessenger &pluginMessenger() { return _pluginMessenger; }
    KeyTap &keyTap() { return _keyTap; }
    PointerTap &pointerTap() { return _pointerTap; }
    PluginRegistrar &registrar() { return _registrar; }

    // Starts feeding the taps from the application's input events.
    void installInputFilter() { _inputFilter.install(); }
    // Starts feeding the plug-ins' power events from the system's suspend notices.
    void startPowerSource() { _powerSource.start(); }

    QvHostRef handle() { return reinterpret_cast<QvHostRef>(this); }
    static HostContext *fromHandle(QvHostRef ref) { return reinterpret_cast<HostContext *>(ref); }

private:
    UiTaskQueue _taskQueue;
    BinaryMessenger _appMessenger{_taskQueue};
    BinaryMessenger _pluginMessenger{_taskQueue};
    KeyTap _keyTap;
    PointerTap _pointerTap;
    InputTapFilter _inputFilter{_keyTap, _pointerTap};
    PluginRegistrar _registrar{_pluginMessenger, _keyTap, _pointerTap};
    PowerSource _powerSource{_registrar, _taskQueue};
};

} // namespace host
