#include "SystemPlugin.h"

#include "embedding/PluginApi.h"
#include "embedding/PluginRegistrar.h"

QV_EXPORT void SystemPluginCApiRegisterWithRegistrar(QvPluginRegistrarRef ref)
{
    host::PluginRegistrar *registrar = host::PluginRegistrar::fromHandle(ref);
    if (!registrar)
        return;
    // No exception may cross into the host.
    try {
        system_plugin::SystemPlugin::RegisterWithRegistrar(registrar);
    } catch (...) {
    }
}
