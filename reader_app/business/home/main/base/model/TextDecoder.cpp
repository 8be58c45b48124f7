#include "business/home/main/base/model/TextDecoder.h"

#include "business/home/main/base/model/BookError.h"
#include "framework/utils/LargeText.h"

#include <QFile>
#include <QSaveFile>

#include <array>
#include <cerrno>
#include <cstring>
#include <exception>
#include <iconv.h>
#include <functional>
#include <memory>
#include <utility>

namespace {

// A text this large has its pages faulted in by another thread, this far ahead of the decoder.
constexpr qsizetype kPrefaultFromBytes = 32 * 1024 * 1024;
constexpr qsizetype kPrefaultAheadBytes = 4 * TextDecoder::kPieceBytes;
// Bytes in memory are checked in smaller pieces: GBK fails on its first one.
constexpr qsizetype kCheckedPieceBytes = 1024 * 1024;

// `offset`: the first byte of the first character that is not valid.
[[noreturn]] void invalid(const char *encoding, qsizetype offset)
{
    throw BookError::decoding(QLatin1String(encoding), offset);
}

bool continuation(uchar c)
{
    return (c & 0xC0) == 0x80;
}

// Decodes one piece that ends on a character boundary; answers the end of the written units.
// Strict as the standard wants (no overlong forms, surrogates or code points past U+10FFFF),
// written out by hand: on the generated Chinese book of bench/compare.sh (mostly three-byte
// characters) it took 1/1.5 to 1/1.1 of QStringDecoder's time in seven runs (book_bench's
// "utf8DecodeMs" and "qtUtf8DecodeMs"). A byte-order mark stays as U+FEFF.
QChar *decodeUtf8Piece(QChar *start, QByteArrayView piece, qsizetype pieceOffset)
{
    auto *out = reinterpret_cast<char16_t *>(start);
    const auto *in = reinterpret_cast<const uchar *>(piece.data());
    const uchar *const base = in;
    const uchar *const end = in + piece.size();
    while (in < end) {
        if (end - in >= 8) {
            quint64 word;
            std::memcpy(&word, in, 8);
            if ((word & 0x8080808080808080ULL) == 0) {
                for (int k = 0; k < 8; ++k)
                    out[k] = in[k];
                in += 8;
                out += 8;
                continue;
            }
        }
        const uchar b = in[0];
        if (b < 0x80) {
            *out++ = b;
            ++in;
        } else if (b < 0xC2) {
            invalid("UTF-8", pieceOffset + (in - base));
        } else if (b < 0xE0) {
            if (end - in < 2 || !continuation(in[1]))
                invalid("UTF-8", pieceOffset + (in - base));
            *out++ = char16_t((b & 0x1F) << 6 | (in[1] & 0x3F));
            in += 2;
        } else if (b < 0xF0) {
            if (end - in < 3 || !continuation(in[1]) || !continuation(in[2])
                || (b == 0xE0 && in[1] < 0xA0) || (b == 0xED && in[1] > 0x9F))
                invalid("UTF-8", pieceOffset + (in - base));
            *out++ = char16_t((b & 0x0F) << 12 | (in[1] & 0x3F) << 6 | (in[2] & 0x3F));
            in += 3;
        } else if (b < 0xF5) {
            if (end - in < 4 || !continuation(in[1]) || !continuation(in[2])
                || !continuation(in[3]) || (b == 0xF0 && in[1] < 0x90)
                || (b == 0xF4 && in[1] > 0x8F))
                invalid("UTF-8", pieceOffset + (in - base));
            const char32_t code = char32_t(b & 0x07) << 18 | char32_t(in[1] & 0x3F) << 12
                | char32_t(in[2] & 0x3F) << 6 | char32_t(in[3] & 0x3F);
            *out++ = char16_t(0xD7C0 + (code >> 10));
            *out++ = char16_t(0xDC00 | (code & 0x3FF));
            in += 4;
        } else {
            invalid("UTF-8", pieceOffset + (in - base));
        }
    }
    return reinterpret_cast<QChar *>(out);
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


// GBK as the system's own iconv decodes it, asked once per code at first use: one UTF-16 unit
// for each valid single byte and each valid byte pair. Decoding through the table gives iconv's
// output several times faster than iconv itself (which goes through UCS-4).
class GbkTable {
public:
    static const GbkTable &instance()
    {
        static const std::unique_ptr<GbkTable> table = make();
        return *table;
    }

    // 0 for a byte that is neither a character nor the lead of one; a lead byte is marked kLead.
    std::array<char16_t, 256> single{};
    // By (lead << 8 | trail); 0 for a pair iconv rejects.
    std::array<char16_t, 65536> pair{};
    // A code that iconv decodes to other than one unit (none in glibc's GBK): the table is not
    // used and the text goes through iconv.
    bool usable = true;

    static constexpr char16_t kLead = 0xFFFF;

private:
    // The units iconv gives for `bytes`, or -1 when it rejects them, -2 when it wants more.
    static int ask(iconv_t cd, const char *bytes, size_t length, char16_t *out)
    {
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        char *in = const_cast<char *>(bytes);
        char16_t units[4];
        char *written = reinterpret_cast<char *>(units);
        size_t inLeft = length;
        size_t outLeft = sizeof units;
        if (iconv(cd, &in, &inLeft, &written, &outLeft) == size_t(-1))
            return errno == EINVAL ? -2 : -1;
        const int count = int((sizeof units - outLeft) / 2);
        if (count == 1)
            *out = units[0];
        return count;
    }

    static std::unique_ptr<GbkTable> make()
    {
        auto table = std::make_unique<GbkTable>();
        const iconv_t cd = iconv_open("UTF-16LE", "GBK");
        if (cd == iconv_t(-1)) {
            table->usable = false;
            return table;
        }
        for (int b = 0; b < 256; ++b) {
            const char byte = char(b);
            char16_t unit = 0;
            const int got = ask(cd, &byte, 1, &unit);
            if (got == 1 && unit != kLead)
                table->single[b] = unit;
            else if (got == -2)
                table->single[b] = kLead;
            else if (got != -1)
                table->usable = false;
        }
        for (int lead = 0; lead < 256; ++lead) {
            if (table->single[lead] != kLead)
                continue;
            for (int trail = 0; trail < 256; ++trail) {
                const char bytes[2] = {char(lead), char(trail)};
                char16_t unit = 0;
                const int got = ask(cd, bytes, 2, &unit);
                if (got == 1 && unit != 0)
                    table->pair[size_t(lead << 8 | trail)] = unit;
                else if (got != -1)
                    table->usable = false; // anything but one unit or a rejection
            }
        }
        iconv_close(cd);
        return table;
    }
};

// Answers the end of the written units and of the bytes used; throws at the first byte that
// starts no character. Unless `last`, a lead byte at the very end waits for the next piece.
std::pair<char16_t *, const uchar *> decodeGbk(const GbkTable &table, const uchar *in,
                                               const uchar *end, char16_t *out, qsizetype offset,
                                               bool last)
{
    const uchar *const base = in;
    while (in < end) {
        const uchar b = *in;
        if (b < 0x80) {
            *out++ = b;
            ++in;
            continue;
        }
        const char16_t unit = table.single[b];
        if (unit != GbkTable::kLead) {
            if (unit == 0)
                invalid("GBK", offset + (in - base));
            *out++ = unit;
            ++in;
            continue;
        }
        if (end - in < 2) {
            if (!last)
                break;
            invalid("GBK", offset + (in - base));
        }
        const char16_t paired = table.pair[size_t(b) << 8 | in[1]];
        if (paired == 0)
            invalid("GBK", offset + (in - base));
        *out++ = paired;
        in += 2;
    }
    return {out, in};
}

// Decodes as much of `piece` (starting at byte `offset` of the text) as ends on a character
// boundary, or all of it when it is the `last`; answers the end of the written units and the
// bytes used.
using PieceDecoder =
    std::function<std::pair<QChar *, qsizetype>(QChar *out, QByteArrayView piece, qsizetype offset, bool last)>;

std::pair<QChar *, qsizetype> utf8Piece(QChar *out, QByteArrayView piece, qsizetype offset, bool last)
{
    const qsizetype usable = last ? piece.size() : characterBoundary(piece);
    return {decodeUtf8Piece(out, piece.first(usable), offset), usable};
}

std::pair<QChar *, qsizetype> gbkPiece(QChar *out, QByteArrayView piece, qsizetype offset, bool last)
{
    const auto *in = reinterpret_cast<const uchar *>(piece.data());
    const auto [written, used] = decodeGbk(GbkTable::instance(), in, in + piece.size(),
                                           reinterpret_cast<char16_t *>(out), offset, last);
    return {reinterpret_cast<QChar *>(written), used - in};
}

// Reads `file` from its start in pieces of at most `pieceBytes` into `text` (as many units as the
// file has bytes, which no supported encoding exceeds); answers the units written. `grown` hears
// of each piece.
qsizetype decodePieces(QFile &file, QString &text, const PieceDecoder &decodePiece,
                       const std::function<void(QStringView)> &grown, qsizetype pieceBytes)
{
    // No larger than the file: a small book's piece costs what the book does.
    pieceBytes = qBound<qsizetype>(1, text.size(), qMax<qsizetype>(1, pieceBytes));
    if (!file.seek(0))
        throw BookError::io(BookError::IoFailure::Access::read, file.fileName(), file.errorString());
    QChar *const begin = text.data();
    QChar *out = begin;
    QChar *prepared = begin;
    const qsizetype capacityBytes = text.size() * qsizetype(sizeof(QChar));
    std::optional<LargeText::Prefaulter> ahead;
    if (capacityBytes >= kPrefaultFromBytes && LargeText::prefaulting())
        ahead.emplace(begin, capacityBytes);
    QByteArray piece;
    qsizetype carried = 0;
    qsizetype offset = 0;
    while (true) {
        piece.resize(carried + pieceBytes);
        const qint64 read = file.read(piece.data() + carried, pieceBytes);
        if (read < 0)
            throw BookError::io(BookError::IoFailure::Access::read, file.fileName(), file.errorString());
        const qsizetype available = carried + read;
        // Units never outnumber the bytes they come from, unless the file grew meanwhile.
        if (out - begin + available > text.size())
            throw BookError(BookError::Kind::io, QStringLiteral("%1 changed while read").arg(file.fileName()),
                            BookError::IoFailure{BookError::IoFailure::Access::read, file.fileName(),
                                                 QStringLiteral("文件在读取时被改动")});
        const bool last = read == 0 || file.atEnd();
        if (ahead)
            ahead->want((out + available - begin) * qsizetype(sizeof(QChar)) + kPrefaultAheadBytes);
        // The units this piece may take, faulted in at once (at most a piece's worth beyond the
        // end of the text); little is left to fault once the other thread is ahead.
        if (out + available > prepared) {
            LargeText::prefault(prepared, (out + available - prepared) * qsizetype(sizeof(QChar)));
            prepared = out + available;
        }
        const auto [end, used] =
            decodePiece(out, QByteArrayView(piece.constData(), available), offset, last);
        out = end;
        offset += used;
        carried = available - used;
        if (carried > 0)
            memmove(piece.data(), piece.constData() + used, carried);
        if (grown)
            grown(QStringView(begin, out - begin));
        if (last)
            break;
    }
    if (ahead) {
        // The pages faulted in past the text's end go back.
        ahead.reset();
        LargeText::discard(out, capacityBytes - (out - begin) * qsizetype(sizeof(QChar)));
    }
    return out - begin;
}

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

QString TextDecoder::readUtf8File(const QString &path, qsizetype pieceBytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        throw BookError::io(BookError::IoFailure::Access::read, path, file.errorString());
    // Not squeezed: the pages past the text hold nothing (never touched, or given back), and
    // squeezing would copy it all.
    QString text = LargeText::allocate(file.size());
    text.truncate(decodePieces(file, text, utf8Piece, {}, pieceBytes));
    return text;
}

QString TextDecoder::gbk(QByteArrayView bytes)
{
    // A GBK character takes one or two bytes and gives one UTF-16 unit.
    QString text(bytes.size(), Qt::Uninitialized);
    const GbkTable &table = GbkTable::instance();
    if (table.usable) {
        const auto *in = reinterpret_cast<const uchar *>(bytes.data());
        auto *begin = reinterpret_cast<char16_t *>(text.data());
        const char16_t *end = decodeGbk(table, in, in + bytes.size(), begin, 0, true).first;
        text.truncate(end - begin);
        text.squeeze();
        return text;
    }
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

bool TextDecoder::gbkByTable()
{
    return GbkTable::instance().usable;
}

QByteArray TextDecoder::gbkToUtf8(QByteArrayView bytes)
{
    // One GBK byte can give three UTF-8 bytes (0x80 is the euro sign).
    QByteArray result(bytes.size() * 3 + 1, Qt::Uninitialized);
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
        throw BookError::io(BookError::IoFailure::Access::write, path, file.errorString());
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
            throw BookError::io(BookError::IoFailure::Access::write, path, file.errorString());
        if (done)
            break;
    }
    // A full disk shows only at the flush; commit() alone would put a cut copy in place.
    if (!file.flush() || !file.commit())
        throw BookError::io(BookError::IoFailure::Access::write, path, file.errorString());
}

TextDecoder::Decoded TextDecoder::decode(QByteArrayView bytes)
{
    qint64 utf8Byte = 0;
    try {
        return {utf8(bytes), Encoding::utf8};
    } catch (const BookError &error) {
        utf8Byte = error.badByte().value_or(0);
    }
    try {
        return {gbk(bytes), Encoding::gbk};
    } catch (const BookError &error) {
        throw BookError::notText(utf8Byte, error.badByte().value_or(0));
    }
}

TextDecoder::Decoded TextDecoder::decodeFile(const QString &path,
                                             const std::function<void(QStringView)> &grown,
                                             QString *utf8Error, qsizetype pieceBytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        throw BookError::io(BookError::IoFailure::Access::read, path, file.errorString());
    QString text = LargeText::allocate(file.size());
    // Whoever reads the reported units behind the decoder lets go of them before a failure
    // frees the text: they are voided first, while the text is still there.
    struct VoidOnFailure {
        const std::function<void(QStringView)> &grown;
        const int exceptions = std::uncaught_exceptions();
        ~VoidOnFailure()
        {
            if (grown && std::uncaught_exceptions() > exceptions)
                grown(QStringView());
        }
    } voidOnFailure{grown};
    qint64 utf8Byte = 0;
    try {
        text.truncate(decodePieces(file, text, utf8Piece, grown, pieceBytes));
        return {std::move(text), Encoding::utf8};
    } catch (const BookError &error) {
        if (error.kind() != BookError::Kind::decoding)
            throw;
        utf8Byte = error.badByte().value_or(0);
        if (utf8Error)
            *utf8Error = error.message();
    }
    if (grown)
        grown(QStringView());
    try {
        if (GbkTable::instance().usable) {
            text.truncate(decodePieces(file, text, gbkPiece, grown, pieceBytes));
        } else {
            if (!file.seek(0))
                throw BookError::io(BookError::IoFailure::Access::read, path, file.errorString());
            text = gbk(file.readAll());
            if (grown)
                grown(text);
        }
    } catch (const BookError &error) {
        if (error.kind() != BookError::Kind::decoding)
            throw;
        // Both tries are told: where the text stops being either.
        throw BookError::notText(utf8Byte, error.badByte().value_or(0));
    }
    return {std::move(text), Encoding::gbk};
}

QString TextDecoder::encodingName(Encoding encoding)
{
    return encoding == Encoding::utf8 ? QStringLiteral("UTF-8") : QStringLiteral("GBK");
}
