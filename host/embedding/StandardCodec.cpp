/*
 * Encodes Values, method calls and method responses into a little-endian tagged byte format and
 * decodes them back. Writer appends a tag byte, then a 32-bit length or count where one is needed,
 * then the payload, recursing through lists and maps. Reader walks a byte view with a moving
 * offset, checks each length against the bytes left and keeps the first failure's reason. The
 * public decoders run a Reader inside guarded, reject trailing bytes and write the caller's output
 * only after full success.
 */
#include "embedding/StandardCodec.h"

#include <bit>
#include <limits>
#include <new>
#include <stdexcept>
#include <unordered_map>
#include <utility>

namespace host {

MethodResponse MethodResponse::success(Value value)
{
    MethodResponse response;
    response.kind = Kind::Success;
    response.value = std::move(value);
    return response;
}

MethodResponse MethodResponse::error(std::string code, std::string message, Value details)
{
    MethodResponse response;
    response.kind = Kind::Error;
    response.code = std::move(code);
    response.message = std::move(message);
    response.details = std::move(details);
    return response;
}

MethodResponse MethodResponse::notImplemented()
{
    return MethodResponse{};
}

namespace codec {
namespace {

// The tag byte opens every encoded value and decides how its payload is read; Reader refuses any
// other byte as an unknown tag.
enum Tag : std::uint8_t {
    TagNull = 0,
    TagFalse = 1,
    TagTrue = 2,
    TagInt32 = 3,
    TagInt64 = 4,
    TagDouble = 5,
    TagString = 6,
    TagBytes = 7,
    TagInt32Array = 8,
    TagInt64Array = 9,
    TagFloatArray = 10,
    TagDoubleArray = 11,
    TagList = 12,
    TagMap = 13,
};

// First byte of a success or error response; a not-implemented response is encoded as no bytes at
// all.
enum Envelope : std::uint8_t { EnvelopeSuccess = 0, EnvelopeError = 1 };

// Deep enough for any real message, shallow enough that recursion cannot exhaust the stack.
constexpr int kMaxDepth = 64;

// Explicit byte assembly keeps the wire little-endian whatever the host order is.
std::uint32_t loadU32(const std::uint8_t *p)
{
    // Example: bytes 01 00 00 00 load as 1, since the first byte is the lowest.
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16
        | std::uint32_t(p[3]) << 24;
}

std::uint64_t loadU64(const std::uint8_t *p)
{
    // Low word first, matching Writer::u64.
    return std::uint64_t(loadU32(p)) | std::uint64_t(loadU32(p + 4)) << 32;
}

// Signed loads reinterpret the unsigned bits, so FF FF FF FF reads as -1.
std::int32_t loadI32(const std::uint8_t *p) { return std::int32_t(loadU32(p)); }
std::int64_t loadI64(const std::uint8_t *p) { return std::int64_t(loadU64(p)); }
// bit_cast keeps the stored bits exactly, so the float is the one that was written.
float loadF32(const std::uint8_t *p) { return std::bit_cast<float>(loadU32(p)); }
double loadF64(const std::uint8_t *p) { return std::bit_cast<double>(loadU64(p)); }

// Suffix shared by the error messages to point at the failing byte.
std::string at(std::size_t offset)
{
    return " at offset " + std::to_string(offset);
}

// Offset of the first byte that does not start a well-formed sequence, or `size` if none.
// Overlongs, surrogates and code points past U+10FFFF are not well-formed.
std::size_t invalidUtf8At(const std::uint8_t *p, std::size_t size)
{
    std::size_t i = 0;
    while (i < size) {
        const std::uint8_t lead = p[i];
        if (lead < 0x80) {
            ++i;
            continue;
        }
        std::size_t length = 0;
        // Bounds for the first continuation byte; by default it must be 80 to BF.
        std::uint8_t low = 0x80;
        std::uint8_t high = 0xBF;
        // C0 and C1 could only start overlong two-byte forms, so they fall to the rejecting
        // branch.
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            // E0 with a second byte below A0 would be an overlong three-byte form, and ED with one
            // above 9F would encode a surrogate.
            if (lead == 0xE0)
                low = 0xA0;
            else if (lead == 0xED)
                high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            // F0 with a second byte below 90 would be overlong, and F4 with one above 8F would
            // pass U+10FFFF.
            if (lead == 0xF0)
                low = 0x90;
            else if (lead == 0xF4)
                high = 0x8F;
        } else {
            // Stray continuation bytes and F5 to FF cannot start a sequence.
            return i;
        }
        // The length check comes first so no byte past the end is read; e.g. E2 82 at the very end
        // fails with 2 bytes left for a 3-byte form.
        if (size - i < length || p[i + 1] < low || p[i + 1] > high)
            return i;
        // The remaining continuation bytes only need the 10xxxxxx pattern.
        for (std::size_t k = 2; k < length; ++k) {
            if ((p[i + k] & 0xC0) != 0x80)
                return i;
        }
        i += length;
    }
    return size;
}

// Map keys collide when they would be equal after a round trip, where an int64 that fits in
// 32 bits comes back as an int32; otherwise a decoded map could re-encode into one that fails.
bool sameKey(const Value &a, const Value &b)
{
    // Integers compare by value across Int32 and Int64, so Int64 5 and Int32 5 collide.
    if (auto x = a.integer()) {
        auto y = b.integer();
        return y && *x == *y;
    }
    if (a.kind() != b.kind())
        return false;
    // The kinds matched above, so b is a list as well.
    if (const ValueList *list = a.asList()) {
        const ValueList &other = *b.asList();
        if (list->size() != other.size())
            return false;
        for (std::size_t i = 0; i < list->size(); ++i) {
            if (!sameKey((*list)[i], other[i]))
                return false;
        }
        return true;
    }
    if (const ValueMap *map = a.asMap()) {
        const ValueMap &other = *b.asMap();
        if (map->size() != other.size())
            return false;
        // Entries are paired in stored order, so the same pairs in another order make different
        // keys.
        for (auto i = map->begin(), j = other.begin(); i != map->end(); ++i, ++j) {
            if (!sameKey(i->first, j->first) || !sameKey(i->second, j->second))
                return false;
        }
        return true;
    }
    // Other kinds fall back to Value's own equality.
    return a == b;
}

// A hash that agrees with sameKey: keys that collide hash alike, so a map's keys are checked
// against the few of equal hash instead of against every earlier key.
std::size_t keyHash(const Value &v)
{
    // Seeding with the kind keeps, for instance, an empty list and an empty map apart.
    std::size_t h = std::size_t(v.kind()) * 0x9E3779B97F4A7C15ULL;
    const auto mix = [&h](std::size_t part) { h ^= part + 0x9E3779B97F4A7C15ULL + (h << 6) + (h >> 2); };
    // Equal numbers hash alike: 0.0 == -0.0, a NaN equals nothing.
    const auto number = [](double d) { return d == 0 ? std::size_t(0) : std::hash<double>{}(d); };
    if (auto i = v.integer()) {
        // The kind is left out for integers, matching sameKey: Int32 7 and Int64 7 hash alike.
        h = std::hash<std::int64_t>{}(*i);
    } else if (const bool *b = v.asBool()) {
        mix(*b);
    } else if (const double *d = v.asDouble()) {
        // number sends both zeros to 0, since 0.0 and -0.0 compare equal.
        mix(number(*d));
    } else if (const std::string *s = v.asString()) {
        mix(std::hash<std::string>{}(*s));
    } else if (const Value::Bytes *bytes = v.asBytes()) {
        mix(std::hash<std::string_view>{}(
            std::string_view(reinterpret_cast<const char *>(bytes->data()), bytes->size())));
    } else if (const Value::Int32Array *a = v.asInt32Array()) {
        for (std::int32_t x : *a)
            mix(std::hash<std::int32_t>{}(x));
    } else if (const Value::Int64Array *a = v.asInt64Array()) {
        for (std::int64_t x : *a)
            mix(std::hash<std::int64_t>{}(x));
    } else if (const Value::FloatArray *a = v.asFloatArray()) {
        // Floats widen to double first, so their hashes follow the same zero rule.
        for (float x : *a)
            mix(number(x));
    } else if (const Value::DoubleArray *a = v.asDoubleArray()) {
        for (double x : *a)
            mix(number(x));
    } else if (const ValueList *list = v.asList()) {
        // Nested containers hash recursively in order, mirroring how sameKey compares them.
        for (const Value &item : *list)
            mix(keyHash(item));
    } else if (const ValueMap *map = v.asMap()) {
        for (const auto &[key, item] : *map) {
            mix(keyHash(key));
            mix(keyHash(item));
        }
    }
    return h;
}

class Writer {
public:
    explicit Writer(Bytes &out) : _out(out) {}

