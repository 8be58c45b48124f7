#pragma once

#include <QString>
#include <QStringList>

// One server set: where requests go and the key that signs them.
struct ServerSet {
    QString apiBaseUrl;
    QString dotBaseUrl;
    QString towerBaseUrl;
    QString webBaseUrl;
    QString signingKey; // Base64 text of 32 bytes; never logged
    QString aid = QStringLiteral("zidazodavor");

    // A set without both request bases and a valid signing key must send nothing.
    bool isConfigured() const;
};

// The development and production server sets, read from the settings file installed with the
// app and then from the user's own file of the same form, whose keys win. A file that is missing
// is skipped; one that does not parse is reported in `problems` and skipped.
class ServerSettings {
public:
    static ServerSettings load();
    static ServerSettings fromFiles(const QStringList &paths);
    // The installed file, then the user's override.
    static QStringList defaultFiles();
    // The text at `keyPath` (e.g. {"developerCommands", "proxyOn"}) in the last of `paths` that
    // holds one; empty when none does. Files that do not parse are skipped.
    static QString text(const QStringList &paths, const QStringList &keyPath);

    // The development set shares the production log-upload and web bases.
    ServerSet set(bool development) const;
    const QStringList &problems() const { return _problems; }

private:
    ServerSet _development;
    ServerSet _production;
    QStringList _problems;
};
