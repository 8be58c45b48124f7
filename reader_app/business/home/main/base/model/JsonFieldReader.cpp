#include "business/home/main/base/model/JsonFieldReader.h"

#include "business/home/main/base/model/BookError.h"
#include "framework/utils/NumberText.h"

#include <QJsonDocument>
#include <QJsonParseError>

namespace {

std::optional<QJsonValue> present(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    return value;
}

} // namespace

std::optional<QString> JsonFieldReader::text(const QJsonObject &object, const QString &key)
{
    const auto value = present(object, key);
    if (!value)
        return std::nullopt;
    if (!value->isString())
        wrongType(key, "a text");
    return value->toString();
}

std::optional<qint64> JsonFieldReader::integer(const QJsonObject &object, const QString &key)
{
    const auto value = present(object, key);
    if (!value)
        return std::nullopt;
    if (!NumberText::isInteger(*value))
        wrongType(key, "an integer");
    return value->toInteger();
}

std::optional<double> JsonFieldReader::real(const QJsonObject &object, const QString &key)
{
    const auto value = present(object, key);
    if (!value)
        return std::nullopt;
    if (!value->isDouble())
        wrongType(key, "a number");
    return NumberText::isInteger(*value) ? double(value->toInteger()) : value->toDouble();
}

std::optional<bool> JsonFieldReader::boolean(const QJsonObject &object, const QString &key)
{
    const auto value = present(object, key);
    if (!value)
        return std::nullopt;
    if (!value->isBool())
        wrongType(key, "a boolean");
    return value->toBool();
}

std::optional<QJsonArray> JsonFieldReader::array(const QJsonObject &object, const QString &key)
{
    const auto value = present(object, key);
    if (!value)
        return std::nullopt;
    if (!value->isArray())
        wrongType(key, "an array");
    return value->toArray();
}

std::optional<QJsonObject> JsonFieldReader::object(const QJsonObject &object, const QString &key)
{
    const auto value = present(object, key);
    if (!value)
        return std::nullopt;
    if (!value->isObject())
        wrongType(key, "an object");
    return value->toObject();
}

QJsonObject JsonFieldReader::objectEntry(const QJsonValue &entry, const QString &key)
{
    if (!entry.isObject())
        wrongType(key, "an array of objects");
    return entry.toObject();
}

QString JsonFieldReader::textEntry(const QJsonValue &entry, const QString &key)
{
    if (!entry.isString())
        wrongType(key, "an array of texts");
    return entry.toString();
}

QJsonObject JsonFieldReader::parse(const QByteArray &text)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        throw BookError(BookError::Kind::typeError,
                        QStringLiteral("type error: not a JSON object: ") + error.errorString());
    return document.object();
}

void JsonFieldReader::wrongType(const QString &key, const char *wanted)
{
    throw BookError(BookError::Kind::typeError,
                    QStringLiteral("type error: \"%1\" must be %2").arg(key, QLatin1String(wanted)));
}