    void byte(std::uint8_t b) { _out.push_back(b); }

    void u32(std::uint32_t v)
    {
        // Lowest byte first: 0x01020304 is written as 04 03 02 01.
        for (int shift = 0; shift < 32; shift += 8)
            _out.push_back(std::uint8_t(v >> shift));
    }

    void u64(std::uint64_t v)
    {
        for (int shift = 0; shift < 64; shift += 8)
            _out.push_back(std::uint8_t(v >> shift));
    }

    void size(std::size_t n)
    {
        // Silently wrapping would corrupt the stream; no channel message comes near this.
        if (n > std::numeric_limits<std::uint32_t>::max())
            throw std::length_error("value too large for the standard codec");
        u32(std::uint32_t(n));
    }

    void raw(const void *data, std::size_t n)
    {
        const auto *p = static_cast<const std::uint8_t *>(data);
        _out.insert(_out.end(), p, p + n);
    }

    void value(const Value &v)
    {
        switch (v.kind()) {
        case Value::Kind::Null:
            byte(TagNull);
            return;
        case Value::Kind::Bool:
            byte(*v.asBool() ? TagTrue : TagFalse);
            return;
        case Value::Kind::Int32:
            byte(TagInt32);
            // Negative numbers keep their two's-complement bits, e.g. -1 becomes FF FF FF FF.
            u32(std::uint32_t(*v.asInt32()));
            return;
        case Value::Kind::Int64: {
            const std::int64_t n = *v.asInt64();
            // An Int64 within 32-bit range is written as Int32, so Int64 5 decodes as Int32 5;
            // this is why map keys are compared with sameKey.
            if (n >= std::numeric_limits<std::int32_t>::min()
                && n <= std::numeric_limits<std::int32_t>::max()) {
                byte(TagInt32);
                u32(std::uint32_t(std::int32_t(n)));
            } else {
                byte(TagInt64);
                u64(std::uint64_t(n));
            }
            return;
        }
        case Value::Kind::Double:
            byte(TagDouble);
            // The double's bits go out unchanged, so -0.0 stays distinct from 0.0.
            u64(std::bit_cast<std::uint64_t>(*v.asDouble()));
            return;
        case Value::Kind::String: {
            const std::string &text = *v.asString();
            byte(TagString);
            // Strings carry a byte count, not a character count, and no terminator.
            size(text.size());
            raw(text.data(), text.size());
            return;
        }
        case Value::Kind::Bytes: {
            const Value::Bytes &bytes = *v.asBytes();
            byte(TagBytes);
            size(bytes.size());
            raw(bytes.data(), bytes.size());
            return;
        }
        case Value::Kind::Int32Array:
            byte(TagInt32Array);
            size(v.asInt32Array()->size());
            for (std::int32_t n : *v.asInt32Array())
                u32(std::uint32_t(n));
            return;
        case Value::Kind::Int64Array:
            byte(TagInt64Array);
            size(v.asInt64Array()->size());
            for (std::int64_t n : *v.asInt64Array())
                u64(std::uint64_t(n));
            return;
        case Value::Kind::FloatArray:
            byte(TagFloatArray);
            size(v.asFloatArray()->size());
            for (float f : *v.asFloatArray())
                u32(std::bit_cast<std::uint32_t>(f));
            return;
        case Value::Kind::DoubleArray:
            byte(TagDoubleArray);
            size(v.asDoubleArray()->size());
            for (double d : *v.asDoubleArray())
                u64(std::bit_cast<std::uint64_t>(d));
            return;
        case Value::Kind::List:
            byte(TagList);
            // A list gives its element count, then each element fully encoded in turn.
            size(v.asList()->size());
            for (const Value &item : *v.asList())
                value(item);
            return;
        case Value::Kind::Map:
            byte(TagMap);
            size(v.asMap()->size());
            // Each entry writes its key then its item, in the map's own order; writing does not
            // check for duplicate keys.
            for (const auto &[key, item] : *v.asMap()) {
                value(key);
                value(item);
            }
            return;
        }
    }

private:
    Bytes &_out;
};

// Every read checks the bytes left first; the first failure's reason is kept.
class Reader {
public:
    explicit Reader(ByteView bytes) : _bytes(bytes) {}

