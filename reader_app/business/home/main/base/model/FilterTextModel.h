#pragma once

#include "business/home/main/base/model/JsonOrderedValue.h"

#include <QJsonObject>
#include <QString>

#include <optional>

// One text-filter entry of a book: a text to cut out of sentences, or a regular expression.
class FilterTextModel {
public:
    std::optional<QString> content;
    std::optional<bool> isRegular;

    JsonOrderedValue toJson() const;
    static FilterTextModel fromJson(const QJsonObject &json);

    bool operator==(const FilterTextModel &) const = default;
};
