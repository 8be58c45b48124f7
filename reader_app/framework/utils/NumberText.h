#pragma once

#include <QJsonValue>
#include <QString>
#include <QStringView>

#include <optional>

// The number rules shared by `MapUtil` and `JsonKeyUtil`: what counts as an integer in decoded
// JSON, the text of a real number, strict parsing of number texts and the safe truncation of a
// real to an integer. None of them fails or has undefined behaviour on any input.
class NumberText {
public:
    // Whether a JSON number holds an integer. Decoded JSON keeps an integral value that fits in
    // 64 bits as an integer (also when written "1.0"); any other number is a real.
    static bool isInteger(const QJsonValue &value);
    // The shortest decimal text that reads back to the same double; whole values end in ".0"
    // (1.0 gives "1.0", -0.0 "-0.0", 1e20 "1e+20"; infinities and NaN give "inf", "-inf", "nan").
    static QString realText(double value);
    // An optional sign and decimal digits only (ASCII), within the range of qint64.
    static std::optional<qint64> parseInteger(QStringView text);
    // An optional sign, decimal digits with an optional fraction and exponent, at least one
    // digit before the exponent ("1", "-1.5", ".5", "5.", "1e3"); no white space, no NaN or
    // infinity, and a value beyond the range of double gives nothing (one that is too small
    // becomes 0 or a subnormal, as the C library rounds it).
    static std::optional<double> parseReal(QStringView text);
    // Toward zero; nothing for NaN, infinities and values outside the range of qint64.
    static std::optional<qint64> truncate(double value);
};
