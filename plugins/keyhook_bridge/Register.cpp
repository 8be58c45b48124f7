#include "KeyboardPlugin.h"

#include "embedding/PluginApi.h"
#include "embedding/PluginRegistrar.h"

QV_EXPORT void KeyboardPluginCApiRegisterWithRegistrar(QvPluginRegistrarRef ref)
{
    host::PluginRegistrar *registrar = host::PluginRegistrar::fromHandle(ref);
    if (!registrar)
        return;
    // No exception may cross into the host.
    try {
        keyboard_plugin::KeyboardPlugin::RegisterWithRegistrar(registrar);
    } catch (...) {
    }
}
