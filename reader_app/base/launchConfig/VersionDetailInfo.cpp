#include "base/launchConfig/VersionDetailInfo.h"

#include "base/utils/JsonFields.h"
#include "base/utils/OrderedJson.h"

#include <QJsonDocument>

VersionDetailInfo VersionDetailInfo::fromJson(const QJsonObject &json)
{
    VersionDetailInfo info;
    info.releaseVersion = JsonFields::text(json, "releaseVersion", "version");
    info.releaseNote = JsonFields::text(json, "releaseNote", "version");
    info.winReleaseVersion = JsonFields::text(json, "winReleaseVersion", "version");
    info.winReleaseNote = JsonFields::text(json, "winReleaseNote", "version");
    info.winReleaseFileUrl = JsonFields::text(json, "winReleaseFileUrl", "version");
    return info;
}

QByteArray VersionDetailInfo::toJson() const
{
    return OrderedJson::write({{QStringLiteral("releaseVersion"), JsonFields::orNull(releaseVersion)},
                               {QStringLiteral("releaseNote"), JsonFields::orNull(releaseNote)},
                               {QStringLiteral("winReleaseVersion"), JsonFields::orNull(winReleaseVersion)},
                               {QStringLiteral("winReleaseNote"), JsonFields::orNull(winReleaseNote)},
                               {QStringLiteral("winReleaseFileUrl"), JsonFields::orNull(winReleaseFileUrl)}});
}

QJsonObject VersionDetailInfo::toJsonObject() const
{
    return QJsonDocument::fromJson(toJson()).object();
}
