/*
 * Reads and writes the server's version answer. The three text fields come from JsonFields::text.
 * detailsInfo is parsed when it is an object, left empty when absent or null, and any other type
 * throws a format RequestError. toJson writes the keys in a fixed order, with an absent
 * detailsInfo written as JSON null.
 */
#include "base/launchConfig/OnlineVersionInfo.h"

#include "base/network/RequestError.h"
#include "base/utils/JsonFields.h"
#include "base/utils/OrderedJson.h"

#include <QJsonDocument>

OnlineVersionInfo OnlineVersionInfo::fromJson(const QJsonObject &json)
{
    OnlineVersionInfo info;
    info.onlineVersion = JsonFields::text(json, "onlineVersion", "version");
    info.enable = JsonFields::text(json, "enable", "version");
    info.details = JsonFields::text(json, "details", "version");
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
        {{QStringLiteral("onlineVersion"), JsonFields::orNull(onlineVersion)},
         {QStringLiteral("enable"), JsonFields::orNull(enable)},
         {QStringLiteral("details"), JsonFields::orNull(details)},
         {QStringLiteral("detailsInfo"),
          detailsInfo ? QJsonValue(detailsInfo->toJsonObject()) : QJsonValue()}});
}