    const std::string &error() const { return _error; }
    // Each step that moves _offset checks left() first, so this never wraps.
    std::size_t left() const { return _bytes.size() - _offset; }

    bool fail(std::string reason)
    {
        // Only the first reason is kept, so an outer failure never overwrites the more precise
        // inner one.
        if (_error.empty())
            _error = std::move(reason);
        return false;
    }

    bool byte(std::uint8_t &out)
    {
        // No reason is recorded here; callers add their own or treat the end as meaningful.
        if (left() < 1)
            return false;
        out = _bytes[_offset++];
        return true;
    }

    // Callers check left() before peeking.
    std::uint8_t peek() const { return _bytes[_offset]; }

    // Takes `n` bytes of the value that starts at `start`, or fails naming it truncated.
    bool take(std::size_t n, const char *what, std::size_t start, const std::uint8_t *&out)
    {
        // Comparing n with left() rather than adding n to the offset cannot overflow.
        if (n > left()) {
            return fail("truncated " + std::string(what) + at(start) + ": needs "
                        + std::to_string(n) + " bytes, " + std::to_string(left()) + " left");
        }
        out = _bytes.data() + _offset;
        _offset += n;
        return true;
    }

    // A count whose elements cannot fit in the bytes left is refused before anything is
    // reserved for it.
    bool count(const char *what, std::size_t start, std::size_t minElementSize,
               std::uint32_t &out)
    {
        const std::uint8_t *p = nullptr;
        if (!take(4, what, start, p))
            return false;
        out = loadU32(p);
        // Dividing avoids overflow; e.g. a map claiming 1000 entries with 10 bytes left fails,
        // since 10 / 2 = 5 and each entry needs at least a key tag and an item tag.
        if (out > left() / minElementSize) {
            return fail(std::string(what) + at(start) + " claims " + std::to_string(out)
                        + " elements but only " + std::to_string(left()) + " bytes follow");
        }
        return true;
    }

