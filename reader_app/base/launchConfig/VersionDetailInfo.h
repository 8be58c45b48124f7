#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <optional>

// The release details of the newest version.
class VersionDetailInfo {
public:
    std::optional<QString> releaseVersion;
    std::optional<QString> releaseNote;
    std::optional<QString> winReleaseVersion;
    std::optional<QString> winReleaseNote;
    std::optional<QString> winReleaseFileUrl;

    // A value that is present but not a text throws RequestError (format).
    static VersionDetailInfo fromJson(const QJsonObject &json);
    // The keys in field order.
    QByteArray toJson() const;
    QJsonObject toJsonObject() const;
};
