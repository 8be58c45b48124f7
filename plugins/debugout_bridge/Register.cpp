#include "ConsoleLogsPlugin.h"

#include "embedding/PluginApi.h"
#include "embedding/PluginRegistrar.h"

QV_EXPORT void ConsoleLogsPluginCApiRegisterWithRegistrar(QvPluginRegistrarRef ref)
{
    host::PluginRegistrar *registrar = host::PluginRegistrar::fromHandle(ref);
    if (!registrar)
        return;
    // No exception may cross into the host.
    try {
        console_logs_plugin::ConsoleLogsPlugin::RegisterWithRegistrar(registrar);
    } catch (...) {
    }
}
