/*
 * Converts a chapter-division rule to and from JSON: keys name, regex and example in that order,
 * with null written for an empty field and each read back by `JsonFieldReader`.
 */
#include "business/home/main/base/model/ChapterRegexModel.h"

#include "business/home/main/base/model/JsonFieldReader.h"

namespace {

// An empty field is written as null, never left out.
JsonOrderedValue orNull(const std::optional<QString> &value)
{
    return value ? JsonOrderedValue(*value) : JsonOrderedValue();
}

} // namespace

JsonOrderedValue ChapterRegexModel::toJson() const
{
    JsonOrderedValue json = JsonOrderedValue::object();
    json.insert(QStringLiteral("name"), orNull(name));
    json.insert(QStringLiteral("regex"), orNull(regex));
    json.insert(QStringLiteral("example"), orNull(example));
    return json;
}

ChapterRegexModel ChapterRegexModel::fromJson(const QJsonObject &json)
{
    ChapterRegexModel rule;
    rule.name = JsonFieldReader::text(json, QStringLiteral("name"));
    rule.regex = JsonFieldReader::text(json, QStringLiteral("regex"));
    rule.example = JsonFieldReader::text(json, QStringLiteral("example"));
    return rule;
}