    bool end()
    {
        // fail is reached only when bytes remain.
        return left() == 0 || fail("trailing bytes after value" + at(_offset));
    }

    // A string value, or with `nullIsEmpty` a null read as the empty string.
    bool text(const char *what, std::string &out, bool nullIsEmpty)
    {
        if (left() == 0)
            return fail("truncated " + std::string(what) + at(_offset) + ": input ends");
        const std::uint8_t tag = peek();
        // A null in place of the string is consumed and read as empty; an error response whose
        // message was sent as null decodes this way.
        if (nullIsEmpty && tag == TagNull) {
            ++_offset;
            out.clear();
            return true;
        }
        if (tag != TagString) {
            return fail(std::string(what) + at(_offset) + " is not a string"
                        + (nullIsEmpty ? " or null" : "") + " (tag " + std::to_string(tag)
                        + ")");
        }
        Value v;
        // The tag is read again by value, which also checks the length and the UTF-8; depth 0 is
        // enough because strings do not nest.
        if (!value(v, 0))
            return false;
        out = *v.asString();
        return true;
    }

    // `depth` counts the lists and maps around this value.
    bool value(Value &out, int depth)
    {
        // Kept so messages name where the value began, not where it broke.
        const std::size_t start = _offset;
        std::uint8_t tag = 0;
        if (!byte(tag))
            return fail("truncated value" + at(start) + ": input ends before the tag");
        const std::uint8_t *p = nullptr;
        switch (tag) {
        case TagNull:
            out = Value();
            return true;
        case TagFalse:
            out = Value(false);
            return true;
        case TagTrue:
            out = Value(true);
            return true;
        case TagInt32:
            if (!take(4, "int32", start, p))
                return false;
            out = Value(loadI32(p));
            return true;
        case TagInt64:
            if (!take(8, "int64", start, p))
                return false;
            out = Value(loadI64(p));
            return true;
        case TagDouble:
            if (!take(8, "double", start, p))
                return false;
            out = Value(loadF64(p));
            return true;
        case TagString: {
            if (!take(4, "string", start, p))
                return false;
            // Example: a length of 3 with only 2 bytes left fails in the next take as a truncated
            // string.
            const std::uint32_t size = loadU32(p);
            if (!take(size, "string", start, p))
                return false;
            const std::size_t bad = invalidUtf8At(p, size);
            if (bad != size)
                return fail("invalid UTF-8 in string" + at(_offset - size + bad));
            out = Value(std::string(reinterpret_cast<const char *>(p), size));
            return true;
        }
        case TagBytes: {
            if (!take(4, "byte array", start, p))
                return false;
            const std::uint32_t size = loadU32(p);
            if (!take(size, "byte array", start, p))
                return false;
            out = Value(Value::Bytes(p, p + size));
            return true;
        }
        case TagInt32Array:
            return array(out, "int32 array", start, 4, loadI32);
        case TagInt64Array:
            return array(out, "int64 array", start, 8, loadI64);
        case TagFloatArray:
            return array(out, "float32 array", start, 4, loadF32);
        case TagDoubleArray:
            return array(out, "float64 array", start, 8, loadF64);
        case TagList: {
            std::uint32_t n = 0;
            // Depth is checked before the count is even read.
            if (!nest(depth, start) || !count("list", start, 1, n))
                return false;
            ValueList list;
            // The reservation is bounded: count already capped n at the bytes left, with at least
            // one tag byte per element.
            list.reserve(n);
            for (std::uint32_t i = 0; i < n; ++i) {
                // The element is placed first and decoded in place; on failure the partial list is
                // discarded and out stays untouched.
                list.emplace_back();
                if (!value(list.back(), depth + 1))
                    return false;
            }
            out = Value(std::move(list));
            return true;
        }
        case TagMap: {
            std::uint32_t n = 0;
            if (!nest(depth, start) || !count("map", start, 2, n))
                return false;
            ValueMap map;
            // Key hash to the entry's place in the map.
            std::unordered_multimap<std::size_t, std::size_t> seen;
            for (std::uint32_t i = 0; i < n; ++i) {
                // Taken before the key is read so a duplicate is reported at its key's start.
                const std::size_t keyStart = _offset;
                Value key;
                Value item;
                if (!value(key, depth + 1))
                    return false;
                const std::size_t hash = keyHash(key);
                const auto [first, last] = seen.equal_range(hash);
                for (auto it = first; it != last; ++it) {
                    // Only earlier entries with the same hash are compared, found by their stored
                    // position; e.g. Int32 5 then Int64 5 as keys fails here, since both would
                    // encode as Int32 5.
                    if (sameKey((map.begin() + std::ptrdiff_t(it->second))->first, key))
                        return fail("duplicate map key" + at(keyStart));
                }
                if (!value(item, depth + 1))
                    return false;
                // Recorded only after the item decodes, with the position the entry is about to
                // take.
                seen.emplace(hash, map.size());
                map.appendNew(std::move(key), std::move(item));
            }
            out = Value(std::move(map));
            return true;
        }
        default:
            // Any byte past TagMap is refused.
            return fail("unknown tag " + std::to_string(tag) + at(start));
        }
    }

private:
    bool nest(int depth, std::size_t start)
    {
        // Example: the 65th nested container sits at depth 64 and is refused, so at most 64 levels
        // decode.
        if (depth < kMaxDepth)
            return true;
        return fail("lists and maps nested deeper than " + std::to_string(kMaxDepth) + " levels"
                    + at(start));
    }

