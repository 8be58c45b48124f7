#include "framework/utils/JsonKeyUtil.h"

#include "framework/utils/NumberText.h"

std::optional<QString> JsonKeyUtil::stringFormat(const QJsonValue &value)
{
    if (value.isString())
        return value.toString();
    if (value.isDouble()) {
        return NumberText::isInteger(value) ? QString::number(value.toInteger())
                                            : NumberText::realText(value.toDouble());
    }
    if (value.isBool())
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    return std::nullopt;
}

std::optional<qint64> JsonKeyUtil::intFormat(const QJsonValue &value)
{
    if (value.isString())
        return NumberText::parseInteger(value.toString());
    if (value.isDouble()) {
        if (NumberText::isInteger(value))
            return value.toInteger();
        return NumberText::truncate(value.toDouble());
    }
    if (value.isBool())
        return value.toBool() ? 1 : 0;
    return std::nullopt;
}
