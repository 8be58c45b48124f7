#include "AudiorouteBridge.h"

#include "embedding/UiTaskQueue.h"

namespace remote_command {

namespace {

AudioFacilities &facilityOverrides()
{
    static AudioFacilities overrides;
    return overrides;
}

class NeverInFront final : public ForegroundTest {
public:
    bool ourWindowInFront() const override { return false; }
};

} // namespace

struct AudiorouteBridge::Client {
    // Empty until registration has finished. UI thread only.
    std::unique_ptr<host::MethodChannel> channel;
};

std::string_view endpointStateLogLine(std::uint32_t state)
{
    switch (state) {
    case EndpointActive:
        return "RMDevice-OnDeviceStateChanged - DEVICE_STATE_ACTIVE";
    case EndpointDisabled:
        return "RMDevice-OnDeviceStateChanged - DEVICE_STATE_DISABLED";
    case EndpointNotPresent:
        return "RMDevice-OnDeviceStateChanged - DEVICE_STATE_NOTPRESENT";
    case EndpointUnplugged:
        return "RMDevice-OnDeviceStateChanged - DEVICE_STATE_UNPLUGGED";
    default:
        return {};
    }
}

std::string endpointNoticeLogLine(const EndpointNotice &notice)
{
    switch (notice.kind) {
    case EndpointNotice::Kind::StateChanged:
        return std::string(endpointStateLogLine(notice.state));
    case EndpointNotice::Kind::Added:
        return "RMDevice-OnDeviceAdded";
    case EndpointNotice::Kind::Removed:
        return "RMDevice-OnDeviceRemoved";
    case EndpointNotice::Kind::DefaultChanged:
        return "RMDevice-OnDefaultDeviceChanged";
    case EndpointNotice::Kind::ConnectionLost:
        return "RMDevice-sound server lost, reconnecting in " + std::to_string(notice.retryMs) + " ms";
    case EndpointNotice::Kind::Reconnected:
        return "RMDevice-sound server reconnected";
    }
    return {};
}

std::optional<std::string> commandForEndpointState(std::uint32_t state,
                                                   const ForegroundTest &foreground)
{
    if (state == EndpointActive && foreground.ourWindowInFront())
        return "play";
    if (state == EndpointUnplugged)
        return "pause";
    return std::nullopt;
}

void AudiorouteBridge::RegisterWithRegistrar(host::PluginRegistrar *registrar)
{
    const AudioFacilities &overrides = facilityOverrides();
    const AudioFacilities real = linuxAudioFacilities();
    auto createWatcher = overrides.createWatcher ? overrides.createWatcher : real.createWatcher;
    auto createForeground = overrides.createForegroundTest ? overrides.createForegroundTest
                                                           : real.createForegroundTest;

    auto channel = std::make_unique<host::MethodChannel>(*registrar->messenger(), "remote_command");
    auto plugin = std::make_unique<AudiorouteBridge>(registrar->taskQueue(), createForeground());
    plugin->watchEndpoints(createWatcher());
    AudiorouteBridge *target = plugin.get();
    plugin_frame::setDispatchHandler(
        *channel, plugin->_lifetime,
        [target](const host::MethodCall &call, const host::MethodResult &result) {
            target->DispatchMethodCall(call, result);
        });
    plugin->_client->channel = std::move(channel);
    registrar->addPlugin(std::move(plugin));
}

AudiorouteBridge::AudiorouteBridge(host::UiTaskQueue &queue,
                                   std::unique_ptr<ForegroundTest> foreground)
    : _queue(queue), _foreground(std::move(foreground)), _client(std::make_shared<Client>())
{
    if (!_foreground)
        _foreground = std::make_unique<NeverInFront>();
}

AudiorouteBridge::~AudiorouteBridge()
{
    if (_watcher) {
        plugin_frame::logLine("RMDevice-client delloc uninit");
        _watcher->stop();
        _watcher.reset();
    }
    // Hand-overs still queued find no client and are dropped.
    _client.reset();
}

void AudiorouteBridge::setFacilities(AudioFacilities facilities)
{
    facilityOverrides() = std::move(facilities);
}

void AudiorouteBridge::watchEndpoints(std::unique_ptr<EndpointWatcher> watcher)
{
    plugin_frame::logLine("RMDevice-before com init");
    _watcher = std::move(watcher);
    plugin_frame::logLine(_watcher ? "RMDevice-com init succ" : "RMDevice-com init fail");
    bool registered = false;
    if (_watcher) {
        registered =
            _watcher->start([this](const EndpointNotice &notice) { onEndpointNotice(notice); });
    }
    plugin_frame::logLine(registered ? "RMDevice-client register succ"
                                     : "RMDevice-client register fail");
}

// Runs on the watcher's thread: it logs, makes the foreground test now, and leaves the send to
// the UI thread without waiting for it.
void AudiorouteBridge::onEndpointNotice(const EndpointNotice &notice)
{
    try {
        const std::string line = endpointNoticeLogLine(notice);
        if (!line.empty())
            plugin_frame::logLine(line);
        if (notice.kind != EndpointNotice::Kind::StateChanged)
            return;
        std::optional<std::string> command = commandForEndpointState(notice.state, *_foreground);
        if (!command)
            return;
        _queue.post([client = std::weak_ptr<Client>(_client), command = std::move(*command)] {
            std::shared_ptr<Client> target = client.lock();
            if (!target || !target->channel)
                return;
            plugin_frame::sendEvent(*target->channel, host::ValueMap{{"event", command}});
        });
    } catch (...) {
    }
}

void AudiorouteBridge::DispatchMethodCall(const host::MethodCall &call,
                                          const host::MethodResult &result)
{
    try {
        plugin_frame::logLine("RMDevice-callMethod: " + call.method);
        if (call.method == "getPlatformVersion")
            result.success(plugin_frame::platformVersion());
        else if (call.method == "setPlaybackState")
            result.success(plugin_frame::emptyMap()); // accepted, not used
        else
            result.notImplemented();
    } catch (...) {
        if (!result.answered())
            result.success(plugin_frame::emptyMap());
    }
}

} // namespace remote_command
