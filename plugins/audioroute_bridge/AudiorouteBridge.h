#pragma once

#include "AudioEndpoints.h"
#include "PluginFrame.h"

#include "embedding/MethodChannel.h"
#include "embedding/PluginRegistrar.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace host {
class UiTaskQueue;
}

namespace remote_command {

// The log line for an endpoint state, or empty for a state that is not logged.
std::string_view endpointStateLogLine(std::uint32_t state);
// The log line for anything a watcher reports, or empty for what is not logged.
std::string endpointNoticeLogLine(const EndpointNotice &notice);

// The command an endpoint state change sends: "play" when an endpoint becomes active while a
// window of ours is in front, "pause" when one is unplugged, otherwise nothing.
std::optional<std::string> commandForEndpointState(std::uint32_t state,
                                                   const ForegroundTest &foreground);

// The "remote_command" channel: turns audio endpoint changes into play and pause commands and
// accepts the application's playback state.
class AudiorouteBridge : public host::Plugin {
public:
    static void RegisterWithRegistrar(host::PluginRegistrar *registrar);

    AudiorouteBridge(host::UiTaskQueue &queue, std::unique_ptr<ForegroundTest> foreground);
    ~AudiorouteBridge() override;

    void DispatchMethodCall(const host::MethodCall &call, const host::MethodResult &result);

    // Replaces the facilities registration uses; empty members restore the real ones.
    static void setFacilities(AudioFacilities facilities);

private:
    struct Client;

    void watchEndpoints(std::unique_ptr<EndpointWatcher> watcher);
    void onEndpointNotice(const EndpointNotice &notice);

    host::UiTaskQueue &_queue;
    std::unique_ptr<ForegroundTest> _foreground;
    // Holds the channel; hand-overs reach it only while it lives.
    std::shared_ptr<Client> _client;
    std::unique_ptr<EndpointWatcher> _watcher;
    plugin_frame::Lifetime _lifetime = plugin_frame::makeLifetime();
};

} // namespace remote_command
