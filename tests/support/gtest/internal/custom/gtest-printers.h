#pragma once

// GoogleTest's place for printers of a project's own: gtest/gtest-printers.h includes this file,
// which the tests' include folder (tests/support) offers ahead of the empty one GoogleTest
// installs, so every test file sees these printers the same way. Without them a failure shows
// Qt's text, bytes, variants, JSON values and geometry as their memory ("2-byte object <61-00>",
// "16-byte object <...>"), a map's values without their keys, and a string literal compared with
// Qt's text as its address. GoogleTest prints a std::optional of them with these, "(nullopt)"
// when empty. The application's own values are printed where a test sees its headers
// (AppValuePrinters.h).

#include <QByteArray>
#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <QStringDecoder>
#include <QStringList>
#include <QStringView>
#include <QVariant>

#include <algorithm>
#include <optional>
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

// Bytes that are UTF-8 text as that text, in quotes; other bytes after "bytes", in quotes, with
// those outside printable ASCII as \xNN. A long array is cut, at a character's start, and its
// size follows.
inline void PrintTo(const QByteArray &bytes, std::ostream *os)
{
    constexpr qsizetype kShown = 4096;
    qsizetype cut = std::min(bytes.size(), kShown);
    // Back to the start of the character the cut falls in (a UTF-8 character has up to three
    // bytes after its first).
    for (int back = 0; back < 3 && cut > 0 && cut < bytes.size()
         && (static_cast<unsigned char>(bytes.at(cut)) & 0xC0) == 0x80;
         ++back)
        --cut;
    const QByteArray shown = bytes.left(cut);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8(shown);
    if (!utf8.hasError()) {
        PrintTo(text, os);
    } else {
        static const char hex[] = "0123456789abcdef";
        *os << "bytes \"";
        for (const char c : shown) {
            const auto byte = static_cast<unsigned char>(c);
            if (byte == '"' || byte == '\\')
                *os << '\\' << c;
            else if (byte >= 0x20 && byte < 0x7F)
                *os << c;
            else
                *os << "\\x" << hex[byte >> 4] << hex[byte & 0xF];
        }
        *os << '"';
    }
    if (cut < bytes.size())
        *os << "... (" << bytes.size() << " bytes)";
}

// As Qt's debug output writes them: "QRect(100,100 800x600)", "QPointF(2.5,3)".
template <typename Geometry>
void printQtGeometry(const Geometry &value, std::ostream *os)
{
    QString text;
    QDebug(&text).nospace() << value;
    *os << text.toStdString();
}

inline void PrintTo(const QRect &value, std::ostream *os) { printQtGeometry(value, os); }
inline void PrintTo(const QRectF &value, std::ostream *os) { printQtGeometry(value, os); }
inline void PrintTo(const QSize &value, std::ostream *os) { printQtGeometry(value, os); }
inline void PrintTo(const QSizeF &value, std::ostream *os) { printQtGeometry(value, os); }
inline void PrintTo(const QPoint &value, std::ostream *os) { printQtGeometry(value, os); }
inline void PrintTo(const QPointF &value, std::ostream *os) { printQtGeometry(value, os); }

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

inline void PrintTo(const QLatin1StringView &text, std::ostream *os)
{
    PrintTo(QString(text), os);
}

inline void PrintTo(const QStringView &text, std::ostream *os)
{
    PrintTo(text.toString(), os);
}

// A map's entries as "{ key: value, ... }", the first 32 of them, as GoogleTest prints a
// container; without this it prints the values alone.
template <typename Map>
void printQtMap(const Map &map, std::ostream *os)
{
    constexpr qsizetype kShown = 32;
    *os << '{';
    qsizetype count = 0;
    for (auto entry = map.cbegin(); entry != map.cend(); ++entry, ++count) {
        *os << (count ? ", " : " ");
        if (count == kShown) {
            *os << "... (" << map.size() << " entries)";
            break;
        }
        testing::internal::UniversalPrint(entry.key(), os);
        *os << ": ";
        testing::internal::UniversalPrint(entry.value(), os);
    }
    *os << (map.isEmpty() ? "}" : " }");
}

