#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <functional>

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

    // What a file is read in at most: a smaller file is read whole. Tests and fuzzing give
    // smaller pieces to reach the seams between them with small files.
    static constexpr qsizetype kPieceBytes = 4 * 1024 * 1024;

    static QString utf8(QByteArrayView bytes);
    // Reads and decodes in pieces, so the bytes of a large book are never held beside its text.
    // Throws a `BookError` of kind io when the file cannot be read.
    static QString readUtf8File(const QString &path, qsizetype pieceBytes = kPieceBytes);
    static QString gbk(QByteArrayView bytes);
    // Whether `gbk` decodes by the table (iconv answered one unit for every code), not iconv.
    static bool gbkByTable();
    static QByteArray gbkToUtf8(QByteArrayView bytes);
    // Writes the UTF-8 form of GBK bytes to `path` atomically (the old file stays whole when
    // anything fails), converting straight from the GBK bytes.
    static void writeGbkAsUtf8(QByteArrayView bytes, const QString &path);
    // UTF-8 when the bytes are valid UTF-8, else GBK when they are valid GBK, else an error.
    static Decoded decode(QByteArrayView bytes);
    // The same for the file at `path`, read in pieces into the whole text, so a large book's
    // bytes are never held beside it. `grown(decoded)` is called on the calling thread after
    // each piece with the units decoded so far, which stay as they are, until a call with fewer
    // units says the text is decoded anew (as GBK) and the units before are void. When the file
    // is not UTF-8, `utf8Error` (if given) gets why. Throws a `BookError`.
    static Decoded decodeFile(const QString &path,
                              const std::function<void(QStringView decoded)> &grown = {},
                              QString *utf8Error = nullptr, qsizetype pieceBytes = kPieceBytes);
    static QString encodingName(Encoding encoding);
};
