#include "business/injection/ServerSettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QUrl>

namespace {

void overlay(ServerSet &set, const QJsonObject &values)
{
    const struct {
        const char *key;
        QString ServerSet::*field;
    } fields[] = {
        {"apiBaseUrl", &ServerSet::apiBaseUrl},   {"dotBaseUrl", &ServerSet::dotBaseUrl},
        {"towerBaseUrl", &ServerSet::towerBaseUrl}, {"webBaseUrl", &ServerSet::webBaseUrl},
        {"signingKey", &ServerSet::signingKey},
    };
    for (const auto &f : fields) {
        const QJsonValue value = values.value(QLatin1String(f.key));
        if (value.isString())
            set.*f.field = value.toString().trimmed();
    }
}

bool isHttpUrl(const QString &text)
{
    const QUrl url(text, QUrl::StrictMode);
    return url.isValid() && (url.scheme() == "http" || url.scheme() == "https") && !url.host().isEmpty();
}

} // namespace

bool ServerSet::isConfigured() const
{
    const QByteArray key = QByteArray::fromBase64(signingKey.toLatin1(),
                                                  QByteArray::AbortOnBase64DecodingErrors);
    return isHttpUrl(apiBaseUrl) && isHttpUrl(dotBaseUrl) && signingKey.size() == 44
        && key.size() == 32;
}

QStringList ServerSettings::defaultFiles()
{
    const QDir appDir(QCoreApplication::applicationDirPath());
    QStringList files;
    const QString beside = appDir.filePath(QStringLiteral("settings.json"));
    const QString installed = appDir.filePath(QStringLiteral("../share/quorvel/settings.json"));
    files << (QFile::exists(beside) ? beside : installed);
    files << QDir(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation))
                 .filePath(QStringLiteral("settings.json"));
    return files;
}

QString ServerSettings::text(const QStringList &paths, const QStringList &keyPath)
{
    QString found;
    for (const QString &path : paths) {
        QFile file(path);
        if (keyPath.isEmpty() || !file.open(QIODevice::ReadOnly))
            continue;
        QJsonValue value = QJsonDocument::fromJson(file.readAll()).object();
        for (const QString &key : keyPath)
            value = value.toObject().value(key);
        if (value.isString())
            found = value.toString();
    }
    return found;
}

ServerSettings ServerSettings::load()
{
    return fromFiles(defaultFiles());
}

ServerSettings ServerSettings::fromFiles(const QStringList &paths)
{
    ServerSettings settings;
    for (const QString &path : paths) {
        QFile file(path);
        if (!file.exists())
            continue;
        if (!file.open(QIODevice::ReadOnly)) {
            settings._problems << QStringLiteral("cannot read %1").arg(path);
            continue;
        }
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
        if (error.error != QJsonParseError::NoError || !document.isObject()) {
            settings._problems << QStringLiteral("%1 is not a settings object").arg(path);
            continue;
        }
        const QJsonObject root = document.object();
        overlay(settings._development, root.value(QLatin1String("development")).toObject());
        overlay(settings._production, root.value(QLatin1String("production")).toObject());
    }
    return settings;
}

ServerSet ServerSettings::set(bool development) const
{
    if (!development)
        return _production;
    ServerSet set = _development;
    set.towerBaseUrl = _production.towerBaseUrl;
    set.webBaseUrl = _production.webBaseUrl;
    return set;
}
