#include "TtsengineBridge.h"

#include "PluginFrame.h"

QV_EXPORT void TtsengineBridgeCApiRegisterWithRegistrar(QvPluginRegistrarRef ref)
{
    plugin_frame::registerFromHandle(ref, &tts_plugin::TtsengineBridge::RegisterWithRegistrar);
}
