#pragma once

#include "AudioOutput.h"
#include "PluginFrame.h"
#include "TtsEngine.h"

#include "embedding/MethodChannel.h"
#include "embedding/PluginRegistrar.h"

#include <functional>
#include <memory>

namespace host {
class UiTaskQueue;
}

namespace tts_plugin {

// The "tts_plugin" channel: the system speech synthesiser of the application, on espeak-ng.
class TtsengineBridge : public host::Plugin {
public:
    using OutputFactory = std::function<std::unique_ptr<AudioOutput>()>;

    static void RegisterWithRegistrar(host::PluginRegistrar *registrar);

    TtsengineBridge(host::UiTaskQueue &queue, std::unique_ptr<AudioOutput> output);
    ~TtsengineBridge() override;

    void DispatchMethodCall(const host::MethodCall &call, const host::MethodResult &result);

    // Replaces the audio output that registration makes; an empty factory restores the
    // default device.
    static void setOutputFactory(OutputFactory factory);

    TtsEngine &engine() { return *_engine; }

private:
    struct Client;

    void sendEvent(host::ValueMap event);
    void answerVoices(const host::MethodResult &result);

    // Holds the channel; events reach it only while it lives.
    std::shared_ptr<Client> _client;
    std::unique_ptr<TtsEngine> _engine;
    plugin_frame::Lifetime _lifetime = plugin_frame::makeLifetime();
};

} // namespace tts_plugin