    template <typename Element>
    bool array(Value &out, const char *what, std::size_t start, std::size_t width,
               Element (*load)(const std::uint8_t *))
    {
        std::uint32_t n = 0;
        const std::uint8_t *p = nullptr;
        // count bounds n by left() / width, so n * width cannot overflow and always fits in the
        // bytes left when take runs.
        if (!count(what, start, width, n) || !take(std::size_t(n) * width, what, start, p))
            return false;
        std::vector<Element> elements;
        elements.reserve(n);
        for (std::uint32_t i = 0; i < n; ++i)
            elements.push_back(load(p + std::size_t(i) * width));
        out = Value(std::move(elements));
        return true;
    }

    ByteView _bytes;
    std::size_t _offset = 0;
    std::string _error;
};

// Runs one decode; only a complete success reaches the caller's `out`.
template <typename Decode>
bool guarded(Reader &reader, std::string *error, Decode decode)
{
    bool ok = false;
    try {
        // Allocation failures and other exceptions thrown while decoding become ordinary failures
        // with a reason.
        ok = decode();
    } catch (const std::bad_alloc &) {
        reader.fail("out of memory while decoding");
    } catch (const std::exception &e) {
        reader.fail(std::string("decoding failed: ") + e.what());
    }
    if (!ok && error)
        *error = reader.error().empty() ? std::string("decoding failed") : reader.error();
    return ok;
}

} // namespace

Bytes encodeValue(const Value &value)
{
    Bytes out;
    // Writer::size may throw length_error for more than 2^32 - 1 bytes or elements; encoding does
    // not catch it, unlike decoding.
    Writer(out).value(value);
    return out;
}

bool decodeValue(ByteView bytes, Value &out, std::string *error)
{
    Reader reader(bytes);
    return guarded(reader, error, [&] {
        Value value;
        // end() rejects trailing bytes, so two values back to back do not decode as one.
        if (!reader.value(value, 0) || !reader.end())
            return false;
        // out changes only here, after every check passed.
        out = std::move(value);
        return true;
    });
}

Bytes encodeMethodCall(const MethodCall &call)
{
    Bytes out;
    Writer writer(out);
    // The name goes out as a plain string value, so a call is two concatenated values with no
    // envelope byte.
    writer.value(Value(call.method));
    writer.value(call.arguments);
    return out;
}

bool decodeMethodCall(ByteView bytes, MethodCall &out, std::string *error)
{
    Reader reader(bytes);
    return guarded(reader, error, [&] {
        MethodCall call;
        // The name must be a real string; a null name is refused here.
        if (!reader.text("method name", call.method, false)
            || !reader.value(call.arguments, 0) || !reader.end())
            return false;
        out = std::move(call);
        return true;
    });
}

Bytes encodeResponse(const MethodResponse &response)
{
    Bytes out;
    Writer writer(out);
    switch (response.kind) {
    // Nothing is written: an empty reply is how not-implemented travels.
    case MethodResponse::Kind::NotImplemented:
        break;
    case MethodResponse::Kind::Success:
        writer.byte(EnvelopeSuccess);
        writer.value(response.value);
        break;
    case MethodResponse::Kind::Error:
        writer.byte(EnvelopeError);
        writer.value(Value(response.code));
        // An empty message is sent as null, which decodeResponse reads back as empty.
        writer.value(response.message.empty() ? Value() : Value(response.message));
        writer.value(response.details);
        break;
    }
    return out;
}

bool decodeResponse(ByteView bytes, MethodResponse &out, std::string *error)
{
    Reader reader(bytes);
    return guarded(reader, error, [&] {
        MethodResponse response;
        std::uint8_t envelope = 0;
        // Empty input decodes as not implemented rather than as a truncation error.
        if (!reader.byte(envelope)) {
            out = MethodResponse::notImplemented();
            return true;
        }
        switch (envelope) {
        case EnvelopeSuccess:
            response.kind = MethodResponse::Kind::Success;
            if (!reader.value(response.value, 0))
                return false;
            break;
        case EnvelopeError:
            response.kind = MethodResponse::Kind::Error;
            if (!reader.text("error code", response.code, false)
                || !reader.text("error message", response.message, true)
                || !reader.value(response.details, 0))
                return false;
            break;
        default:
            // The offset is 0 because the envelope is always the first byte.
            return reader.fail("unknown reply envelope " + std::to_string(envelope) + at(0));
        }
        // Trailing bytes after either envelope's values make the whole reply fail.
        if (!reader.end())
            return false;
        out = std::move(response);
        return true;
    });
}

} // namespace codec
} // namespace host
