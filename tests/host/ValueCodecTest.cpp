/*
 * Tests the standard message codec, which turns Values, MethodCalls and MethodResponses into bytes
 * and back. Overloaded encode, decode, same and describe helpers let any of the three sit in one
 * Message variant, and the alternative held there selects the decoder. The tests check fixed
 * golden bytes both ways, round trips of each kind and edge value, a table of malformed inputs
 * with the reason each error must give, every truncation of rich messages, and thousands of
 * randomly damaged ones. Each decode writes into a sentinel first, so a failing decoder must leave
 * its output as it was.
 */
#include "embedding/StandardCodec.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <variant>

using namespace host;

namespace {

using Message = std::variant<Value, MethodCall, MethodResponse>;

// Each overload forwards to the codec function for its type; the Message overload below picks one
// through std::visit.
Bytes encode(const Value &v) { return codec::encodeValue(v); }
Bytes encode(const MethodCall &c) { return codec::encodeMethodCall(c); }
Bytes encode(const MethodResponse &r) { return codec::encodeResponse(r); }
Bytes encode(const Message &m)
{
    return std::visit([](const auto &x) { return encode(x); }, m);
}

bool decode(ByteView b, Value &out, std::string *e) { return codec::decodeValue(b, out, e); }
bool decode(ByteView b, MethodCall &out, std::string *e)
{
    return codec::decodeMethodCall(b, out, e);
}
bool decode(ByteView b, MethodResponse &out, std::string *e)
{
    return codec::decodeResponse(b, out, e);
}
// Decodes with the decoder matching the alternative `out` already holds.
bool decode(ByteView b, Message &out, std::string *e)
{
    // Since the alternative already held picks the decoder, callers seed out with sentinel(as)
    // before decoding.
    return std::visit([&](auto &x) { return decode(b, x, e); }, out);
}

bool same(const Value &a, const Value &b) { return a == b; }
// Calls and responses are compared field by field; Value uses its own equality.
bool same(const MethodCall &a, const MethodCall &b)
{
    return a.method == b.method && a.arguments == b.arguments;
}
bool same(const MethodResponse &a, const MethodResponse &b)
{
    return a.kind == b.kind && a.value == b.value && a.code == b.code && a.message == b.message
        && a.details == b.details;
}
bool same(const Message &a, const Message &b)
{
    // Different alternatives never match; otherwise b is read as the same type as a.
    if (a.index() != b.index())
        return false;
    return std::visit(
        [&](const auto &x) { return same(x, std::get<std::decay_t<decltype(x)>>(b)); }, a);
}

// Text for failure messages: a value prints itself, a call its name and arguments, a response its
// kind and fields.
std::string describe(const Message &m)
{
    if (const auto *v = std::get_if<Value>(&m))
        return v->debugString();
    if (const auto *c = std::get_if<MethodCall>(&m))
        return "call " + c->method + "(" + c->arguments.debugString() + ")";
    const auto &r = std::get<MethodResponse>(m);
    switch (r.kind) {
    case MethodResponse::Kind::Success:
        return "success " + r.value.debugString();
    case MethodResponse::Kind::Error:
        return "error " + r.code + " '" + r.message + "' " + r.details.debugString();
    case MethodResponse::Kind::NotImplemented:
        break;
    }
    return "not implemented";
}

// Each byte becomes two lowercase hex digits, high nibble first, with spaces between bytes: 0x0A
// then 0xFE gives "0a fe". Tests compare these strings so a mismatch prints every byte of both
// sides.
std::string hex(ByteView bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (std::uint8_t b : bytes) {
        if (!text.empty())
            text += ' ';
        text += digits[b >> 4];
        text += digits[b & 15];
    }
    return text;
}

// Wire bytes written as byte literals and ASCII text, so golden messages read like the format.
struct Chunk {
    // Integers become one byte each; text adds its characters without the terminating NUL.
    Chunk(std::initializer_list<int> b) : bytes(b.begin(), b.end()) {}
    Chunk(const char *text) : bytes(text, text + std::strlen(text)) {}
    Bytes bytes;
};

// Joins the chunks in the order given.
Bytes wire(std::initializer_list<Chunk> chunks)
{
    Bytes out;
    for (const Chunk &c : chunks)
        out.insert(out.end(), c.bytes.begin(), c.bytes.end());
    return out;
}

// A string value whose content is `content`, valid UTF-8 or not.
Bytes stringValue(Bytes content)
{
    // The string tag followed by a four-byte size of which only the first byte is set, so this
    // holds only for content of at most 255 bytes.
    const Bytes header{6, std::uint8_t(content.size()), 0, 0, 0};
    content.insert(content.begin(), header.begin(), header.end());
    return content;
}

// `depth` nested containers, the innermost an empty list; with `withMaps` every other level is
// a one-entry map.
Value nested(int depth, bool withMaps)
{
    Value v = ValueList{};
    // Each pass wraps the value once more, from just outside the innermost level outward. With
    // depth 3 and maps: [] becomes [[]] at level 2, then {"k": [[]]} at level 1, three containers
    // in all. A depth of 1 or less leaves the single empty list.
    for (int level = depth - 1; level > 0; --level) {
        if (withMaps && level % 2)
            v = ValueMap{{"k", v}};
        else
            v = ValueList{v};
    }
    return v;
}

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();
const std::int64_t kInt64Min = std::numeric_limits<std::int64_t>::min();
const std::int64_t kInt64Max = std::numeric_limits<std::int64_t>::max();
const std::int32_t kInt32Min = std::numeric_limits<std::int32_t>::min();
const std::int32_t kInt32Max = std::numeric_limits<std::int32_t>::max();

// Exercises every kind at least once, nested, for truncation and mutation.
Value richValue()
{
    // 1 << 40 needs more than 32 bits, so it stays an int64 on the wire.
    ValueMap inner{{"z", 1}, {"a", std::int64_t(1) << 40}};
    // Keys are not only strings: an int32 and a list also serve as keys, next to values of each
    // typed-array kind.
    ValueMap map{
        {"eventName", "onKeyboardInput"},
        {"inputValue", ValueList{17, 65}},
        {std::int32_t(7), ValueList{nullptr, true, false, 2.5, "é"}},
        {"bytes", Value::Bytes{0, 1, 255}},
        {"i32", Value::Int32Array{-1, 2}},
        {"i64", Value::Int64Array{kInt64Min, 3}},
        {"f32", Value::FloatArray{1.5f, -0.0f}},
        {"f64", Value::DoubleArray{0.25}},
        {ValueList{1, "k"}, inner},
    };
    return map;
}

// Which decoder a byte sequence is meant for; the order follows Message's alternatives.
enum class As { Value, Call, Reply };

// Relies on As listing its members in the order of Message's alternatives: a MethodResponse has
// index 2 and gives As::Reply.
As asOf(const Message &m) { return As(m.index()); }

// What a decoder's output holds before decoding: a decoder that writes nothing, or writes on
// failure, shows up against it.
Message sentinel(As as)
{
    switch (as) {
    case As::Value:
        return Value("untouched");
    case As::Call:
        return MethodCall{"untouched", Value(1)};
    case As::Reply:
        break;
    }
    // An error reply whose code and message read untouched and whose details are 2, so an
    // overwrite of any field shows.
    return MethodResponse::error("untouched", "untouched", Value(2));
}

// ---------------------------------------------------------------------------------------------

struct GoldenCase {
    const char *name;
    Message message;
    Bytes bytes;
};

TEST(ValueCodecTest, GoldenBytesBothWays)
{
    // Each row pairs a message with its exact bytes, checked against encode and then decoded back.
    // The not-implemented reply is the empty byte sequence.
    const GoldenCase cases[] = {
        {"null", Value(), wire({{0x00}})},
        {"true", Value(true), wire({{0x02}})},
        {"int32 -2", Value(-2), wire({{0x03, 0xFE, 0xFF, 0xFF, 0xFF}})},
        {"int64 2^40", Value(std::int64_t(1) << 40),
         wire({{0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00}})},
        {"string é", Value("é"), wire({{0x06, 0x02, 0x00, 0x00, 0x00, 0xC3, 0xA9}})},
        {"keyboard event map",
         Value(ValueMap{{"eventName", "onKeyboardInput"}, {"inputValue", ValueList{17, 65}}}),
         wire({{0x0D, 0x02, 0x00, 0x00, 0x00},
               {0x06, 0x09, 0x00, 0x00, 0x00}, "eventName",
               {0x06, 0x0F, 0x00, 0x00, 0x00}, "onKeyboardInput",
               {0x06, 0x0A, 0x00, 0x00, 0x00}, "inputValue",
               {0x0C, 0x02, 0x00, 0x00, 0x00},
               {0x03, 0x11, 0x00, 0x00, 0x00},
               {0x03, 0x41, 0x00, 0x00, 0x00}})},
        {"method call",
         MethodCall{"getReadableString",
                    ValueMap{{"flagKeyCode", ValueList{Value(ValueList{17, 39})}}}},
         wire({{0x06, 0x11, 0x00, 0x00, 0x00}, "getReadableString",
               {0x0D, 0x01, 0x00, 0x00, 0x00},
               {0x06, 0x0B, 0x00, 0x00, 0x00}, "flagKeyCode",
               {0x0C, 0x01, 0x00, 0x00, 0x00},
               {0x0C, 0x02, 0x00, 0x00, 0x00},
               {0x03, 0x11, 0x00, 0x00, 0x00},
               {0x03, 0x27, 0x00, 0x00, 0x00}})},
        {"success with empty map", MethodResponse::success(ValueMap{}),
         wire({{0x00}, {0x0D, 0x00, 0x00, 0x00, 0x00}})},
        {"error reply", MethodResponse::error("bad_argument", "x"),
         wire({{0x01},
               {0x06, 0x0C, 0x00, 0x00, 0x00}, "bad_argument",
               {0x06, 0x01, 0x00, 0x00, 0x00}, "x",
               {0x00}})},
        {"error reply with empty message", MethodResponse::error("e", "", Value(1)),
         wire({{0x01},
               {0x06, 0x01, 0x00, 0x00, 0x00}, "e",
               {0x00},
               {0x03, 0x01, 0x00, 0x00, 0x00}})},
        {"not implemented", MethodResponse::notImplemented(), Bytes{}},
    };
    for (const GoldenCase &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(hex(encode(c.message)), hex(c.bytes));

        // Decoding starts from a sentinel of the right kind, so a decoder that reports success
        // without writing fails the comparison below.
        Message decoded = sentinel(asOf(c.message));
        std::string error;
        ASSERT_TRUE(decode(c.bytes, decoded, &error)) << error;
        EXPECT_TRUE(same(decoded, c.message)) << describe(decoded);
    }
}

TEST(ValueCodecTest, WideEncodingOfSmallIntegerStaysInt64)
{
    Value v;
    // Bytes in the wide int64 form for -5 must decode as an int64, not be narrowed. Encoding an
    // int64 -5 instead writes the int32 form, as the round-trip row that expects Value(-5) shows.
    ASSERT_TRUE(codec::decodeValue(wire({{0x04, 0xFB, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}}),
                                   v));
    ASSERT_NE(v.asInt64(), nullptr) << v.debugString();
    EXPECT_EQ(*v.asInt64(), -5);
}

// ---------------------------------------------------------------------------------------------

struct RoundTripCase {
    const char *name;
    Message message;
    // Set when the message decoded differs from the one encoded, as when an int64 that fits in 32
    // bits comes back as an int32.
    std::optional<Message> decodesAs = {};
    // NaN never equals itself; such rows rely on the re-encoded bytes matching bit for bit.
    bool hasNaN = false;
};

TEST(ValueCodecTest, RoundTripKeepsEveryKind)
{
    const RoundTripCase cases[] = {
        {"null", Value()},
        {"false", Value(false)},
        {"true", Value(true)},
        {"int32 0", Value(0)},
        {"int32 min", Value(kInt32Min)},
        {"int32 max", Value(kInt32Max)},
        {"int64 min", Value(kInt64Min)},
        {"int64 max", Value(kInt64Max)},
        {"int64 just above int32", Value(std::int64_t(kInt32Max) + 1)},
        {"int64 just below int32", Value(std::int64_t(kInt32Min) - 1)},
        {"int64 that fits in 32 bits", Value(std::int64_t(-5)), Value(-5)},
        {"int64 int32 min", Value(std::int64_t(kInt32Min)), Value(kInt32Min)},
        {"double", Value(0.1)},
        {"negative zero", Value(-0.0)},
        {"infinity", Value(kInf)},
        {"minus infinity", Value(-kInf)},
        {"denormal", Value(std::numeric_limits<double>::denorm_min())},
        {"NaN", Value(kNaN), {}, true},
        {"NaN with payload", Value(std::bit_cast<double>(0x7FF8'0000'DEAD'BEEFull)), {}, true},
        {"empty string", Value("")},
        {"string with NUL", Value(std::string("a\0b", 3))},
        {"UTF-8 boundaries",
         Value("\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBF"
               "\xF0\x90\x80\x80\xF4\x8F\xBF\xBF")},
        {"empty bytes", Value(Value::Bytes{})},
        {"bytes", Value(Value::Bytes{0, 0x80, 0xFF})},
        {"empty int32 array", Value(Value::Int32Array{})},
        {"int32 array", Value(Value::Int32Array{kInt32Min, 0, kInt32Max})},
        {"empty int64 array", Value(Value::Int64Array{})},
        {"int64 array keeps small elements wide",
         Value(Value::Int64Array{kInt64Min, 1, kInt64Max})},
        {"empty float32 array", Value(Value::FloatArray{})},
        {"float32 array", Value(Value::FloatArray{1.5f, -0.0f, std::numeric_limits<float>::max()})},
        {"float32 array with NaN",
         Value(Value::FloatArray{std::numeric_limits<float>::quiet_NaN()}), {}, true},
        {"empty float64 array", Value(Value::DoubleArray{})},
        {"float64 array", Value(Value::DoubleArray{-1e300, 1e-300, kInf})},
        {"empty list", Value(ValueList{})},
        {"list of mixed kinds", Value(ValueList{nullptr, 1, "two", ValueList{3.0}})},
        {"list narrows fitting int64", Value(ValueList{std::int64_t(9)}), Value(ValueList{9})},
        {"empty map", Value(ValueMap{})},
        {"map keeps insertion order",
         Value(ValueMap{{"z", 1}, {"a", ValueMap{{"y", 2}, {"b", 3}}}, {"m", 4}})},
        {"non-string keys",
         Value(ValueMap{{1, "int"}, {nullptr, "null"}, {2.5, "double"}, {ValueList{1, 2}, "list"},
                        {ValueMap{{"k", "v"}}, "map"}, {kInt64Max, "int64"}})},
        {"64 nested lists", nested(64, false)},
        {"64 nested maps and lists", nested(64, true)},
        {"rich value", richValue()},
        {"call with null arguments", MethodCall{"ping", Value()}},
        {"call with empty name", MethodCall{"", Value(1)}},
        {"success null", MethodResponse::success()},
        {"error with details", MethodResponse::error("code", "message", Value(ValueList{1}))},
        {"error without message", MethodResponse::error("code")},
        {"not implemented", MethodResponse::notImplemented()},
    };
    // Each case must decode and re-encode to the very same bytes; the value comparison then uses
    // decodesAs when it is set.
    for (const RoundTripCase &c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes bytes = encode(c.message);
        Message decoded = sentinel(asOf(c.message));
        std::string error;
        ASSERT_TRUE(decode(bytes, decoded, &error)) << error;
        EXPECT_EQ(hex(encode(decoded)), hex(bytes));
        if (!c.hasNaN) {
            const Message &expected = c.decodesAs ? *c.decodesAs : c.message;
            EXPECT_TRUE(same(decoded, expected))
                << describe(decoded) << " instead of " << describe(expected);
        }
    }
}

// ---------------------------------------------------------------------------------------------

// A failed decode says why and leaves the caller's message as it was.
void expectRejected(As as, ByteView bytes, const char *reason)
{
    // Starts from a sentinel so the checks below can tell whether the failed decode wrote
    // anything.
    Message out = sentinel(as);
    std::string error;
    EXPECT_FALSE(decode(bytes, out, &error)) << "decoded " << describe(out);
    EXPECT_FALSE(error.empty());
    // An empty reason is found in any error text, which the truncation test relies on.
    EXPECT_NE(error.find(reason), std::string::npos) << "error: " << error;
    // Each error must fit on one line.
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    EXPECT_TRUE(same(out, sentinel(as))) << describe(out);
    Message quiet = sentinel(as);
    // The decoder must also fail when given no string to put the error in.
    EXPECT_FALSE(decode(bytes, quiet, nullptr));
}

struct MalformedCase {
    const char *name;
    As as;
    Bytes bytes;
    const char *reason;
};

TEST(ValueCodecTest, RejectsMalformedInput)
{
    // Each row names the decoder, the bytes and a fragment the error must contain; offsets count
    // from the first byte of the input.
    const MalformedCase cases[] = {
        {"empty value", As::Value, {}, "truncated value at offset 0"},
        {"unknown tag", As::Value, {14}, "unknown tag 14 at offset 0"},
        {"unknown tag 255", As::Value, {0xFF}, "unknown tag 255 at offset 0"},
        {"unknown tag inside list", As::Value, {12, 1, 0, 0, 0, 42}, "unknown tag 42 at offset 5"},
        {"short int32", As::Value, {3, 1, 2, 3}, "truncated int32 at offset 0"},
        {"short int64", As::Value, {4, 1, 2, 3, 4, 5, 6, 7}, "truncated int64 at offset 0"},
        {"short double", As::Value, {5, 0, 0, 0, 0, 0, 0, 0xF0}, "truncated double at offset 0"},
        {"string without size", As::Value, {6, 1, 0}, "truncated string at offset 0"},
        {"string shorter than size", As::Value, {6, 4, 0, 0, 0, 'a'}, "truncated string"},
        {"huge string size", As::Value, {6, 0xFF, 0xFF, 0xFF, 0xFF, 'a'}, "truncated string"},
        {"huge byte array size", As::Value, {7, 0xFF, 0xFF, 0xFF, 0xFF}, "truncated byte array"},
        {"huge list count", As::Value, {12, 0xFF, 0xFF, 0xFF, 0xFF, 0},
         "list at offset 0 claims 4294967295 elements but only 1 bytes follow"},
        {"map count beyond one byte per key and value", As::Value, {13, 1, 0, 0, 0, 0},
         "map at offset 0 claims 1 elements"},
        {"int32 array short by a byte", As::Value, {8, 2, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0},
         "int32 array at offset 0 claims 2 elements"},
        {"int64 array short", As::Value, {9, 1, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7}, "int64 array"},
        {"float32 array short", As::Value, {10, 1, 0, 0, 0, 1, 2, 3}, "float32 array"},
        // 0x20000000 * 8 wraps to 0 in 32-bit arithmetic.
        {"float64 array count that wraps", As::Value, {11, 0, 0, 0, 0x20, 1, 2, 3, 4, 5, 6, 7, 8},
         "float64 array at offset 0 claims 536870912 elements"},
        {"trailing byte", As::Value, {0, 0}, "trailing bytes after value at offset 1"},
        {"trailing byte after int32", As::Value, {3, 1, 0, 0, 0, 9},
         "trailing bytes after value at offset 5"},
        {"lone continuation byte", As::Value, stringValue({0x80}),
         "invalid UTF-8 in string at offset 5"},
        {"overlong two-byte", As::Value, stringValue({0xC0, 0xAF}), "invalid UTF-8"},
        {"overlong two-byte C1", As::Value, stringValue({0xC1, 0xBF}), "invalid UTF-8"},
        {"overlong three-byte", As::Value, stringValue({0xE0, 0x80, 0xAF}), "invalid UTF-8"},
        {"overlong four-byte", As::Value, stringValue({0xF0, 0x80, 0x80, 0xAF}), "invalid UTF-8"},
        {"high surrogate", As::Value, stringValue({0xED, 0xA0, 0x80}), "invalid UTF-8"},
        {"low surrogate", As::Value, stringValue({0xED, 0xBF, 0xBF}), "invalid UTF-8"},
        {"past U+10FFFF", As::Value, stringValue({0xF4, 0x90, 0x80, 0x80}), "invalid UTF-8"},
        {"lead byte F5", As::Value, stringValue({0xF5, 0x80, 0x80, 0x80}), "invalid UTF-8"},
        {"byte FF", As::Value, stringValue({0xFF}), "invalid UTF-8"},
        {"sequence cut by string end", As::Value, stringValue({'a', 0xE2, 0x82}),
         "invalid UTF-8 in string at offset 6"},
        {"bad second byte", As::Value, stringValue({0xE2, 0x28, 0xA1}), "invalid UTF-8"},
        {"bad third byte", As::Value, stringValue({0xE2, 0x82, 0x28}), "invalid UTF-8"},
        {"bad fourth byte", As::Value, stringValue({0xF0, 0x90, 0x80, 0x41}), "invalid UTF-8"},
        {"65 nested lists", As::Value, encode(nested(65, false)),
         "nested deeper than 64 levels at offset 320"},
        {"65 nested maps and lists", As::Value, encode(nested(65, true)), "nested deeper than 64"},
        {"duplicate string key", As::Value,
         wire({{13, 2, 0, 0, 0}, {6, 1, 0, 0, 0}, "a", {0}, {6, 1, 0, 0, 0}, "a", {1}}),
         "duplicate map key at offset 12"},
        {"int32 and wide int64 key of equal value", As::Value,
         wire({{13, 2, 0, 0, 0}, {3, 5, 0, 0, 0}, {0}, {4, 5, 0, 0, 0, 0, 0, 0, 0}, {0}}),
         "duplicate map key"},
        {"list keys equal after narrowing", As::Value,
         wire({{13, 2, 0, 0, 0}, {12, 1, 0, 0, 0}, {3, 5, 0, 0, 0}, {0},
               {12, 1, 0, 0, 0}, {4, 5, 0, 0, 0, 0, 0, 0, 0}, {0}}),
         "duplicate map key"},
        {"zero and negative zero keys", As::Value,
         wire({{13, 2, 0, 0, 0}, {5, 0, 0, 0, 0, 0, 0, 0, 0}, {0},
               {5, 0, 0, 0, 0, 0, 0, 0, 0x80}, {0}}),
         "duplicate map key"},
        {"empty call", As::Call, {}, "truncated method name at offset 0"},
        {"method name is an int", As::Call, {3, 1, 0, 0, 0, 0},
         "method name at offset 0 is not a string (tag 3)"},
        {"method name is null", As::Call, {0, 0}, "method name at offset 0 is not a string"},
        {"method name not UTF-8", As::Call, wire({{6, 1, 0, 0, 0, 0xFF}, {0}}), "invalid UTF-8"},
        {"call without arguments", As::Call, wire({{6, 1, 0, 0, 0}, "m"}),
         "truncated value at offset 6"},
        {"call with trailing byte", As::Call, wire({{6, 1, 0, 0, 0}, "m", {0, 0}}),
         "trailing bytes after value at offset 7"},
        {"reply envelope 2", As::Reply, {2, 0}, "unknown reply envelope 2 at offset 0"},
        {"reply envelope 255 alone", As::Reply, {0xFF}, "unknown reply envelope 255"},
        {"success without value", As::Reply, {0}, "truncated value at offset 1"},
        {"success with trailing byte", As::Reply, {0, 0, 0},
         "trailing bytes after value at offset 2"},
        {"error code null", As::Reply, {1, 0, 0, 0}, "error code at offset 1 is not a string"},
        {"error message an int", As::Reply, wire({{1, 6, 1, 0, 0, 0}, "c", {3, 1, 0, 0, 0}, {0}}),
         "error message at offset 7 is not a string or null"},
        {"error without details", As::Reply, wire({{1, 6, 1, 0, 0, 0}, "c", {0}}),
         "truncated value at offset 8"},
        {"error code not UTF-8", As::Reply, wire({{1, 6, 1, 0, 0, 0, 0xC0}, {0}, {0}}),
         "invalid UTF-8"},
    };
    // Worked offsets: with 65 nested lists, every enclosing list header is five bytes, so the
    // innermost starts at 64 × 5 = 320. A map claiming one entry needs at least two bytes but only
    // one follows. An int32 5 and a wide int64 5, and 0.0 and -0.0, count as the same key.
    for (const MalformedCase &c : cases) {
        SCOPED_TRACE(c.name);
        expectRejected(c.as, c.bytes, c.reason);
    }
}

TEST(ValueCodecTest, EveryTruncationFailsCleanly)
{
    // Rich messages for each decoder; every strict prefix of their bytes must be rejected.
    const std::pair<As, Message> messages[] = {
        {As::Value, richValue()},
        {As::Call, MethodCall{"getReadableString", richValue()}},
        {As::Reply, MethodResponse::success(richValue())},
        {As::Reply, MethodResponse::error("bad_argument", "why", richValue())},
    };
    for (const auto &[as, message] : messages) {
        const Bytes bytes = encode(message);
        // The empty reply is a valid "not implemented", so replies start at one byte.
        for (std::size_t size = as == As::Reply ? 1 : 0; size < bytes.size(); ++size) {
            SCOPED_TRACE(describe(message) + " cut to " + std::to_string(size) + " bytes");
            // Any error text is accepted; what is required is the failure, a non-empty one-line
            // message and an untouched output.
            expectRejected(as, ByteView(bytes).first(size), "");
        }
    }
}

// Random damage to valid messages: decoding must fail cleanly or yield a message that survives
// its own round trip. The seed is fixed so a failure reproduces.
TEST(ValueCodecTest, MutatedMessagesNeverBreakTheDecoder)
{
    // Seeds cover each decoder, and nested(62, true) sits just under the nesting limit the
    // malformed table enforces.
    const std::pair<As, Message> seeds[] = {
        {As::Value, richValue()},
        {As::Value, nested(62, true)},
        {As::Call, MethodCall{"getReadableString",
                              ValueMap{{"flagKeyCode", ValueList{Value(ValueList{17, 39})}}}}},
        {As::Reply, MethodResponse::success(richValue())},
        {As::Reply, MethodResponse::error("bad_argument", "x", Value(ValueList{1, "two"}))},
    };
    std::mt19937 random(20240611);
    int accepted = 0;
    int rejected = 0;
    for (int round = 0; round < 4000; ++round) {
        // The seed message is picked at random each round, then its fresh encoding is damaged.
        const auto &[as, message] = seeds[random() % std::size(seeds)];
        Bytes bytes = encode(message);
        // Each round applies one to three mutations, each at a random position.
        const int mutations = 1 + int(random() % 3);
        for (int m = 0; m < mutations; ++m) {
            // With no bytes, at is 0; only an insertion can use it, and the other mutations do
            // nothing.
            const std::size_t at = bytes.empty() ? 0 : random() % bytes.size();
            switch (random() % 4) {
            case 0:
                if (!bytes.empty())
                    bytes[at] ^= std::uint8_t(1u << (random() % 8));
                break;
            case 1:
                // Inserts a random byte before position at.
                bytes.insert(bytes.begin() + at, std::uint8_t(random()));
                break;
            case 2:
                if (!bytes.empty())
                    bytes.erase(bytes.begin() + at);
                break;
            default:
                // Small tags and counts are where the structure lives.
                if (!bytes.empty())
                    bytes[at] = std::uint8_t(random() % 16);
                break;
            }
        }
        SCOPED_TRACE("round " + std::to_string(round) + ": " + hex(bytes));
        Message decoded = sentinel(as);
        std::string error;
        if (!decode(bytes, decoded, &error)) {
            ++rejected;
            ASSERT_FALSE(error.empty());
            // A rejected message must leave the sentinel as it was.
            ASSERT_TRUE(same(decoded, sentinel(as)));
            continue;
        }
        ++accepted;
        // An accepted message need not match the original: it must encode, decode again and encode
        // to the same bytes.
        const Bytes again = encode(decoded);
        Message redecoded = sentinel(as);
        ASSERT_TRUE(decode(again, redecoded, &error)) << describe(decoded) << ": " << error;
        ASSERT_EQ(hex(encode(redecoded)), hex(again));
    }
    // Both paths must have been exercised, or the loop proves nothing.
    EXPECT_GT(accepted, 100);
    EXPECT_GT(rejected, 100);
}

} // namespace
