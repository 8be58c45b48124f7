#include "AudiorouteBridge.h"

#include "PluginFrame.h"

QV_EXPORT void AudiorouteBridgeCApiRegisterWithRegistrar(QvPluginRegistrarRef ref)
{
    plugin_frame::registerFromHandle(ref, &remote_command::AudiorouteBridge::RegisterWithRegistrar);
}
