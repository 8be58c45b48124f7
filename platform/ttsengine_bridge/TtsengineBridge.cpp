#include "TtsengineBridge.h"

#include "PulseAudioOutput.h"

#include "embedding/UiTaskQueue.h"

#include <cmath>
#include <optional>

namespace tts_plugin {

namespace {

TtsengineBridge::OutputFactory &outputOverride()
{
    static TtsengineBridge::OutputFactory factory;
    return factory;
}

// A number on the channel: a double, or an integer the application's codec narrowed.
std::optional<double> numberOf(const host::Value &value)
{
    if (const double *number = value.asDouble())
        return *number;
    if (std::optional<std::int64_t> integer = value.integer())
        return static_cast<double>(*integer);
    return std::nullopt;
}

host::Value answer(bool done)
{
    return host::Value(done ? 1 : 0);
}

} // namespace

struct TtsengineBridge::Client {
    // Empty until registration has finished. UI thread only.
    std::unique_ptr<host::MethodChannel> channel;
};

void TtsengineBridge::RegisterWithRegistrar(host::PluginRegistrar *registrar)
{
    const OutputFactory &factory = outputOverride();
    std::unique_ptr<AudioOutput> output = factory ? factory() : nullptr;
    if (!output)
        output = std::make_unique<PulseAudioOutput>();

    auto channel = std::make_unique<host::MethodChannel>(*registrar->messenger(), "tts_plugin");
    auto plugin = std::make_unique<TtsengineBridge>(registrar->taskQueue(), std::move(output));
    TtsengineBridge *target = plugin.get();
    plugin_frame::setDispatchHandler(
        *channel, plugin->_lifetime,
        [target](const host::MethodCall &call, const host::MethodResult &result) {
            target->DispatchMethodCall(call, result);
        });
    plugin->_client->channel = std::move(channel);
    registrar->addPlugin(std::move(plugin));
}

TtsengineBridge::TtsengineBridge(host::UiTaskQueue &queue, std::unique_ptr<AudioOutput> output)
    : _client(std::make_shared<Client>())
{
    _engine = std::make_unique<TtsEngine>(
        std::move(output), [&queue](std::function<void()> task) { queue.post(std::move(task)); },
        [this](host::ValueMap event) { sendEvent(std::move(event)); });
}

TtsengineBridge::~TtsengineBridge()
{
    // The engine's last events would find no channel: it goes first.
    _engine.reset();
    _client.reset();
}

void TtsengineBridge::setOutputFactory(OutputFactory factory)
{
    outputOverride() = std::move(factory);
}

void TtsengineBridge::sendEvent(host::ValueMap event)
{
    if (_client && _client->channel)
        plugin_frame::sendEvent(*_client->channel, std::move(event));
}

void TtsengineBridge::answerVoices(const host::MethodResult &result)
{
    host::ValueList list;
    for (const VoiceInfo &voice : _engine->voices())
        list.push_back(host::ValueMap{{"identifier", voice.identifier}, {"language", voice.language}});
    result.success(host::Value(std::move(list)));
}

void TtsengineBridge::DispatchMethodCall(const host::MethodCall &call,
                                         const host::MethodResult &result)
{
    try {
        const std::string &method = call.method;
        if (method == "getPlatformVersion") {
            result.success(plugin_frame::platformVersion());
        } else if (method == "play") {
            const host::ValueMap *map = plugin_frame::requireMap(call.arguments, result);
            const host::Value *text = map ? plugin_frame::requireKey(*map, "text", result) : nullptr;
            if (!text)
                return;
            if (!text->asString())
                return plugin_frame::replyBadArgument(result, "\"text\" must be a string");
            result.success(answer(_engine->play(*text->asString())));
        } else if (method == "pause") {
            result.success(answer(_engine->pause()));
        } else if (method == "resume") {
            result.success(answer(_engine->resume()));
        } else if (method == "stop") {
            result.success(answer(_engine->stop()));
        } else if (method == "setRate") {
            const host::ValueMap *map = plugin_frame::requireMap(call.arguments, result);
            const host::Value *rate = map ? plugin_frame::requireKey(*map, "rate", result) : nullptr;
            if (!rate)
                return;
            const std::optional<double> number = numberOf(*rate);
            if (!number || !std::isfinite(*number))
                return plugin_frame::replyBadArgument(result, "\"rate\" must be a finite number");
            _engine->setRate(*number);
            result.success(answer(true));
        } else if (method == "setVoice") {
            const host::ValueMap *map = plugin_frame::requireMap(call.arguments, result);
            const host::Value *identifier =
                map ? plugin_frame::requireKey(*map, "identifier", result) : nullptr;
            if (!identifier)
                return;
            if (!identifier->asString())
                return plugin_frame::replyBadArgument(result, "\"identifier\" must be a string");
            // An unknown voice speaks with the default one rather than failing every task.
            _engine->setVoice(*identifier->asString());
            result.success(answer(true));
        } else if (method == "getAvailableVoices") {
            answerVoices(result);
        } else {
            result.notImplemented();
        }
    } catch (...) {
        if (!result.answered())
            result.success(answer(false));
    }
}

} // namespace tts_plugin
