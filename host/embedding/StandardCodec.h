#pragma once

#include "embedding/Value.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

// The byte format is documented in host/README.md; the golden-byte tests pin it.
namespace host {

using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;

struct MethodCall {
    std::string method;
    Value arguments;
};

// The one answer a method call gets.
struct MethodResponse {
    enum class Kind { Success, Error, NotImplemented };
    Kind kind = Kind::NotImplemented;
    Value value;          // Success
    std::string code;     // Error
    std::string message;  // Error, may be empty
    Value details;        // Error, may be null

    static MethodResponse success(Value value = {});
    static MethodResponse error(std::string code, std::string message = {}, Value details = {});
    static MethodResponse notImplemented();

    bool isSuccess() const { return kind == Kind::Success; }
};

namespace codec {

Bytes encodeValue(const Value &value);
// Decodes exactly one value that spans the whole input. On failure answers false, leaves `out`
// untouched and says why in `error`.
bool decodeValue(ByteView bytes, Value &out, std::string *error = nullptr);

Bytes encodeMethodCall(const MethodCall &call);
bool decodeMethodCall(ByteView bytes, MethodCall &out, std::string *error = nullptr);

// Not implemented is the empty message.
Bytes encodeResponse(const MethodResponse &response);
bool decodeResponse(ByteView bytes, MethodResponse &out, std::string *error = nullptr);

} // namespace codec
} // namespace host
