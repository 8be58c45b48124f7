#include "SystemPlugin.h"

#include "PluginFrame.h"

QV_EXPORT void SystemPluginCApiRegisterWithRegistrar(QvPluginRegistrarRef ref)
{
    plugin_frame::registerFromHandle(ref, &system_plugin::SystemPlugin::RegisterWithRegistrar);
}
