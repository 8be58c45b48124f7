#pragma once

#include <QJsonValue>
#include <QString>

#include <optional>

// Converters of JSON values to text or integer, for the fields of JSON models.
// An absent (undefined) value counts as null. Neither fails.
class JsonKeyUtil {
public:
    // Null gives nothing; a text is returned unchanged; an integer gives its decimal text; a
    // real its shortest decimal text (whole values with ".0"); true gives "1" and false "0";
    // a list or map gives nothing.
    static std::optional<QString> stringFormat(const QJsonValue &value);
    // Null gives nothing; a text of an optional sign and decimal digits within the range of
    // qint64 gives its value, any other text nothing; an integer is returned unchanged; a real
    // is truncated toward zero (NaN, infinities and values out of range give nothing); true
    // gives 1 and false 0; a list or map gives nothing.
    static std::optional<qint64> intFormat(const QJsonValue &value);
};
