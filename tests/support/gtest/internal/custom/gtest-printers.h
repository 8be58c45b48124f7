#pragma once

// GoogleTest's place for printers of a project's own: gtest/gtest-printers.h includes this file,
// which the tests' include folder (tests/support) offers ahead of the empty one GoogleTest
// installs, so every test file sees these printers the same way. Without them a failure shows
// Qt's text and JSON values as their bytes ("2-byte object <61-00>", "16-byte object <...>").

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <ostream>

// Quoted, with the quote, the backslash, control characters and a surrogate without its pair
// escaped; other characters as they are, in UTF-8.
inline void PrintTo(const QString &text, std::ostream *os)
{
    QString shown;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            shown += c;
            shown += text.at(++i);
        } else if (c == u'"' || c == u'\\') {
            shown += u'\\';
            shown += c;
        } else if (c == u'\n') {
            shown += QStringLiteral("\\n");
        } else if (c == u'\t') {
            shown += QStringLiteral("\\t");
        } else if (c.unicode() < 0x20 || c.isSurrogate()) {
            shown += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        } else {
            shown += c;
        }
    }
    *os << '"' << shown.toStdString() << '"';
}

inline void PrintTo(const QStringList &list, std::ostream *os)
{
    *os << '{';
    for (qsizetype i = 0; i < list.size(); ++i) {
        *os << (i ? ", " : " ");
        PrintTo(list.at(i), os);
    }
    *os << (list.isEmpty() ? "}" : " }");
}

// As compact JSON text.
inline void PrintTo(const QJsonArray &array, std::ostream *os)
{
    *os << QJsonDocument(array).toJson(QJsonDocument::Compact).toStdString();
}

inline void PrintTo(const QJsonObject &object, std::ostream *os)
{
    *os << QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
}

inline void PrintTo(const QJsonValue &value, std::ostream *os)
{
    if (value.isUndefined()) {
        *os << "undefined";
        return;
    }
    // A document holds only an array or an object: the value goes in one and out again.
    const std::string inArray = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact).toStdString();
    *os << inArray.substr(1, inArray.size() - 2);
}

inline void PrintTo(const QJsonValueConstRef &value, std::ostream *os)
{
    PrintTo(QJsonValue(value), os);
}

inline void PrintTo(const QJsonValueRef &value, std::ostream *os)
{
    PrintTo(QJsonValue(value), os);
}
