// Book text from any bytes, through every decoder the app reads books with: in memory, and from a
// file read in pieces of 1 to 16 bytes, so that small inputs reach the seams between pieces.
// UTF-8 decodes as Qt's strict decoder does (the byte-order mark kept), GBK as the system's iconv
// does (a refusal naming the byte iconv stopped at); a file decodes as its bytes in memory, and
// what it reports while read never changes behind the decoder except by a restart as GBK.
//
// The first byte chooses the piece size and how the rest is used: as it is, or as text made valid
// in one encoding (with or without a byte-order mark) that then has one byte made invalid at a
// place the next two bytes choose, so that faults land everywhere in long valid texts.

#include "business/home/main/base/model/BookError.h"
#include "business/home/main/base/model/TextDecoder.h"

#include "FuzzSupport.h"

#include <QFile>
#include <QStringDecoder>

#include <cstddef>
#include <cstdint>
#include <iconv.h>
#include <optional>

namespace {

using Encoding = TextDecoder::Encoding;

struct Reference {
    std::optional<QString> text;
    qsizetype failedAt = -1; // where iconv stopped, for GBK
};

Reference qtUtf8(QByteArrayView bytes)
{
    QStringDecoder decoder(QStringConverter::Utf8,
                           QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    QString text = decoder(bytes);
    if (decoder.hasError())
        return {};
    return {std::move(text)};
}

// Opened once: opening a converter costs more than converting a small input.
iconv_t converter(const char *to, const char *from)
{
    const iconv_t cd = iconv_open(to, from);
    fuzz_support::require(cd != iconv_t(-1), "iconv has GBK");
    return cd;
}

// What iconv converts, and where it stopped.
std::pair<QByteArray, qsizetype> convert(iconv_t cd, QByteArrayView bytes, qsizetype growth, bool &failed)
{
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    QByteArray out(bytes.size() * growth + 8, Qt::Uninitialized);
    char *in = const_cast<char *>(bytes.data());
    size_t inLeft = size_t(bytes.size());
    char *written = out.data();
    size_t outLeft = size_t(out.size());
    failed = iconv(cd, &in, &inLeft, &written, &outLeft) == size_t(-1) || inLeft != 0;
    out.truncate(written - out.constData());
    return {out, in - bytes.data()};
}

Reference iconvGbk(QByteArrayView bytes)
{
    static const iconv_t cd = converter("UTF-16LE", "GBK");
    bool failed = false;
    const auto [out, stoppedAt] = convert(cd, bytes, 2, failed);
    if (failed)
        return {std::nullopt, stoppedAt};
    return {QString::fromUtf16(reinterpret_cast<const char16_t *>(out.constData()), out.size() / 2)};
}

// The text in GBK, what GBK lacks left out.
QByteArray toGbk(const QString &text)
{
    static const iconv_t cd = converter("GBK//IGNORE", "UTF-8");
    bool failed = false;
    return convert(cd, text.toUtf8(), 2, failed).first;
}

template <typename Decode>
std::optional<QString> decoded(Decode decode, QString *message = nullptr)
{
    try {
        return decode();
    } catch (const BookError &error) {
        fuzz_support::require(error.kind() == BookError::Kind::decoding, "a fault in the text is a decoding error");
        if (message)
            *message = error.message();
        return std::nullopt;
    }
}

// The bytes to decode, made from the input as its first byte says.
QByteArray subject(std::uint8_t mode, QByteArrayView rest)
{
    if (mode < 8 || rest.size() < 2)
        return rest.toByteArray();
    const qsizetype place = qsizetype(std::uint8_t(rest[0]) | std::uint8_t(rest[1]) << 8);
    const QString text = QString::fromUtf8(rest.sliced(2));
    QByteArray bytes = mode & 2 ? toGbk(text) : text.toUtf8();
    if (mode & 1)
        bytes.prepend("\xEF\xBB\xBF");
    // 0xFF starts nothing in either encoding; 0x80 is a stray continuation in UTF-8 but a
    // character (the euro sign) in GBK; 0xC3, 0xE4 and 0xF0 lead sequences the next byte may cut.
    static const char faults[] = {'\xFF', '\x80', '\xC3', '\xE4', '\xF0', '\xB5', '\0', '\xFE'};
    const char fault = faults[(place >> 12) & 7];
    const qsizetype at = (place & 0xFFF) % (bytes.size() + 1);
    if (mode & 4 && at < bytes.size())
        bytes[at] = fault;
    else
        bytes.insert(at, fault);
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz_support::ensureApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    const qsizetype pieceBytes = 1 + (data[0] & 15);
    const QByteArray bytes = subject(data[0] >> 4, QByteArrayView(reinterpret_cast<const char *>(data) + 1, qsizetype(size) - 1));
    const Reference utf8 = qtUtf8(bytes);
    const Reference gbk = iconvGbk(bytes);

    QString message;
    const std::optional<QString> ourGbk = decoded([&] { return TextDecoder::gbk(bytes); }, &message);
    fuzz_support::require(ourGbk == gbk.text, "GBK gives what iconv gives");
    if (!gbk.text)
        fuzz_support::require(message.endsWith(QStringLiteral("from byte %1)").arg(gbk.failedAt)),
                              "a GBK fault is named at the byte where iconv stopped");
    const std::optional<QByteArray> gbkUtf8 = [&]() -> std::optional<QByteArray> {
        try {
            return TextDecoder::gbkToUtf8(bytes);
        } catch (const BookError &) {
            return std::nullopt;
        }
    }();
    fuzz_support::require(gbkUtf8.has_value() == gbk.text.has_value()
                              && (!gbkUtf8 || QString::fromUtf8(*gbkUtf8) == *gbk.text),
                          "GBK to UTF-8 gives the decoded text");

    QString utf8Message;
    const std::optional<QString> ourUtf8 = decoded([&] { return TextDecoder::utf8(bytes); }, &utf8Message);
    fuzz_support::require(ourUtf8 == utf8.text, "UTF-8 gives what Qt's strict decoder gives");
    if (!utf8.text) {
        // The byte named starts the first character that is not UTF-8: what comes before it is
        // valid, and no character starting there ends within four bytes.
        const qsizetype from = utf8Message.lastIndexOf(QStringLiteral("from byte "));
        bool read = false;
        const qsizetype at = utf8Message.mid(from + 10).chopped(1).toLongLong(&read);
        fuzz_support::require(from >= 0 && read && at >= 0 && at < bytes.size(), "a UTF-8 fault names its byte");
        fuzz_support::require(qtUtf8(bytes.first(at)).text.has_value(), "the text before the byte named is valid");
        for (qsizetype length = 1; length <= 4 && at + length <= bytes.size(); ++length)
            fuzz_support::require(!qtUtf8(bytes.first(at + length)).text, "no character starts at the byte named");
    }

    // In memory: UTF-8 first, then GBK.
    const std::optional<Encoding> expected = utf8.text ? std::optional(Encoding::utf8)
        : gbk.text                                     ? std::optional(Encoding::gbk)
                                                       : std::nullopt;
    const QString &expectedText = utf8.text ? *utf8.text : gbk.text ? *gbk.text : QString();
    const auto inMemory = [&]() -> std::optional<TextDecoder::Decoded> {
        try {
            return TextDecoder::decode(bytes);
        } catch (const BookError &) {
            return std::nullopt;
        }
    }();
    fuzz_support::require(inMemory.has_value() == expected.has_value()
                              && (!inMemory || (inMemory->encoding == *expected && inMemory->text == expectedText)),
                          "bytes in memory decode as UTF-8, else as GBK, else not at all");

    // From a file, in pieces.
    const QString path = fuzz_support::scratchFolder().filePath(QStringLiteral("book.txt"));
    {
        QFile file(path);
        fuzz_support::require(file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size(),
                              "the file is written");
    }
    // What was reported, checked where a seam could have touched it (the whole is checked against
    // the text at the end), so that pieces of a byte cost no more than the text.
    QString seen;
    bool voided = false;
    const auto grown = [&](QStringView units) {
        if (units.size() < seen.size()) {
            voided = true;
            seen.clear();
        }
        const qsizetype from = qMax<qsizetype>(0, seen.size() - 8);
        fuzz_support::require(units.sliced(from, seen.size() - from) == QStringView(seen).sliced(from),
                              "what was reported decoded stays until a restart");
        seen += units.sliced(seen.size());
    };
    QString utf8Error;
    const auto fromFile = [&]() -> std::optional<TextDecoder::Decoded> {
        try {
            return TextDecoder::decodeFile(path, grown, &utf8Error, pieceBytes);
        } catch (const BookError &error) {
            fuzz_support::require(error.kind() == BookError::Kind::decoding, "a fault in a file is a decoding error");
            return std::nullopt;
        }
    }();
    fuzz_support::require(fromFile.has_value() == expected.has_value()
                              && (!fromFile || (fromFile->encoding == *expected && fromFile->text == expectedText)),
                          "a file read in pieces decodes as its bytes in memory");
    fuzz_support::require(fromFile ? seen == fromFile->text : seen.isEmpty(),
                          "the last report is the text, or nothing after a failure");
    fuzz_support::require(utf8Error.isEmpty() == utf8.text.has_value(), "why a file is not UTF-8 is told");
    fuzz_support::require(!voided || !utf8.text, "only a text that is not UTF-8 is decoded anew");

    QString utf8FileMessage;
    const std::optional<QString> utf8File =
        decoded([&] { return TextDecoder::readUtf8File(path, pieceBytes); }, &utf8FileMessage);
    fuzz_support::require(utf8File == utf8.text, "a UTF-8 file read in pieces decodes as its bytes in memory");
    fuzz_support::require(utf8FileMessage == utf8Message, "a file read in pieces names the fault's byte as in memory");
    return 0;
}
