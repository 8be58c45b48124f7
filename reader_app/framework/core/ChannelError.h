#pragma once

#include <QStringList>

#include <stdexcept>
#include <string>

namespace host {
class Value;
struct MethodCall;
struct MethodResponse;
} // namespace host

// How the channel wrappers fail: the awaited task throws a ChannelError, so the failure reaches
// whoever awaits it and nobody else. The code is the native side's error code, "not_implemented"
// when it does not know the method, "no_host" without a native side, or one of ours for an
// answer or argument of the wrong shape. A call handler that throws one answers the native
// side with that failure.
class ChannelError : public std::runtime_error {
public:
    static constexpr char kNotImplemented[] = "not_implemented";
    static constexpr char kTypeError[] = "type_error";
    static constexpr char kFormatError[] = "format_error";

    ChannelError(std::string code, std::string message);

    const std::string &code() const { return _code; }
    const std::string &message() const { return _message; }

    // The value of a successful answer; throws the failure of any other answer.
    static host::Value valueOf(const host::MethodResponse &response, const std::string &method);
    // As `valueOf` for methods that answer a map or nothing; any other value is a type error.
    static host::Value mapOrNullOf(const host::MethodResponse &response, const std::string &method);
    // The "eventName" text of a native "onEvent" call; another method is not implemented, an
    // event without a text name is a type error.
    static const std::string &eventNameOf(const host::MethodCall &call);
    // The list of texts under "value" of a map answer; none or null gives an empty list, anything
    // else that is not a list of texts is a type error naming `what`.
    static QStringList textListOf(const host::Value &answer, const std::string &what);
    static ChannelError typeError(std::string message);

private:
    std::string _code;
    std::string _message;
};
