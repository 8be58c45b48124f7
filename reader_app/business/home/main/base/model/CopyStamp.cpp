/*
 * Takes a file's size and modification time from stat, without opening the file. It also writes
 * and reads these stamps as JSON, so a stamp stored earlier can be compared with one taken now.
 */
#include "business/home/main/base/model/CopyStamp.h"

#include "business/home/main/base/model/JsonFieldReader.h"

#include <QFile>

#include <sys/stat.h>

std::optional<CopyStamp> CopyStamp::of(const QString &path)
{
    struct stat info {};
    // stat follows symlinks. A directory or any other non-regular file gives none, the same as a
    // stat that fails.
    if (::stat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    // The time is cut to whole milliseconds. For example, 5 s and 123456789 ns give 5123, so two
    // changes within one millisecond read as the same stamp.
    return CopyStamp{qint64(info.st_size),
                     qint64(info.st_mtim.tv_sec) * 1000 + qint64(info.st_mtim.tv_nsec) / 1000000};
}

std::optional<QList<CopyStamp>> CopyStamp::ofAll(const QStringList &paths)
{
    QList<CopyStamp> stamps;
    stamps.reserve(paths.size());
    for (const QString &path : paths) {
        const std::optional<CopyStamp> stamp = of(path);
        // One file without a stamp makes the whole result none, never a shorter list.
        if (!stamp)
            return std::nullopt;
        stamps.append(*stamp);
    }
    return stamps;
}

JsonOrderedValue CopyStamp::toJson() const
{
    JsonOrderedValue json = JsonOrderedValue::object();
    json.insert(QStringLiteral("bytes"), bytes ? JsonOrderedValue(*bytes) : JsonOrderedValue());
    json.insert(QStringLiteral("modifiedMs"), modifiedMs ? JsonOrderedValue(*modifiedMs) : JsonOrderedValue());
    return json;
}

CopyStamp CopyStamp::fromJson(const QJsonObject &json)
{
    CopyStamp stamp;
    stamp.bytes = JsonFieldReader::integer(json, QStringLiteral("bytes"));
    stamp.modifiedMs = JsonFieldReader::integer(json, QStringLiteral("modifiedMs"));
    return stamp;
}
