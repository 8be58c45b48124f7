#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <optional>

// Reads one field of a stored record: a missing key or a JSON null gives nothing, a value of
// another kind than the field's throws a `BookError` of kind typeError naming the key.
class JsonFieldReader {
public:
    static std::optional<QString> text(const QJsonObject &object, const QString &key);
    // An integral JSON number (see `NumberText::isInteger`).
    static std::optional<qint64> integer(const QJsonObject &object, const QString &key);
    // Any JSON number, as a real.
    static std::optional<double> real(const QJsonObject &object, const QString &key);
    static std::optional<bool> boolean(const QJsonObject &object, const QString &key);
    static std::optional<QJsonArray> array(const QJsonObject &object, const QString &key);
    static std::optional<QJsonObject> object(const QJsonObject &object, const QString &key);
    // An entry of an array that must hold an object.
    static QJsonObject objectEntry(const QJsonValue &entry, const QString &key);
    static QString textEntry(const QJsonValue &entry, const QString &key);
    // The object of a stored record's JSON text.
    static QJsonObject parse(const QByteArray &text);
    // Throws the type error of `key` holding something else than `wanted` ("an array").
    [[noreturn]] static void wrongType(const QString &key, const char *wanted);
};
