#include "business/home/main/base/model/FilterTextModel.h"

#include "business/home/main/base/model/JsonFieldReader.h"

JsonOrderedValue FilterTextModel::toJson() const
{
    JsonOrderedValue json = JsonOrderedValue::object();
    json.insert(QStringLiteral("content"), content ? JsonOrderedValue(*content) : JsonOrderedValue());
    json.insert(QStringLiteral("isRegular"),
                isRegular ? JsonOrderedValue(*isRegular) : JsonOrderedValue());
    return json;
}

FilterTextModel FilterTextModel::fromJson(const QJsonObject &json)
{
    FilterTextModel filter;
    filter.content = JsonFieldReader::text(json, QStringLiteral("content"));
    filter.isRegular = JsonFieldReader::boolean(json, QStringLiteral("isRegular"));
    return filter;
}
