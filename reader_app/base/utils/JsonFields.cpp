/*
 * Typed reads of optional JSON fields and the matching writes. Missing and null both give none. A
 * present value of another kind throws a format RequestError such as "token field isReg is not an
 * integer". None is written back as a JSON null.
 */
#include "base/utils/JsonFields.h"

#include "base/network/RequestError.h"
#include "framework/utils/NumberText.h"

namespace {

[[noreturn]] void wrongKind(const char *model, const char *key, const char *kind)
{
    throw RequestError::format(QStringLiteral("%1 field %2 is not %3")
                                   .arg(QLatin1String(model), QLatin1String(key), QLatin1String(kind)));
}

} // namespace

std::optional<QString> JsonFields::text(const QJsonObject &json, const char *key, const char *model)
{
    const QJsonValue value = json.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!value.isString())
        wrongKind(model, key, "a text");
    return value.toString();
}

std::optional<qint64> JsonFields::integer(const QJsonObject &json, const char *key, const char *model)
{
    const QJsonValue value = json.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    // NumberText::isInteger decides which values count as an integer, not the JSON type alone.
    if (!NumberText::isInteger(value))
        wrongKind(model, key, "an integer");
    return value.toInteger();
}

QJsonValue JsonFields::orNull(const std::optional<QString> &value)
{
    return value ? QJsonValue(*value) : QJsonValue();
}

QJsonValue JsonFields::orNull(const std::optional<qint64> &value)
{
    return value ? QJsonValue(*value) : QJsonValue();
}
