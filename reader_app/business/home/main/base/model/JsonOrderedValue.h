#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <utility>

// A JSON value whose objects keep their keys in the order they were inserted, for stored records
// whose key order is part of their format (QJsonObject sorts its keys).
class JsonOrderedValue {
public:
    enum class Type { null, boolean, integer, real, text, array, object };

    JsonOrderedValue() = default;
    JsonOrderedValue(std::nullptr_t) {}
    JsonOrderedValue(bool value);
    JsonOrderedValue(qint64 value);
    JsonOrderedValue(double value);
    JsonOrderedValue(const QString &value);

    static JsonOrderedValue array();
    static JsonOrderedValue object();

    Type type() const { return _type; }
    bool isNull() const { return _type == Type::null; }

    // On an object: appends the key (a key given twice is kept twice; callers never do that).
    JsonOrderedValue &insert(const QString &key, JsonOrderedValue value);
    // On an array.
    JsonOrderedValue &append(JsonOrderedValue value);

    QStringList keys() const;
    qsizetype size() const;
    // The entry of an object under `key`, or null.
    JsonOrderedValue value(const QString &key) const;
    JsonOrderedValue at(qsizetype index) const;

    // The same value as Qt's JSON (object keys then sorted).
    QJsonValue toJsonValue() const;
    // Compact UTF-8 JSON with the keys in order; texts unescaped but for what JSON requires
    // (lone surrogates are written as \u escapes so that they read back); a real keeps a
    // fractional part ("1.0"); a real that is not finite is written as null.
    QByteArray toJsonText() const;

private:
    void write(QByteArray &out) const;

    Type _type = Type::null;
    bool _boolean = false;
    qint64 _integer = 0;
    double _real = 0;
    QString _text;
    // Shared: values are copied freely while a record is built.
    std::shared_ptr<QList<std::pair<QString, JsonOrderedValue>>> _entries;
};
