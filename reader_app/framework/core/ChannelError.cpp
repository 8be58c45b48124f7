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

ChannelError ChannelError::typeError(std::string message)
{
    return ChannelError(kTypeError, std::move(message));
}
