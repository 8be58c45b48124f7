#pragma once

#include "base/launchConfig/VersionDetailInfo.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <optional>

// The server's answer about the newest released version.
class OnlineVersionInfo {
public:
    std::optional<QString> onlineVersion;
    // "1" switches the update offer on.
    std::optional<QString> enable;
    // A JSON object as text, holding the details.
    std::optional<QString> details;
    std::optional<VersionDetailInfo> detailsInfo;

    static OnlineVersionInfo fromJson(const QJsonObject &json);
    // The keys "onlineVersion", "enable", "details", "detailsInfo" in this order.
    QByteArray toJson() const;
};
