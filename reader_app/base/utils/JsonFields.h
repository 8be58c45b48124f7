#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

// Reads and writes of the optional fields of the server's JSON models. A missing or null field
// is none; a field of another kind throws a format `RequestError` naming `model` and the key.
class JsonFields {
public:
    static std::optional<QString> text(const QJsonObject &json, const char *key, const char *model);
    static std::optional<qint64> integer(const QJsonObject &json, const char *key, const char *model);

    static QJsonValue orNull(const std::optional<QString> &value);
    static QJsonValue orNull(const std::optional<qint64> &value);
};
