/*
 * Converts one chapter's record to and from JSON. `toJson` writes all six keys in a fixed order
 * and puts null where a field is empty, so a key is never left out. `fromJson` reads each key
 * through `JsonFieldReader`, which turns a value of the wrong kind into a `BookError`.
 */
#include "business/home/main/base/model/ChapterInfoModel.h"

#include "business/home/main/base/model/JsonFieldReader.h"

namespace {

// An empty field becomes JSON null rather than a missing key, so the written object always has the
// same members.
JsonOrderedValue orNull(const std::optional<qint64> &value)
{
    return value ? JsonOrderedValue(*value) : JsonOrderedValue();
}

} // namespace

JsonOrderedValue ChapterInfoModel::toJson() const
{
    JsonOrderedValue json = JsonOrderedValue::object();
    json.insert(QStringLiteral("index"), orNull(index));
    // The name is a QString, not a qint64, so this overload of `orNull` does not take it and the
    // null is built here.
    json.insert(QStringLiteral("name"), name ? JsonOrderedValue(*name) : JsonOrderedValue());
    json.insert(QStringLiteral("locationStart"), orNull(locationStart));
    json.insert(QStringLiteral("locationEnd"), orNull(locationEnd));
    json.insert(QStringLiteral("contentLength"), orNull(contentLength));
    json.insert(QStringLiteral("paragraphLength"), orNull(paragraphLength));
    return json;
}

std::shared_ptr<ChapterInfoModel> ChapterInfoModel::fromJson(const QJsonObject &json)
{
    auto chapter = std::make_shared<ChapterInfoModel>();
    // Each field is read on its own, so a missing or null key leaves only that field empty.
    chapter->index = JsonFieldReader::integer(json, QStringLiteral("index"));
    chapter->name = JsonFieldReader::text(json, QStringLiteral("name"));
    chapter->locationStart = JsonFieldReader::integer(json, QStringLiteral("locationStart"));
    chapter->locationEnd = JsonFieldReader::integer(json, QStringLiteral("locationEnd"));
    chapter->contentLength = JsonFieldReader::integer(json, QStringLiteral("contentLength"));
    chapter->paragraphLength = JsonFieldReader::integer(json, QStringLiteral("paragraphLength"));
    return chapter;
}
