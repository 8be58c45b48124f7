#include "embedding/Value.h"

#include <charconv>

namespace host {

ValueMap::ValueMap() = default;

ValueMap::ValueMap(std::initializer_list<Entry> entries)
{
    for (const Entry &entry : entries)
        set(entry.first, entry.second);
}

void ValueMap::set(Value key, Value value)
{
    for (Entry &entry : _entries) {
        if (entry.first == key) {
            entry.second = std::move(value);
            return;
        }
    }
    _entries.emplace_back(std::move(key), std::move(value));
}

void ValueMap::appendNew(Value key, Value value)
{
    _entries.emplace_back(std::move(key), std::move(value));
}

const Value *ValueMap::find(const Value &key) const
{
    for (const Entry &entry : _entries) {
        if (entry.first == key)
            return &entry.second;
    }
    return nullptr;
}

const Value *ValueMap::find(std::string_view key) const
{
    for (const Entry &entry : _entries) {
        const std::string *text = entry.first.asString();
        if (text && *text == key)
            return &entry.second;
    }
    return nullptr;
}

bool ValueMap::operator==(const ValueMap &other) const
{
    return _entries == other._entries;
}

std::optional<std::int64_t> Value::integer() const
{
    if (const auto *v = asInt32())
        return *v;
    if (const auto *v = asInt64())
        return *v;
    return std::nullopt;
}

namespace {

template <typename Number>
std::string numberText(Number number)
{
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, number);
    return ec == std::errc() ? std::string(buffer, end) : std::string("?");
}

template <typename Array>
std::string arrayText(const char *name, const Array &array)
{
    std::string text = name;
    text += '[';
    for (std::size_t i = 0; i < array.size(); ++i) {
        if (i)
            text += ", ";
        text += numberText(array[i]);
    }
    return text + ']';
}

} // namespace

std::string Value::debugString() const
{
    switch (kind()) {
    case Kind::Null:
        return "null";
    case Kind::Bool:
        return *asBool() ? "true" : "false";
    case Kind::Int32:
        return numberText(*asInt32());
    case Kind::Int64:
        return numberText(*asInt64()) + "L";
    case Kind::Double:
        return numberText(*asDouble());
    case Kind::String:
        return '"' + *asString() + '"';
    case Kind::Bytes:
        return arrayText("bytes", *asBytes());
    case Kind::Int32Array:
        return arrayText("int32", *asInt32Array());
    case Kind::Int64Array:
        return arrayText("int64", *asInt64Array());
    case Kind::FloatArray:
        return arrayText("float", *asFloatArray());
    case Kind::DoubleArray:
        return arrayText("double", *asDoubleArray());
    case Kind::List: {
        std::string text = "[";
        const ValueList &list = *asList();
        for (std::size_t i = 0; i < list.size(); ++i)
            text += (i ? ", " : "") + list[i].debugString();
        return text + ']';
    }
    case Kind::Map: {
        std::string text = "{";
        bool first = true;
        for (const auto &[key, value] : *asMap()) {
            text += (first ? "" : ", ") + key.debugString() + ": " + value.debugString();
            first = false;
        }
        return text + '}';
    }
    }
    return "?";
}

} // namespace host
