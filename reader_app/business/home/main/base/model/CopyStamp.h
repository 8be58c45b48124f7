#pragma once

#include "business/home/main/base/model/JsonOrderedValue.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// What one of a book's stored files was when the book's division was made: its size and its
// modification time. The copy in the documents folder is the user's file too (a serialised novel
// gets chapters appended, a copy is replaced or cut): one that reads otherwise now has changed
// since, which a stat tells without reading the file.
class CopyStamp {
public:
    std::optional<qint64> bytes;
    std::optional<qint64> modifiedMs;

    // The regular file at `path` as it is now; none when it cannot be stat'ed or is no file.
    static std::optional<CopyStamp> of(const QString &path);
    // Each path's, in order; none when one of them has none.
    static std::optional<QList<CopyStamp>> ofAll(const QStringList &paths);

    JsonOrderedValue toJson() const;
    static CopyStamp fromJson(const QJsonObject &json);

    bool operator==(const CopyStamp &) const = default;
};
