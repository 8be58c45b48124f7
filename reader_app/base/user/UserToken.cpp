#include "base/user/UserToken.h"

#include "base/network/RequestError.h"
#include "base/utils/OrderedJson.h"
#include "framework/utils/NumberText.h"

namespace {

std::optional<QString> textOf(const QJsonObject &json, const char *key)
{
    const QJsonValue value = json.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!value.isString())
        throw RequestError::format(QStringLiteral("token field %1 is not a text").arg(QLatin1String(key)));
    return value.toString();
}

std::optional<qint64> integerOf(const QJsonObject &json, const char *key)
{
    const QJsonValue value = json.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!NumberText::isInteger(value))
        throw RequestError::format(QStringLiteral("token field %1 is not an integer").arg(QLatin1String(key)));
    return value.toInteger();
}

template <typename T>
QJsonValue orNull(const std::optional<T> &value)
{
    return value ? QJsonValue(*value) : QJsonValue();
}

} // namespace

UserToken UserToken::fromJson(const QJsonObject &json)
{
    UserToken token;
    token.refreshToken = textOf(json, "refreshToken");
    token.accessToken = textOf(json, "accessToken");
    token.refreshTime = integerOf(json, "refreshTime");
    token.isReg = integerOf(json, "isReg");
    return token;
}

QByteArray UserToken::toJson() const
{
    return OrderedJson::write({{QStringLiteral("refreshToken"), orNull(refreshToken)},
                               {QStringLiteral("accessToken"), orNull(accessToken)},
                               {QStringLiteral("refreshTime"), orNull(refreshTime)},
                               {QStringLiteral("isReg"), orNull(isReg)}});
}
