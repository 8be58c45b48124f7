#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

// The server's envelope: "data", "error" and "msg".
class ResponseModel {
public:
    QJsonValue data = QJsonValue(QJsonValue::Undefined);
    std::optional<qint64> error;
    std::optional<QString> msg;

    // Throws RequestError (format) for an "error" that is not an integer or a "msg" that is
    // not a text; null counts as absent.
    static ResponseModel fromJson(const QJsonObject &json);
    // The three keys in the order "data", "error", "msg".
    QByteArray toJson() const;
    bool succeeded() const { return error == 0; }
};
