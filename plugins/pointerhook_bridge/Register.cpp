/*
 * Exported C entry that hands the host's registrar handle to MousePlugin's registration.
 */
#include "MousePlugin.h"

#include "PluginFrame.h"

QV_EXPORT void MousePluginCApiRegisterWithRegistrar(QvPluginRegistrarRef ref)
{
    plugin_frame::registerFromHandle(ref, &mouse_plugin::MousePlugin::RegisterWithRegistrar);
}
