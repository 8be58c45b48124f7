#include "AudiorouteBridge.h"

#include "embedding/PluginApi.h"
#include "embedding/PluginRegistrar.h"

QV_EXPORT void AudiorouteBridgeCApiRegisterWithRegistrar(QvPluginRegistrarRef ref)
{
    host::PluginRegistrar *registrar = host::PluginRegistrar::fromHandle(ref);
    if (!registrar)
        return;
    // No exception may cross into the host.
    try {
        remote_command::AudiorouteBridge::RegisterWithRegistrar(registrar);
    } catch (...) {
    }
}
