/*
 * Wraps the "keyboard_plugin" platform channel. Outgoing calls turn combinations of decimal texts
 * into integer lists under "flagKeyCode" and await _invoke, which checks the response. Incoming
 * "onKeyboardInput" calls are turned back into decimal texts and passed to the current listener,
 * if it still lives. The one instance binds its call handler on every instance() call, after the
 * constructor has set that handler.
 */
#include "keyboard_plugin/KeyboardPlugin.h"

#include "framework/core/ChannelError.h"
#include "keyboard_plugin/KeyboardPluginEventListener.h"

#include <optional>

using namespace std::string_view_literals;

namespace {

// {"flagKeyCode": the combinations as integers}; throws before anything is sent when a code
// is not a decimal integer.
host::Value flagKeyCodeArgument(const QList<QStringList> &combinations)
{
    host::ValueList outer;
    outer.reserve(size_t(combinations.size()));
    for (const QStringList &combination : combinations) {
        host::ValueList codes;
        codes.reserve(size_t(combination.size()));
        for (const QString &text : combination) {
            bool ok = false;
            const qint64 code = text.toLongLong(&ok, 10);
            // Example: {{"17", "65"}} becomes {"flagKeyCode": [[17, 65]]}; a code such as "A"
            // throws instead.
            if (!ok)
                throw ChannelError(ChannelError::kFormatError,
                                   "not a decimal key code: \"" + text.toStdString() + "\"");
            codes.emplace_back(std::int64_t(code));
        }
        outer.emplace_back(std::move(codes));
    }
    return host::ValueMap{{"flagKeyCode", std::move(outer)}};
}

// The codes of a key event as decimal texts, or nothing when "inputValue" is not a list of
// integers.
std::optional<QStringList> keyCodeTexts(const host::Value &value)
{
    QStringList texts;
    // Typed 32- and 64-bit arrays and generic lists of integers are each accepted.
    if (const host::Value::Int32Array *array = value.asInt32Array()) {
        for (std::int32_t code : *array)
            texts.append(QString::number(code));
        return texts;
    }
    if (const host::Value::Int64Array *array = value.asInt64Array()) {
        for (std::int64_t code : *array)
            texts.append(QString::number(code));
        return texts;
    }
    const host::ValueList *list = value.asList();
    if (!list)
        return std::nullopt;
    for (const host::Value &element : *list) {
        const std::optional<std::int64_t> code = element.integer();
        // One non-integer element rejects the whole list rather than giving a partial one.
        if (!code)
            return std::nullopt;
        texts.append(QString::number(*code));
    }
    return texts;
}

} // namespace

KeyboardPlugin &KeyboardPlugin::instance()
{
    // Never destroyed: native events may come until the process ends.
    static KeyboardPlugin *const plugin = new KeyboardPlugin;
    // Runs on each call of instance(), after the constructor has set the handler it binds.
    plugin->_channel.bindCallHandler();
    return *plugin;
}

KeyboardPlugin::KeyboardPlugin()
{
    // Capturing this holds because the one instance is never destroyed.
    _channel.setCallHandler([this](const host::MethodCall &call) { _methodCallHandler(call); });
}

void KeyboardPlugin::setListener(KeyboardPluginEventListener *listener)
{
    _listener = listener;
    // Keeping a weak copy of the listener's token lets listener() report null once the listener is
    // destroyed, rather than the stale pointer.
    _listenerLifetime = listener ? listener->lifetime() : std::weak_ptr<const void>();
}

KeyboardPluginEventListener *KeyboardPlugin::listener() const
{
    return _listenerLifetime.expired() ? nullptr : _listener;
}

QCoro::Task<void> KeyboardPlugin::addListenKeyboardInput()
{
    co_await _invoke("addListenKeyboardInput");
}

QCoro::Task<void> KeyboardPlugin::removeListenKeyboardInput()
{
    co_await _invoke("removeListenKeyboardInput");
}

QCoro::Task<void> KeyboardPlugin::disableKeyDownResponseWithKeyCode(QList<QStringList> combinations)
{
    // The arguments are built before the await, so a bad code throws before anything is sent.
    host::Value arguments = flagKeyCodeArgument(combinations);
    co_await _invoke("disableKeyDownResponseWithKeyCode", std::move(arguments));
}

QCoro::Task<QStringList> KeyboardPlugin::getReadableString(QList<QStringList> combinations)
{
    host::Value arguments = flagKeyCodeArgument(combinations);
    const host::Value answer = co_await _invoke("getReadableString", std::move(arguments));
    co_return ChannelError::textListOf(answer, "key names");
}

QCoro::Task<host::Value> KeyboardPlugin::_invoke(std::string method, host::Value arguments)
{
    const host::MethodResponse response = co_await _channel.invoke(method, std::move(arguments));
    // A failed response throws ChannelError here, so every public call fails through its awaited
    // task.
    co_return ChannelError::mapOrNullOf(response, method);
}

void KeyboardPlugin::_methodCallHandler(const host::MethodCall &call)
{
    const std::string &eventName = ChannelError::eventNameOf(call);
    const host::ValueMap *arguments = call.arguments.asMap();
    // Calls with any other event name are ignored.
    if (eventName != "onKeyboardInput")
        return;
    const host::Value *inputValue = arguments->find("inputValue"sv);
    const std::optional<QStringList> keyCodes =
        inputValue ? keyCodeTexts(*inputValue) : std::nullopt;
    // A malformed "inputValue" throws from the handler, and the listener is not told.
    if (!keyCodes)
        throw ChannelError::typeError("\"inputValue\" is not a list of key codes");
    // With no listener, or one already destroyed, the event is dropped.
    if (KeyboardPluginEventListener *current = listener())
        current->onKeyboardInput(*keyCodes);
}
