/*
 * Bridges the "tts_plugin" speech channel. Speaking commands are sent without waiting. setVoice
 * and getAvailableVoices await their answer and throw ChannelError on failure. Incoming events are
 * parsed by small helpers that throw a typeError when a field is missing or has the wrong type,
 * then handed to the player only while the weakly held player still exists. Event names other than
 * the four handled ones are ignored.
 */
#include "tts_plugin/TtsPlugin.h"

#include "base/tts/player/TTSDefaultPlayer.h"
#include "framework/core/ChannelError.h"

namespace {

// Gives nullptr when the arguments are not a map or lack the key. The two callers below turn that
// into a typeError.
const host::Value *field(const host::MethodCall &call, std::string_view key)
{
    const host::ValueMap *map = call.arguments.asMap();
    return map ? map->find(key) : nullptr;
}

std::int64_t integerField(const host::MethodCall &call, std::string_view key)
{
    const host::Value *value = field(call, key);
    const std::optional<std::int64_t> number = value ? value->integer() : std::nullopt;
    if (!number)
        throw ChannelError::typeError("\"" + std::string(key) + "\" is not an integer");
    return *number;
}

QString textField(const host::MethodCall &call, std::string_view key)
{
    const host::Value *value = field(call, key);
    const std::string *text = value ? value->asString() : nullptr;
    if (!text)
        throw ChannelError::typeError("\"" + std::string(key) + "\" is not a text");
    return QString::fromStdString(*text);
}

} // namespace

TtsPlugin &TtsPlugin::instance()
{
    // Never destroyed: native events may come until the process ends.
    static TtsPlugin *const plugin = new TtsPlugin;
    // Bound on every call, so a host attached after creation still gets the handler.
    plugin->_channel.bindCallHandler();
    return *plugin;
}

TtsPlugin::TtsPlugin()
{
    _channel.setCallHandler([this](const host::MethodCall &call) { _methodCallHandler(call); });
}

void TtsPlugin::play(const QString &text)
{
    _channel.send("play", host::ValueMap{{"text", text.toStdString()}});
}

void TtsPlugin::pause()
{
    _channel.send("pause", host::ValueMap{});
}

void TtsPlugin::resume()
{
    _channel.send("resume", host::ValueMap{});
}

void TtsPlugin::stop()
{
    _channel.send("stop", host::ValueMap{});
}

void TtsPlugin::setRate(int rate)
{
    // The int is widened, so a rate of 5 travels as 5.0.
    _channel.send("setRate", host::ValueMap{{"rate", double(rate)}});
}

QCoro::Task<void> TtsPlugin::setVoice(QString identifier)
{
    // Named, not a temporary inside the co_await expression (g++ 12 destroys those twice).
    QCoro::Task<host::MethodResponse> call =
        _channel.invoke("setVoice", host::ValueMap{{"identifier", identifier.toStdString()}});
    const host::MethodResponse response = co_await std::move(call);
    // The value is discarded; the call is kept only so a failed answer throws.
    ChannelError::valueOf(response, "setVoice");
}

QCoro::Task<QList<TTSPluginVoice>> TtsPlugin::getAvailableVoices()
{
    QCoro::Task<host::MethodResponse> call = _channel.invoke("getAvailableVoices");
    const host::MethodResponse response = co_await std::move(call);
    const host::Value answer = ChannelError::valueOf(response, "getAvailableVoices");
    QList<TTSPluginVoice> voices;
    // A null answer means no voices, not an error.
    if (answer.isNull())
        co_return voices;
    const host::ValueList *list = answer.asList();
    if (!list)
        throw ChannelError::typeError("\"getAvailableVoices\" answered " + answer.debugString()
                                      + " instead of a list");
    for (const host::Value &entry : *list) {
        const host::ValueMap *map = entry.asMap();
        const host::Value *identifier = map ? map->find(std::string_view("identifier")) : nullptr;
        const host::Value *language = map ? map->find(std::string_view("language")) : nullptr;
        // A malformed entry is skipped rather than failing the list: {"identifier": "x"} without a
        // "language" is dropped.
        if (!identifier || !identifier->asString() || !language || !language->asString())
            continue;
        voices.append({QString::fromStdString(*identifier->asString()),
                       QString::fromStdString(*language->asString())});
    }
    co_return voices;
}

void TtsPlugin::setPlayer(const std::shared_ptr<TTSDefaultPlayer> &player)
{
    _player = player;
}

void TtsPlugin::_methodCallHandler(const host::MethodCall &call)
{
    const std::string &eventName = ChannelError::eventNameOf(call);
    if (eventName == "willSpeakWord") {
        // All fields are parsed before the player is looked up, so a malformed event throws even
        // when no player is set. loc and len are narrowed to int.
        const auto loc = integerField(call, "loc");
        const auto len = integerField(call, "len");
        const QString string = textField(call, "string");
        // Kept alive for the call: the player's listener may drop it meanwhile.
        if (const std::shared_ptr<TTSDefaultPlayer> receiver = _player.lock())
            receiver->onWordWillSpeaking(int(loc), int(len), string);
    } else if (eventName == "onComplete") {
        // Only exactly 1 counts as finished; 0, 2 or -1 give false. "available" below follows the
        // same rule.
        const bool finished = integerField(call, "finished") == 1;
        if (const std::shared_ptr<TTSDefaultPlayer> receiver = _player.lock())
            receiver->onComplete(finished);
    } else if (eventName == "onError") {
        const QString message = textField(call, "errMsg");
        if (const std::shared_ptr<TTSDefaultPlayer> receiver = _player.lock())
            receiver->onError(message);
    } else if (eventName == "onOutputChanged") {
        const bool available = integerField(call, "available") == 1;
        if (const std::shared_ptr<TTSDefaultPlayer> receiver = _player.lock())
            receiver->onOutputChanged(available);
    }
}
