#include "business/home/main/base/model/TextDecoder.h"

#include "business/home/main/base/model/BookError.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>

#include <cerrno>
#include <iconv.h>

namespace {

constexpr qsizetype kPieceBytes = 4 * 1024 * 1024;
// Bytes in memory are checked in smaller pieces: GBK fails on its first one.
constexpr qsizetype kCheckedPieceBytes = 1024 * 1024;

// For UTF-8 the offset is that of the piece holding the fault.
[[noreturn]] void invalid(const char *encoding, qsizetype offset)
{
    throw BookError(BookError::Kind::decoding,
                    QStringLiteral("the text is not valid %1 (from byte %2)")
                        .arg(QLatin1String(encoding))
                        .arg(offset));
}

// Decodes one piece that ends on a character boundary; answers the end of the written units.
QChar *decodeUtf8Piece(QChar *out, QByteArrayView piece, qsizetype pieceOffset)
{
    // Stateless: a sequence cut at the end of the piece is an error, not held over.
    QStringDecoder decoder(QStringConverter::Utf8,
                           QStringConverter::Flag::Stateless
                               | QStringConverter::Flag::ConvertInitialBom);
    QChar *end = decoder.appendToBuffer(out, piece);
    if (decoder.hasError())
        invalid("UTF-8", pieceOffset);
    return end;
}

// The length of `bytes` cut back to the start of the last character when that character may
// continue past the end.
qsizetype characterBoundary(QByteArrayView bytes)
{
    qsizetype end = bytes.size();
    for (int back = 0; back < 4 && end > 0; ++back) {
        const uchar c = uchar(bytes[end - 1]);
        if ((c & 0xC0) != 0x80) {
            if (c >= 0xC0)
                --end; // a lead byte: its sequence goes to the next piece
            return end;
        }
        --end;
    }
    return bytes.size();
}

class Iconv {
public:
    Iconv(const char *to, const char *from) : _cd(iconv_open(to, from))
    {
        if (_cd == iconv_t(-1))
            throw BookError(BookError::Kind::decoding,
                            QStringLiteral("no converter from %1 to %2")
                                .arg(QLatin1String(from), QLatin1String(to)));
    }
    ~Iconv() { iconv_close(_cd); }
    Iconv(const Iconv &) = delete;
    Iconv &operator=(const Iconv &) = delete;

    // Converts as much as fits; answers false when the output is full. Throws on invalid input.
    bool convert(const char *&in, size_t &inLeft, char *&out, size_t &outLeft, const char *base)
    {
        char *input = const_cast<char *>(in);
        const size_t result = iconv(_cd, &input, &inLeft, &out, &outLeft);
        in = input;
        if (result != size_t(-1))
            return true;
        if (errno == E2BIG)
            return false;
        // EILSEQ: an invalid sequence; EINVAL: one cut off by the end of the text.
        invalid("GBK", in - base);
    }

private:
    iconv_t _cd;
};

} // namespace

QString TextDecoder::utf8(QByteArrayView bytes)
{
    QString text(bytes.size(), Qt::Uninitialized);
    QChar *out = text.data();
    // In pieces, so that bytes of another encoding fail at their first piece instead of after
    // the whole text was decoded with replacements.
    qsizetype offset = 0;
    while (offset < bytes.size()) {
        QByteArrayView piece =
            bytes.sliced(offset, qMin(kCheckedPieceBytes, bytes.size() - offset));
        if (offset + piece.size() < bytes.size())
            piece = piece.first(characterBoundary(piece));
        if (piece.isEmpty()) // no character boundary in a whole piece: not UTF-8
            invalid("UTF-8", offset);
        out = decodeUtf8Piece(out, piece, offset);
        offset += piece.size();
    }
    text.truncate(out - text.constData());
    text.squeeze();
    return text;
}

