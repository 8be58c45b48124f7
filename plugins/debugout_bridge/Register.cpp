#include "ConsoleLogsPlugin.h"

#include "PluginFrame.h"

QV_EXPORT void ConsoleLogsPluginCApiRegisterWithRegistrar(QvPluginRegistrarRef ref)
{
    plugin_frame::registerFromHandle(ref, &console_logs_plugin::ConsoleLogsPlugin::RegisterWithRegistrar);
}
