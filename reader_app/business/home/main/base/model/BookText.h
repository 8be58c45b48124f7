#pragma once

#include <QString>
#include <QStringView>

// Text rules shared by the book parsers.
class BookText {
public:
    // The white space that trimming removes: U+0009 to U+000D, U+0020, U+0085, U+00A0, U+1680,
    // U+2000 to U+200A, U+2028, U+2029, U+202F, U+205F, U+3000 and U+FEFF.
    static bool isSpace(char16_t unit);
    static QStringView trimmed(QStringView text);
    // The last component of a path, extension included.
    static QString fileName(const QString &path);
};
