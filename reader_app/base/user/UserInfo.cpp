/*
 * Reads the user's information from a server answer, writes it back as JSON in a fixed key order,
 * and masks a phone for display.
 */
#include "base/user/UserInfo.h"

#include "base/utils/JsonFields.h"
#include "base/utils/OrderedJson.h"
#include "framework/utils/JsonKeyUtil.h"

UserInfo UserInfo::fromJson(const QJsonObject &json)
{
    UserInfo info;
    info.nickname = JsonFields::text(json, "nickname", "user");
    // Unlike the other fields, "uid" goes through `stringFormat`, so a number or boolean answer
    // still gives text.
    info.uid = JsonKeyUtil::stringFormat(json.value(QLatin1String("uid")));
    info.phone = JsonFields::text(json, "phone", "user");
    info.avatar = JsonFields::text(json, "avatar", "user");
    return info;
}

QByteArray UserInfo::toJson() const
{
    // `orNull` writes an absent field as JSON null, so every key is always present.
    return OrderedJson::write({{QStringLiteral("nickname"), JsonFields::orNull(nickname)},
                               {QStringLiteral("uid"), JsonFields::orNull(uid)},
                               {QStringLiteral("phone"), JsonFields::orNull(phone)},
                               {QStringLiteral("avatar"), JsonFields::orNull(avatar)}});
}

QString UserInfo::maskPhone(const QString &phone)
{
    // With no space, `lastIndexOf` gives -1 and the whole string is kept. Example: "+86
    // 12345678901" keeps "12345678901", eleven characters, which becomes "123*****901"; any other
    // length comes back unmasked.
    const QString shown = phone.mid(phone.lastIndexOf(QLatin1Char(' ')) + 1);
    if (shown.size() != 11)
        return shown;
    return shown.left(3) + QStringLiteral("*****") + shown.right(3);
}
