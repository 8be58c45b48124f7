#include "MousePlugin.h"

#include "embedding/PluginApi.h"
#include "embedding/PluginRegistrar.h"

QV_EXPORT void MousePluginCApiRegisterWithRegistrar(QvPluginRegistrarRef ref)
{
    host::PluginRegistrar *registrar = host::PluginRegistrar::fromHandle(ref);
    if (!registrar)
        return;
    // No exception may cross into the host.
    try {
        mouse_plugin::MousePlugin::RegisterWithRegistrar(registrar);
    } catch (...) {
    }
}
