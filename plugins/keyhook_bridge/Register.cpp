/*
 * Exported C entry point through which the host registers the keyboard plug-in by handle.
 */
#include "KeyboardPlugin.h"

#include "PluginFrame.h"

QV_EXPORT void KeyboardPluginCApiRegisterWithRegistrar(QvPluginRegistrarRef ref)
{
    plugin_frame::registerFromHandle(ref, &keyboard_plugin::KeyboardPlugin::RegisterWithRegistrar);
}
