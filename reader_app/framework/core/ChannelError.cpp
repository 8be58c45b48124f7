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

QStringList ChannelError::textListOf(const host::Value &answer, const std::string &what)
{
    const host::ValueMap *map = answer.asMap();
    const host::Value *value = map ? map->find(std::string_view("value")) : nullptr;
    if (!value || value->isNull())
        return {};
    const host::ValueList *list = value->asList();
    if (!list)
        throw typeError("the " + what + " are not a list");
    QStringList texts;
    texts.reserve(qsizetype(list->size()));
    for (const host::Value &entry : *list) {
        const std::string *text = entry.asString();
        if (!text)
            throw typeError("one of the " + what + " is not a text: " + entry.debugString());
        texts.append(QString::fromStdString(*text));
    }
    return texts;
}

ChannelError ChannelError::typeError(std::string message)
{
    return ChannelError(kTypeError, std::move(message));
}
