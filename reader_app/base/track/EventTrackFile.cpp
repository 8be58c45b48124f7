#include "base/track/EventTrackFile.h"

#include "framework/core/Preferences.h"
#include "framework/utils/Console.h"
#include "framework/utils/FileUtil.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

#include <cerrno>
#include <cstring>

namespace {

void log(const QString &message)
{
    Console::log(QStringLiteral("[EventTracker] ") + message);
}

} // namespace

QString EventTrackFile::filePath()
{
    return QFileInfo(Preferences::instance().filePath()).absolutePath() + QStringLiteral("/tracking.json");
}

QStringList EventTrackFile::load()
{
    QFile file(filePath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    file.close();
    QStringList dots;
    bool readable = error.error == QJsonParseError::NoError && document.isArray();
    if (readable) {
        for (const QJsonValue &dot : document.array()) {
            readable = readable && dot.isString();
            dots.append(dot.toString());
        }
    }
    if (!readable) {
        log(QStringLiteral("the saved events in %1 are unreadable; removed").arg(file.fileName()));
        clear();
        return {};
    }
    return dots;
}

void EventTrackFile::save(const QStringList &dots)
{
    const QByteArray bytes = QJsonDocument(QJsonArray::fromStringList(dots)).toJson(QJsonDocument::Compact);
    if (!FileUtil::replaceFile(filePath(), bytes))
        log(QStringLiteral("cannot save the events to %1: %2")
                .arg(filePath(), QString::fromLocal8Bit(std::strerror(errno))));
}

void EventTrackFile::clear()
{
    QFile::remove(filePath());
}
