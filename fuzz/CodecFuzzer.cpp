// The channel codec's decoders over any bytes: what decodes encodes to bytes that decode and
// encode to the same bytes again (compared as bytes, so a NaN counts as itself).

#include "embedding/StandardCodec.h"

#include "FuzzSupport.h"

#include <cstddef>
#include <cstdint>

namespace {

template <typename Message>
void roundTrip(host::ByteView bytes, bool (*decode)(host::ByteView, Message &, std::string *),
               host::Bytes (*encode)(const Message &), const char *what)
{
    Message message;
    if (!decode(bytes, message, nullptr))
        return;
    const host::Bytes encoded = encode(message);
    Message again;
    fuzz_support::require(decode(encoded, again, nullptr) && encode(again) == encoded, what);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const host::ByteView bytes(data, size);
    roundTrip<host::Value>(bytes, host::codec::decodeValue, host::codec::encodeValue, "value round trip");
    roundTrip<host::MethodCall>(bytes, host::codec::decodeMethodCall, host::codec::encodeMethodCall, "method call round trip");
    roundTrip<host::MethodResponse>(bytes, host::codec::decodeResponse, host::codec::encodeResponse, "response round trip");
    return 0;
}
