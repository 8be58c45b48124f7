#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// Strict decoding of book text: a byte sequence that is not valid in the encoding is an error
// (a `BookError` of kind decoding naming the byte offset), never a replacement character. A
// UTF-8 byte-order mark is kept as U+FEFF, so offsets match the stored file, and trimming
// removes it. GBK goes through a table made from glibc iconv's own answers at first use.
class TextDecoder {
public:
    enum class Encoding { utf8, gbk };

    struct Decoded {
        QString text;
        Encoding encoding = Encoding::utf8;
    };

    static QString utf8(QByteArrayView bytes);
    // Reads and decodes in pieces, so the bytes of a large book are never held beside its text.
    // Throws a `BookError` of kind io when the file cannot be read.
    static QString readUtf8File(const QString &path);
    static QString gbk(QByteArrayView bytes);
    // Whether `gbk` decodes by the table (iconv answered one unit for every code), not iconv.
    static bool gbkByTable();
    static QByteArray gbkToUtf8(QByteArrayView bytes);
    // Writes the UTF-8 form of GBK bytes to `path` atomically (the old file stays whole when
    // anything fails), converting straight from the GBK bytes.
    static void writeGbkAsUtf8(QByteArrayView bytes, const QString &path);
    // UTF-8 when the bytes are valid UTF-8, else GBK when they are valid GBK, else an error.
    static Decoded decode(QByteArrayView bytes);
    static QString encodingName(Encoding encoding);
};
