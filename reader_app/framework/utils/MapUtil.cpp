#include "framework/utils/MapUtil.h"

#include "framework/utils/NumberText.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>

namespace {

QJsonValue convert(const QJsonValue &entry, MapUtil::Kind kind, const QJsonValue &defaultValue)
{
    using Kind = MapUtil::Kind;
    switch (kind) {
    case Kind::Map:
        return entry.isObject() ? entry : defaultValue;
    case Kind::List:
        return entry.isArray() ? entry : defaultValue;
    case Kind::Boolean:
        if (entry.isBool())
            return entry;
        return QJsonValue(!entry.isNull());
    case Kind::Integer:
        if (entry.isDouble()) {
            if (NumberText::isInteger(entry))
                return entry;
            if (const std::optional<qint64> whole = NumberText::truncate(entry.toDouble()))
                return QJsonValue(*whole);
            return defaultValue;
        }
        if (entry.isBool())
            return QJsonValue(qint64(entry.toBool() ? 1 : 0));
        if (entry.isString()) {
            if (const std::optional<qint64> value = NumberText::parseInteger(entry.toString()))
                return QJsonValue(*value);
        }
        return defaultValue;
    case Kind::Real:
        if (entry.isDouble())
            return NumberText::isInteger(entry) ? QJsonValue(double(entry.toInteger())) : entry;
        if (entry.isBool())
            return QJsonValue(entry.toBool() ? 1.0 : 0.0);
        if (entry.isString()) {
            if (const std::optional<double> value = NumberText::parseReal(entry.toString()))
                return QJsonValue(*value);
        }
        return defaultValue;
    case Kind::Number:
        if (entry.isDouble())
            return entry;
        if (entry.isBool())
            return QJsonValue(qint64(entry.toBool() ? 1 : 0));
        if (entry.isString()) {
            const QString text = entry.toString();
            if (const std::optional<qint64> value = NumberText::parseInteger(text))
                return QJsonValue(*value);
            if (const std::optional<double> value = NumberText::parseReal(text))
                return QJsonValue(*value);
        }
        return defaultValue;
    case Kind::Text:
        if (entry.isString())
            return entry;
        if (entry.isBool())
            return QJsonValue(entry.toBool() ? QStringLiteral("true") : QStringLiteral("false"));
        if (entry.isDouble()) {
            return QJsonValue(NumberText::isInteger(entry)
                                  ? QString::number(entry.toInteger())
                                  : NumberText::realText(entry.toDouble()));
        }
        return defaultValue;
    }
    return defaultValue;
}

} // namespace

QJsonValue MapUtil::get(const QJsonValue &map, const QString &key, Kind kind,
                        const QJsonValue &defaultValue)
{
    if (!map.isObject())
        return defaultValue;
    const QJsonObject object = map.toObject();
    const auto it = object.constFind(key);
    if (it != object.constEnd())
        return convert(it.value(), kind, defaultValue);
    if (!key.contains(QLatin1Char('.')))
        return defaultValue;
    const QStringList parts = key.split(QLatin1Char('.'));
    QJsonValue step = map;
    for (qsizetype i = 0; i + 1 < parts.size(); ++i)
        step = get(step, parts[i], Kind::Map, QJsonObject());
    return get(step, parts.last(), kind, defaultValue);
}

QJsonValue MapUtil::getNonnull(const QJsonValue &map, const QString &key, Kind kind)
{
    switch (kind) {
    case Kind::Map:
        return get(map, key, kind, QJsonObject());
    case Kind::List:
        return get(map, key, kind, QJsonArray());
    case Kind::Boolean:
        return get(map, key, kind, false);
    case Kind::Integer:
    case Kind::Number:
        return get(map, key, kind, qint64(0));
    case Kind::Real:
        return get(map, key, kind, 0.0);
    case Kind::Text:
        return get(map, key, kind, QString());
    }
    return get(map, key, kind, QJsonValue());
}
