/*
 * Exported C entry that hands the host's registrar handle to LogPlugin's registration.
 */
#include "LogPlugin.h"

#include "PluginFrame.h"

QV_EXPORT void LogPluginCApiRegisterWithRegistrar(QvPluginRegistrarRef ref)
{
    plugin_frame::registerFromHandle(ref, &log_plugin::LogPlugin::RegisterWithRegistrar);
}
