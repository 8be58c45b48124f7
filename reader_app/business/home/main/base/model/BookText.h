#pragma once

#include <QString>
#include <QStringView>

// Text rules shared by the book parsers.
class BookText {
public:
    // The white space that trimming removes: U+0009 to U+000D, U+0020, U+0085, U+00A0, U+1680,
    // U+2000 to U+200A, U+2028, U+2029, U+202F, U+205F, U+3000 and U+FEFF.
    static bool isSpace(char16_t unit)
    {
        // Inline: the tree build asks at both ends of every line of a book.
        if (unit <= 0x20)
            return unit == 0x20 || (unit >= 0x09 && unit <= 0x0D);
        if (unit < 0x85)
            return false;
        return unit == 0x85 || unit == 0xA0 || unit == 0x1680 || (unit >= 0x2000 && unit <= 0x200A)
            || unit == 0x2028 || unit == 0x2029 || unit == 0x202F || unit == 0x205F
            || unit == 0x3000 || unit == 0xFEFF;
    }
    static QStringView trimmed(QStringView text);
    // The last component of a path, extension included.
    static QString fileName(const QString &path);
};
