#include "business/home/main/modules/speech/SpeechSettings.h"

#include "business/injection/ServerSettings.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

QString SpeechSettings::supportEmail()
{
    static const QString email = supportEmailFromFiles(ServerSettings::defaultFiles());
    return email;
}

QString SpeechSettings::supportEmailFromFiles(const QStringList &paths)
{
    QString email;
    for (const QString &path : paths) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        // A file that does not parse is reported by the server settings; skipped here.
        const QJsonValue value = QJsonDocument::fromJson(file.readAll()).object().value(QLatin1String("supportEmail"));
        if (value.isString())
            email = value.toString().trimmed();
    }
    return email;
}
