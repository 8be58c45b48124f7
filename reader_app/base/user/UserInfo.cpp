#include "base/user/UserInfo.h"

#include "base/network/RequestError.h"
#include "base/utils/OrderedJson.h"
#include "framework/utils/JsonKeyUtil.h"

namespace {

std::optional<QString> textOf(const QJsonObject &json, const char *key)
{
    const QJsonValue value = json.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!value.isString())
        throw RequestError::format(QStringLiteral("user field %1 is not a text").arg(QLatin1String(key)));
    return value.toString();
}

QJsonValue orNull(const std::optional<QString> &value)
{
    return value ? QJsonValue(*value) : QJsonValue();
}

} // namespace

UserInfo UserInfo::fromJson(const QJsonObject &json)
{
    UserInfo info;
    info.nickname = textOf(json, "nickname");
    info.uid = JsonKeyUtil::stringFormat(json.value(QLatin1String("uid")));
    info.phone = textOf(json, "phone");
    info.avatar = textOf(json, "avatar");
    return info;
}

QByteArray UserInfo::toJson() const
{
    return OrderedJson::write({{QStringLiteral("nickname"), orNull(nickname)},
                               {QStringLiteral("uid"), orNull(uid)},
                               {QStringLiteral("phone"), orNull(phone)},
                               {QStringLiteral("avatar"), orNull(avatar)}});
}
