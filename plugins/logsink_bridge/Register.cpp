#include "LogPlugin.h"

#include "embedding/PluginApi.h"
#include "embedding/PluginRegistrar.h"

QV_EXPORT void LogPluginCApiRegisterWithRegistrar(QvPluginRegistrarRef ref)
{
    host::PluginRegistrar *registrar = host::PluginRegistrar::fromHandle(ref);
    if (!registrar)
        return;
    // No exception may cross into the host.
    try {
        log_plugin::LogPlugin::RegisterWithRegistrar(registrar);
    } catch (...) {
    }
}
