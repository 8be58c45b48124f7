#include "business/home/main/base/model/JsonOrderedValue.h"

#include "framework/utils/NumberText.h"
#include "framework/utils/Utf8.h"

#include <QJsonArray>
#include <QJsonObject>

#include <cmath>

JsonOrderedValue::JsonOrderedValue(bool value) : _type(Type::boolean), _boolean(value) {}

JsonOrderedValue::JsonOrderedValue(qint64 value) : _type(Type::integer), _integer(value) {}

JsonOrderedValue::JsonOrderedValue(double value) : _type(Type::real), _real(value) {}

JsonOrderedValue::JsonOrderedValue(const QString &value) : _type(Type::text), _text(value) {}

JsonOrderedValue JsonOrderedValue::array()
{
    JsonOrderedValue v;
    v._type = Type::array;
    v._entries = std::make_shared<QList<std::pair<QString, JsonOrderedValue>>>();
    return v;
}

JsonOrderedValue JsonOrderedValue::object()
{
    JsonOrderedValue v = array();
    v._type = Type::object;
    return v;
}

JsonOrderedValue &JsonOrderedValue::insert(const QString &key, JsonOrderedValue value)
{
    Q_ASSERT(_type == Type::object);
    _entries->append({key, std::move(value)});
    return *this;
}

JsonOrderedValue &JsonOrderedValue::append(JsonOrderedValue value)
{
    Q_ASSERT(_type == Type::array);
    _entries->append({QString(), std::move(value)});
    return *this;
}

QStringList JsonOrderedValue::keys() const
{
    QStringList keys;
    if (_type == Type::object) {
        for (const auto &entry : *_entries)
            keys.append(entry.first);
    }
    return keys;
}

qsizetype JsonOrderedValue::size() const
{
    return _entries ? _entries->size() : 0;
}

JsonOrderedValue JsonOrderedValue::value(const QString &key) const
{
    if (_type == Type::object) {
        for (const auto &entry : *_entries) {
            if (entry.first == key)
                return entry.second;
        }
    }
    return {};
}

JsonOrderedValue JsonOrderedValue::at(qsizetype index) const
{
    if (_type != Type::array || index < 0 || index >= _entries->size())
        return {};
    return _entries->at(index).second;
}

QJsonValue JsonOrderedValue::toJsonValue() const
{
    switch (_type) {
    case Type::null:
        return QJsonValue::Null;
    case Type::boolean:
        return _boolean;
    case Type::integer:
        return _integer;
    case Type::real:
        return std::isfinite(_real) ? QJsonValue(_real) : QJsonValue(QJsonValue::Null);
    case Type::text:
        return _text;
    case Type::array: {
        QJsonArray array;
        for (const auto &entry : *_entries)
            array.append(entry.second.toJsonValue());
        return array;
    }
    case Type::object: {
        QJsonObject object;
        for (const auto &entry : *_entries)
            object.insert(entry.first, entry.second.toJsonValue());
        return object;
    }
    }
    return QJsonValue::Null;
}

QByteArray JsonOrderedValue::toJsonText() const
{
    QByteArray out;
    write(out);
    return out;
}

void JsonOrderedValue::write(QByteArray &out) const
{
    switch (_type) {
    case Type::null:
        out.append("null");
        return;
    case Type::boolean:
        out.append(_boolean ? "true" : "false");
        return;
    case Type::integer:
        out.append(QByteArray::number(_integer));
        return;
    case Type::real:
        if (std::isfinite(_real))
            out.append(NumberText::realText(_real).toLatin1());
        else
            out.append("null");
        return;
    case Type::text:
        Utf8::appendJsonString(out, _text);
        return;
    case Type::array:
    case Type::object: {
        const bool isObject = _type == Type::object;
        out.append(isObject ? '{' : '[');
        bool first = true;
        for (const auto &entry : *_entries) {
            if (!first)
                out.append(',');
            first = false;
            if (isObject) {
                Utf8::appendJsonString(out, entry.first);
                out.append(':');
            }
            entry.second.write(out);
        }
        out.append(isObject ? '}' : ']');
        return;
    }
    }
}