template <typename Key, typename Value>
void PrintTo(const QMap<Key, Value> &map, std::ostream *os)
{
    printQtMap(map, os);
}

template <typename Key, typename Value>
void PrintTo(const QHash<Key, Value> &map, std::ostream *os)
{
    printQtMap(map, os);
}

// Its type and its value: text, bytes, lists and maps as above, numbers and truth values as
// their text, anything else as Qt's debug output writes it ("QVariant(QSize, QSize(3, 4))").
inline void PrintTo(const QVariant &value, std::ostream *os)
{
    if (!value.isValid()) {
        *os << "QVariant(invalid)";
        return;
    }
    const auto typed = [&](const auto &print) {
        *os << "QVariant(" << value.typeName() << ", ";
        print();
        *os << ')';
    };
    switch (value.typeId()) {
    case QMetaType::QString:
        return typed([&] { PrintTo(value.toString(), os); });
    case QMetaType::QByteArray:
        return typed([&] { PrintTo(value.toByteArray(), os); });
    case QMetaType::QStringList:
        return typed([&] { PrintTo(value.toStringList(), os); });
    case QMetaType::QVariantList:
        return typed([&] { testing::internal::UniversalPrint(value.toList(), os); });
    case QMetaType::QVariantMap:
        return typed([&] { PrintTo(value.toMap(), os); });
    case QMetaType::QVariantHash:
        return typed([&] { PrintTo(value.toHash(), os); });
    case QMetaType::QJsonValue:
        return typed([&] { PrintTo(value.toJsonValue(), os); });
    case QMetaType::QJsonObject:
        return typed([&] { PrintTo(value.toJsonObject(), os); });
    case QMetaType::QJsonArray:
        return typed([&] { PrintTo(value.toJsonArray(), os); });
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return typed([&] { *os << value.toString().toStdString(); });
    default: {
        QString text;
        QDebug(&text).nospace() << value;
        *os << text.toStdString();
    }
    }
}

// A string literal compared with Qt's text, bytes or values prints as the text it holds (UTF-8, or
// UTF-16 for u""), where GoogleTest would print its address.
#define QUORVEL_FORMAT_LITERAL_AS_TEXT(CharType, Other, decode)                                    \
    template <>                                                                                    \
    class FormatForComparison<CharType *, Other> {                                                 \
    public:                                                                                        \
        static std::string Format(CharType *value)                                                 \
        {                                                                                          \
            return value ? testing::PrintToString(decode(value)) : std::string("NULL");            \
        }                                                                                          \
    }
#define QUORVEL_FORMAT_LITERALS_AS_TEXT(Other)                                                     \
    QUORVEL_FORMAT_LITERAL_AS_TEXT(char, Other, QString::fromUtf8);                                \
    QUORVEL_FORMAT_LITERAL_AS_TEXT(const char, Other, QString::fromUtf8);                          \
    QUORVEL_FORMAT_LITERAL_AS_TEXT(char16_t, Other, QString::fromUtf16);                           \
    QUORVEL_FORMAT_LITERAL_AS_TEXT(const char16_t, Other, QString::fromUtf16)
namespace testing::internal {
QUORVEL_FORMAT_LITERALS_AS_TEXT(QString);
QUORVEL_FORMAT_LITERALS_AS_TEXT(QByteArray);
QUORVEL_FORMAT_LITERALS_AS_TEXT(QLatin1StringView);
QUORVEL_FORMAT_LITERALS_AS_TEXT(QStringView);
QUORVEL_FORMAT_LITERALS_AS_TEXT(QVariant);
QUORVEL_FORMAT_LITERALS_AS_TEXT(QJsonValue);
QUORVEL_FORMAT_LITERALS_AS_TEXT(QJsonValueRef);
QUORVEL_FORMAT_LITERALS_AS_TEXT(QJsonValueConstRef);
QUORVEL_FORMAT_LITERALS_AS_TEXT(std::optional<QString>);
} // namespace testing::internal
#undef QUORVEL_FORMAT_LITERALS_AS_TEXT
#undef QUORVEL_FORMAT_LITERAL_AS_TEXT

// The application's own values, in the binaries that see its headers.
#if __has_include("framework/core/Preferences.h")
#include "AppValuePrinters.h"
#endif
