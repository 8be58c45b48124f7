#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <optional>

// The signed-in user's information.
class UserInfo {
public:
    std::optional<QString> nickname;
    std::optional<QString> uid;
    std::optional<QString> phone;
    std::optional<QString> avatar;

    // "uid" may be a number, text or boolean; the others must be texts or null (else throws
    // RequestError (format)).
    static UserInfo fromJson(const QJsonObject &json);
    // The keys "nickname", "uid", "phone", "avatar" in this order, null when absent.
    QByteArray toJson() const;

    // A phone as the account views show it: the part after its last space, with characters 4 to
    // 8 replaced by "*****" when that part has exactly eleven.
    static QString maskPhone(const QString &phone);

    bool operator==(const UserInfo &) const = default;
};
