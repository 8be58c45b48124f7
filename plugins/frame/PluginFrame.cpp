#include "PluginFrame.h"

#include <sys/utsname.h>

#include <cstdio>

namespace plugin_frame {

void registerFromHandle(QvPluginRegistrarRef ref, void (*registerWith)(host::PluginRegistrar *))
{
    host::PluginRegistrar *registrar = host::PluginRegistrar::fromHandle(ref);
    if (!registrar)
        return;
    try {
        registerWith(registrar);
    } catch (...) {
    }
}

std::string platformVersion()
{
    struct utsname name {};
    if (uname(&name) != 0)
        return "Linux";
    return std::string("Linux ") + name.release;
}

void replyBadArgument(const host::MethodResult &result, std::string_view what)
{
    result.error("bad_argument", std::string(what));
}

const host::ValueMap *requireMap(const host::Value &arguments, const host::MethodResult &result)
{
    const host::ValueMap *map = arguments.asMap();
    if (!map)
        replyBadArgument(result, "the argument must be a map");
    return map;
}

const host::Value *requireKey(const host::ValueMap &map, std::string_view key,
                              const host::MethodResult &result)
{
    const host::Value *value = map.find(key);
    if (!value)
        replyBadArgument(result, "the argument lacks the key \"" + std::string(key) + "\"");
    return value;
}

host::Value emptyMap()
{
    return host::Value(host::ValueMap{});
}

void sendEvent(const host::MethodChannel &channel, host::ValueMap event)
{
    channel.invokeMethod("onEvent", host::Value(std::move(event)));
}

void logLine(std::string_view line)
{
    flockfile(stdout);
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
    funlockfile(stdout);
}

void setDispatchHandler(const host::MethodChannel &channel, const Lifetime &owner,
                        host::MethodCallHandler dispatch)
{
    channel.setMethodCallHandler(
        [owner = std::weak_ptr<const int>(owner), dispatch = std::move(dispatch)](
            const host::MethodCall &call, const host::MethodResult &result) {
            if (owner.expired()) {
                result.notImplemented();
                return;
            }
            dispatch(call, result);
        });
}

} // namespace plugin_frame
