#include "base/launchConfig/OnlineVersionInfo.h"

#include "base/network/RequestError.h"
#include "base/utils/OrderedJson.h"

#include <QJsonDocument>

namespace {

std::optional<QString> textOf(const QJsonObject &json, const char *key)
{
    const QJsonValue value = json.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!value.isString())
        throw RequestError::format(QStringLiteral("version field %1 is not a text").arg(QLatin1String(key)));
    return value.toString();
}

QJsonValue orNull(const std::optional<QString> &value)
{
    return value ? QJsonValue(*value) : QJsonValue();
}

} // namespace

OnlineVersionInfo OnlineVersionInfo::fromJson(const QJsonObject &json)
{
    OnlineVersionInfo info;
    info.onlineVersion = textOf(json, "onlineVersion");
    info.enable = textOf(json, "enable");
    info.details = textOf(json, "details");
    const QJsonValue details = json.value(QLatin1String("detailsInfo"));
    if (details.isObject())
        info.detailsInfo = VersionDetailInfo::fromJson(details.toObject());
    else if (!details.isUndefined() && !details.isNull())
        throw RequestError::format(QStringLiteral("version field detailsInfo is not an object"));
    return info;
}

QByteArray OnlineVersionInfo::toJson() const
{
    return OrderedJson::write(
        {{QStringLiteral("onlineVersion"), orNull(onlineVersion)},
         {QStringLiteral("enable"), orNull(enable)},
         {QStringLiteral("details"), orNull(details)},
         {QStringLiteral("detailsInfo"),
          detailsInfo ? QJsonValue(detailsInfo->toJsonObject()) : QJsonValue()}});
}
