#include "base/launchConfig/VersionDetailInfo.h"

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

VersionDetailInfo VersionDetailInfo::fromJson(const QJsonObject &json)
{
    VersionDetailInfo info;
    info.releaseVersion = textOf(json, "releaseVersion");
    info.releaseNote = textOf(json, "releaseNote");
    info.winReleaseVersion = textOf(json, "winReleaseVersion");
    info.winReleaseNote = textOf(json, "winReleaseNote");
    info.winReleaseFileUrl = textOf(json, "winReleaseFileUrl");
    return info;
}

QByteArray VersionDetailInfo::toJson() const
{
    return OrderedJson::write({{QStringLiteral("releaseVersion"), orNull(releaseVersion)},
                               {QStringLiteral("releaseNote"), orNull(releaseNote)},
                               {QStringLiteral("winReleaseVersion"), orNull(winReleaseVersion)},
                               {QStringLiteral("winReleaseNote"), orNull(winReleaseNote)},
                               {QStringLiteral("winReleaseFileUrl"), orNull(winReleaseFileUrl)}});
}

QJsonObject VersionDetailInfo::toJsonObject() const
{
    return QJsonDocument::fromJson(toJson()).object();
}
