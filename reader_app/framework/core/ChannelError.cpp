#include "framework/core/ChannelError.h"

#include "embedding/StandardCodec.h"

ChannelError::ChannelError(std::string code, std::string message)
    : std::runtime_error(code + ": " + message), _code(std::move(code)),
      _message(std::move(message))
{
}

host::Value ChannelError::valueOf(const host::MethodResponse &response, const std::string &method)
{
    switch (response.kind) {
    case host::MethodResponse::Kind::Success:
        return response.value;
    case host::MethodResponse::Kind::Error:
        throw ChannelError(response.code, response.message);
    case host::MethodResponse::Kind::NotImplemented:
        break;
    }
    throw ChannelError(kNotImplemented, "the native side does not implement \"" + method + "\"");
}

host::Value ChannelError::mapOrNullOf(const host::MethodResponse &response,
                                      const std::string &method)
{
    host::Value value = valueOf(response, method);
    if (!value.isNull() && !value.asMap())
        throw typeError("\"" + method + "\" answered " + value.debugString() + " instead of a map");
    return value;
}

const std::string &ChannelError::eventNameOf(const host::MethodCall &call)
{
    if (call.method != "onEvent")
        throw ChannelError(kNotImplemented, call.method);
    const host::ValueMap *arguments = call.arguments.asMap();
    const host::Value *name = arguments ? arguments->find(std::string_view("eventName")) : nullptr;
    const std::string *text = name ? name->asString() : nullptr;
    if (!text)
        throw typeError("an event without a text \"eventName\"");
    return *text;
}

ChannelError ChannelError::typeError(std::string message)
{
    return ChannelError(kTypeError, std::move(message));
}
