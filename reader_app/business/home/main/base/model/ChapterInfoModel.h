#pragma once

#include "business/home/main/base/model/JsonOrderedValue.h"

#include <QJsonObject>
#include <QString>

#include <memory>
#include <optional>

// One chapter's range of the book's text, in UTF-16 code units; `locationEnd` is inclusive.
class ChapterInfoModel {
public:
    std::optional<qint64> index;
    std::optional<QString> name;
    std::optional<qint64> locationStart;
    std::optional<qint64> locationEnd;
    std::optional<qint64> contentLength;
    // Written by each build of the text tree.
    std::optional<qint64> paragraphLength;

    JsonOrderedValue toJson() const;
    // Throws a `BookError` of kind typeError on a value of the wrong kind.
    static std::shared_ptr<ChapterInfoModel> fromJson(const QJsonObject &json);

    bool operator==(const ChapterInfoModel &) const = default;
};
