#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace host {

class Value;

// A list holding one list is written ValueList{Value(ValueList{...})}: compilers differ on
// whether ValueList{ValueList{...}} nests or copies.
using ValueList = std::vector<Value>;

// A map that keeps its entries in insertion order: peers read maps in the order they were
// written, and tests compare encoded bytes. Maps on channels are small, so lookups are linear
// (the codec checks a decoded map's keys by hash).
class ValueMap {
public:
    using Entry = std::pair<Value, Value>;
    using const_iterator = std::vector<Entry>::const_iterator;

    ValueMap();
    ValueMap(std::initializer_list<Entry> entries);

    // Replaces the value of an existing key in place, otherwise appends.
    void set(Value key, Value value);
    // Appends without looking for the key: for a caller that knows it is not there.
    void appendNew(Value key, Value value);
    const Value *find(const Value &key) const;
    const Value *find(std::string_view key) const;
    bool contains(std::string_view key) const { return find(key) != nullptr; }

    // Defined after Value, which they need complete.
    std::size_t size() const;
    bool empty() const;
    const_iterator begin() const;
    const_iterator end() const;

    bool operator==(const ValueMap &other) const;

private:
    std::vector<Entry> _entries;
};

// One value of the standard codec. Kinds are kept exactly: an int32 is not an int64, a float
// array is not a double array. Strings hold UTF-8.
class Value {
public:
    enum class Kind : std::uint8_t {
        Null,
        Bool,
        Int32,
        Int64,
        Double,
        String,
        Bytes,
        Int32Array,
        Int64Array,
        FloatArray,
        DoubleArray,
        List,
        Map,
    };

    using Bytes = std::vector<std::uint8_t>;
    using Int32Array = std::vector<std::int32_t>;
    using Int64Array = std::vector<std::int64_t>;
    using FloatArray = std::vector<float>;
    using DoubleArray = std::vector<double>;

    Value() = default;
    Value(std::nullptr_t) {}
    Value(bool v) : _data(v) {}
    Value(std::int32_t v) : _data(v) {}
    Value(std::int64_t v) : _data(v) {}
    Value(double v) : _data(v) {}
    Value(std::string v) : _data(std::move(v)) {}
    Value(std::string_view v) : _data(std::string(v)) {}
    Value(const char *v) : _data(std::string(v)) {}
    Value(Bytes v) : _data(std::move(v)) {}
    Value(Int32Array v) : _data(std::move(v)) {}
    Value(Int64Array v) : _data(std::move(v)) {}
    Value(FloatArray v) : _data(std::move(v)) {}
    Value(DoubleArray v) : _data(std::move(v)) {}
    Value(ValueList v) : _data(std::move(v)) {}
    Value(ValueMap v) : _data(std::move(v)) {}

    Kind kind() const { return static_cast<Kind>(_data.index()); }
    bool isNull() const { return kind() == Kind::Null; }

    // Each accessor answers null when the value is of another kind.
    const bool *asBool() const { return std::get_if<bool>(&_data); }
    const std::int32_t *asInt32() const { return std::get_if<std::int32_t>(&_data); }
    const std::int64_t *asInt64() const { return std::get_if<std::int64_t>(&_data); }
    const double *asDouble() const { return std::get_if<double>(&_data); }
    const std::string *asString() const { return std::get_if<std::string>(&_data); }
    const Bytes *asBytes() const { return std::get_if<Bytes>(&_data); }
    const Int32Array *asInt32Array() const { return std::get_if<Int32Array>(&_data); }
    const Int64Array *asInt64Array() const { return std::get_if<Int64Array>(&_data); }
    const FloatArray *asFloatArray() const { return std::get_if<FloatArray>(&_data); }
    const DoubleArray *asDoubleArray() const { return std::get_if<DoubleArray>(&_data); }
    const ValueList *asList() const { return std::get_if<ValueList>(&_data); }
    const ValueMap *asMap() const { return std::get_if<ValueMap>(&_data); }

    // An integer of either width; the codec sends an int64 that fits in 32 bits as an int32.
    std::optional<std::int64_t> integer() const;

    bool operator==(const Value &other) const { return _data == other._data; }

    // A short readable form for logs and test failures, not a serialisation.
    std::string debugString() const;

private:
    std::variant<std::monostate, bool, std::int32_t, std::int64_t, double, std::string, Bytes,
                 Int32Array, Int64Array, FloatArray, DoubleArray, ValueList, ValueMap>
        _data;
};

inline std::size_t ValueMap::size() const { return _entries.size(); }
inline bool ValueMap::empty() const { return _entries.empty(); }
inline ValueMap::const_iterator ValueMap::begin() const { return _entries.begin(); }
inline ValueMap::const_iterator ValueMap::end() const { return _entries.end(); }

} // namespace host
