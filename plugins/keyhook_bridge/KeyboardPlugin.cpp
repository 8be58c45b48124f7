/*
 * Serves the "keyboard_plugin" method channel and keeps the process-wide state that the hook
 * procedure reads without a plug-in object. That state is the channel for key events, the last
 * "flagKeyCode" list, whether any list has arrived, and the hook factory. Registration builds the
 * channel and the plug-in, routes dispatch to the plug-in, and resets that state. Method calls
 * then install or remove the hook, replace the list that decides swallowing, or turn combinations
 * of key codes into display text through KeyNameTable. The helpers answer argument errors
 * themselves, and any exception during dispatch becomes an empty success.
 */
#include "KeyboardPlugin.h"

#include "KeyNameTable.h"

#include <limits>
#include <optional>
#include <vector>

namespace keyboard_plugin {

namespace {

constexpr char kChannelName[] = "keyboard_plugin";

// A function-local static, so it exists on first use from either the channel side or the hook
// procedure. Each registration overwrites the channel and resets the two list fields.
struct ProcessState {
    std::unique_ptr<host::MethodChannel> channel;
    host::ValueList disableList;
    bool disableListReceived = false;
    KeyboardHookFactory hookFactory;
};

ProcessState &state()
{
    static ProcessState instance;
    return instance;
}

// Accepts only integers within the 32-bit range. A string, or 2147483648, yields nothing, and the
// whole combination holding it is then rejected.
std::optional<std::int64_t> int32Code(const host::Value &value)
{
    std::optional<std::int64_t> code = value.integer();
    if (!code || *code < std::numeric_limits<std::int32_t>::min()
        || *code > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return code;
}

// One combination as codes, or nothing when it is not a list of 32-bit integers.
std::optional<std::vector<std::int64_t>> combinationCodes(const host::Value &value)
{
    std::vector<std::int64_t> codes;
    // Elements of a typed 32-bit array already fit, so they are widened into the 64-bit codes
    // without a range check.
    if (const host::Value::Int32Array *array = value.asInt32Array()) {
        codes.assign(array->begin(), array->end());
        return codes;
    }
    const host::ValueList *list = value.asList();
    if (!list)
        return std::nullopt;
    // An empty list passes and yields no codes, which later names as an empty string.
    for (const host::Value &element : *list) {
        std::optional<std::int64_t> code = int32Code(element);
        if (!code)
            return std::nullopt;
        codes.push_back(*code);
    }
    return codes;
}

// The "flagKeyCode" list of the argument, or null after answering the bad-argument error.
const host::ValueList *requireFlagKeyCode(const host::Value &arguments,
                                          const host::MethodResult &result)
{
    const host::ValueMap *map = plugin_frame::requireMap(arguments, result);
    if (!map)
        return nullptr;
    const host::Value *value = plugin_frame::requireKey(*map, "flagKeyCode", result);
    if (!value)
        return nullptr;
    const host::ValueList *list = value->asList();
    // A key that is present but not a list is answered here, so on a null return the caller must
    // not answer again.
    if (!list)
        plugin_frame::replyBadArgument(result, "\"flagKeyCode\" must be a list");
    return list;
}

} // namespace

void KeyboardPlugin::RegisterWithRegistrar(host::PluginRegistrar *registrar)
{
    // The dispatcher captures a raw pointer taken before ownership moves to the registrar, and the
    // handler is bound to the plug-in's lifetime object.
    auto channel = std::make_unique<host::MethodChannel>(*registrar->messenger(), kChannelName);
    const KeyboardHookFactory &factory = state().hookFactory;
    auto plugin = std::make_unique<KeyboardPlugin>(factory ? factory(*registrar)
                                                           : createTapKeyboardHook(*registrar));
    KeyboardPlugin *target = plugin.get();
    plugin_frame::setDispatchHandler(
        *channel, plugin->_lifetime,
        [target](const host::MethodCall &call, const host::MethodResult &result) {
            target->DispatchMethodCall(call, result);
        });
    // Each registration starts with no list received, so keys pass through until the application
    // sends a list again.
    state().channel = std::move(channel);
    state().disableList.clear();
    state().disableListReceived = false;
    registrar->addPlugin(std::move(plugin));
}

KeyboardPlugin::KeyboardPlugin(std::unique_ptr<KeyboardHook> hook) : _hook(std::move(hook)) {}

KeyboardPlugin::~KeyboardPlugin()
{
    // Nothing may reach the channel through the hook once the host has let go of us.
    if (_hook && _hook->installed())
        _hook->remove();
}

host::MethodChannel *KeyboardPlugin::channel()
{
    return state().channel.get();
}

const host::ValueList &KeyboardPlugin::disableList()
{
    return state().disableList;
}

bool KeyboardPlugin::swallowsKeyDowns()
{
    return state().disableListReceived && state().disableList.empty();
}

void KeyboardPlugin::setHookFactory(KeyboardHookFactory factory)
{
    state().hookFactory = std::move(factory);
}

void KeyboardPlugin::DispatchMethodCall(const host::MethodCall &call,
                                        const host::MethodResult &result)
{
    const std::string &method = call.method;
    try {
        if (method == "getPlatformVersion") {
            result.success(plugin_frame::platformVersion());
        } else if (method == "addListenKeyboardInput") {
            // install's answer is ignored. The call succeeds even if the hook did not go in, and a
            // second listen call while installed changes nothing.
            if (!_hook->installed()) {
                _hook->install();
                plugin_frame::logLine("KeyProc - listen");
            }
            result.success(plugin_frame::emptyMap());
        } else if (method == "removeListenKeyboardInput") {
            if (_hook->installed()) {
                plugin_frame::logLine("KeyProc - unListen");
                _hook->remove();
            }
            result.success(plugin_frame::emptyMap());
        } else if (method == "disableKeyDownResponseWithKeyCode") {
            disableKeyDownResponse(call.arguments, result);
        } else if (method == "getReadableString") {
            getReadableString(call.arguments, result);
        } else if (method == "registerGlobalKey" || method == "unregisterGlobalKey"
                   || method == "unregisterAllGlobalKey") {
            // These three succeed without registering or unregistering anything.
            result.success(plugin_frame::emptyMap());
        } else {
            result.notImplemented();
        }
    } catch (...) {
        // Only an unanswered call gets a fallback, so an exception thrown after an answer cannot
        // answer twice. The fallback is a success shaped like the normal reply, never an error.
        if (!result.answered()) {
            if (method == "getReadableString")
                result.success(host::ValueMap{{"value", host::ValueList{}}});
            else
                result.success(plugin_frame::emptyMap());
        }
    }
}

void KeyboardPlugin::disableKeyDownResponse(const host::Value &arguments,
                                            const host::MethodResult &result)
{
    const host::ValueList *list = requireFlagKeyCode(arguments, result);
    if (!list)
        return;
    // The list is copied whole without checking its elements, because swallowsKeyDowns looks only
    // at whether it is empty: [] turns swallowing on, and [[17, 65]] turns it off.
    state().disableList = *list;
    state().disableListReceived = true;
    result.success(plugin_frame::emptyMap());
}

void KeyboardPlugin::getReadableString(const host::Value &arguments,
                                       const host::MethodResult &result)
{
    const host::ValueList *combinations = requireFlagKeyCode(arguments, result);
    if (!combinations)
        return;
    // Every combination is checked before any is named, so a bad one answers only the error.
    std::vector<std::vector<std::int64_t>> codes;
    codes.reserve(combinations->size());
    for (const host::Value &combination : *combinations) {
        std::optional<std::vector<std::int64_t>> parsed = combinationCodes(combination);
        if (!parsed) {
            plugin_frame::replyBadArgument(
                result, "every element of \"flagKeyCode\" must be a list of 32-bit integers");
            return;
        }
        codes.push_back(std::move(*parsed));
    }
    // Example: flagKeyCode [[17, 65], [16], []] answers {"value": ["Control+A", "Shift+", ""]},
    // one text per combination, in order.
    const KeyNameTable &table = KeyNameTable::instance();
    host::ValueList texts;
    texts.reserve(codes.size());
    for (const std::vector<std::int64_t> &combination : codes)
        texts.emplace_back(table.displayText(combination));
    result.success(host::ValueMap{{"value", std::move(texts)}});
}

} // namespace keyboard_plugin
