#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <optional>

// The signed-in user's token pair. Neither token is ever written to the log.
class UserToken {
public:
    std::optional<QString> refreshToken;
    std::optional<QString> accessToken;
    // From this moment (ms since the epoch, server clock) the pair is due for a refresh.
    std::optional<qint64> refreshTime;
    std::optional<qint64> isReg;

    // Throws RequestError (format) when a value has the wrong type; null counts as absent.
    static UserToken fromJson(const QJsonObject &json);
    // The keys "refreshToken", "accessToken", "refreshTime", "isReg" in this order.
    QByteArray toJson() const;
};