QString TextDecoder::readUtf8File(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw BookError(BookError::Kind::io,
                        QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
    const qint64 size = file.size();
    // Never more units than bytes; pages of the unused tail are never touched.
    QString text(size, Qt::Uninitialized);
    QChar *out = text.data();
    QByteArray piece;
    qsizetype carried = 0;
    qint64 offset = 0;
    while (true) {
        piece.resize(carried + kPieceBytes);
        const qint64 read = file.read(piece.data() + carried, kPieceBytes);
        if (read < 0)
            throw BookError(BookError::Kind::io,
                            QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
        const qsizetype available = carried + read;
        const bool last = read == 0 || file.atEnd();
        const qsizetype usable =
            last ? available : characterBoundary(QByteArrayView(piece.constData(), available));
        if (out - text.constData() + usable > text.size())
            throw BookError(BookError::Kind::io, QStringLiteral("%1 changed while read").arg(path));
        out = decodeUtf8Piece(out, QByteArrayView(piece.constData(), usable), offset);
        offset += usable;
        carried = available - usable;
        if (carried > 0)
            memmove(piece.data(), piece.constData() + usable, carried);
        if (last)
            break;
    }
    text.truncate(out - text.constData());
    text.squeeze();
    return text;
}

QString TextDecoder::gbk(QByteArrayView bytes)
{
    // A GBK character takes one or two bytes and gives one UTF-16 unit.
    QString text(bytes.size(), Qt::Uninitialized);
    Iconv converter("UTF-16LE", "GBK");
    const char *in = bytes.data();
    size_t inLeft = size_t(bytes.size());
    char *out = reinterpret_cast<char *>(text.data());
    size_t outLeft = size_t(bytes.size()) * 2;
    if (!converter.convert(in, inLeft, out, outLeft, bytes.data()) || inLeft != 0)
        invalid("GBK", in - bytes.data());
    text.truncate((out - reinterpret_cast<const char *>(text.constData())) / 2);
    text.squeeze();
    return text;
}

QByteArray TextDecoder::gbkToUtf8(QByteArrayView bytes)
{
    // Two GBK bytes give at most three UTF-8 bytes.
    QByteArray result(bytes.size() + bytes.size() / 2 + 1, Qt::Uninitialized);
    Iconv converter("UTF-8", "GBK");
    const char *in = bytes.data();
    size_t inLeft = size_t(bytes.size());
    char *out = result.data();
    size_t outLeft = size_t(result.size());
    if (!converter.convert(in, inLeft, out, outLeft, bytes.data()) || inLeft != 0)
        invalid("GBK", in - bytes.data());
    result.truncate(out - result.constData());
    return result;
}

void TextDecoder::writeGbkAsUtf8(QByteArrayView bytes, const QString &path)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw BookError(BookError::Kind::io,
                        QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
    Iconv converter("UTF-8", "GBK");
    QByteArray buffer(kPieceBytes, Qt::Uninitialized);
    const char *in = bytes.data();
    size_t inLeft = size_t(bytes.size());
    while (true) {
        char *out = buffer.data();
        size_t outLeft = size_t(buffer.size());
        const bool done = converter.convert(in, inLeft, out, outLeft, bytes.data());
        const qint64 length = out - buffer.constData();
        if (file.write(buffer.constData(), length) != length)
            throw BookError(BookError::Kind::io,
                            QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
        if (done)
            break;
    }
    if (!file.commit())
        throw BookError(BookError::Kind::io,
                        QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
}

TextDecoder::Decoded TextDecoder::decode(QByteArrayView bytes)
{
    try {
        return {utf8(bytes), Encoding::utf8};
    } catch (const BookError &) {
    }
    try {
        return {gbk(bytes), Encoding::gbk};
    } catch (const BookError &) {
        throw BookError(BookError::Kind::decoding,
                        QStringLiteral("the text is neither UTF-8 nor GBK"));
    }
}

QString TextDecoder::encodingName(Encoding encoding)
{
    return encoding == Encoding::utf8 ? QStringLiteral("UTF-8") : QStringLiteral("GBK");
}
