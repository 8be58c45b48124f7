#pragma once

#include "business/home/main/base/model/JsonOrderedValue.h"

#include <QJsonObject>
#include <QString>

#include <optional>

// One chapter-division rule as the re-division dialog offers it; `regex` is null for the
// built-in rules.
class ChapterRegexModel {
public:
    std::optional<QString> name;
    std::optional<QString> regex;
    std::optional<QString> example;

    JsonOrderedValue toJson() const;
    static ChapterRegexModel fromJson(const QJsonObject &json);

    bool operator==(const ChapterRegexModel &) const = default;
};
