#include "BookTestSupport.h"

#include "business/home/main/base/model/BookError.h"
#include "business/home/main/base/model/TextDecoder.h"

#include <gtest/gtest.h>

#include <QStringDecoder>
#include <QTemporaryDir>

#include <cerrno>
#include <functional>
#include <iconv.h>
#include <optional>
#include <string>

namespace {

// The byte values of [from, to) a sweep tries: every one, or under the sanitizers those at the
// ends of the ranges UTF-8 and GBK tell apart (and of GBK's areas). Which range a byte falls in
// decides the decoder's path, and so any read past the end of a buffer; the value within it only
// which character comes out, which the sweep over every value checks in the other builds.
QList<int> byteSweep(int from, int to)
{
    static const QList<int> edges = {0x00, 0x01, 0x3F, 0x40, 0x41, 0x7E, 0x7F, 0x80, 0x81, 0x8F, 0x90,
                                     0x9F, 0xA0, 0xA1, 0xA9, 0xAA, 0xAF, 0xB0, 0xBF, 0xC0, 0xC1, 0xC2,
                                     0xDF, 0xE0, 0xE1, 0xEC, 0xED, 0xEE, 0xEF, 0xF0, 0xF1, 0xF3, 0xF4,
                                     0xF5, 0xF7, 0xF8, 0xFE, 0xFF};
    QList<int> values;
    for (int value = from; value < to; ++value) {
        if (!test_support::kSanitized || edges.contains(value))
            values.append(value);
    }
    return values;
}

QByteArray bytesOf(std::initializer_list<int> values)
{
    QByteArray bytes;
    for (const int value : values)
        bytes.append(char(value));
    return bytes;
}

TEST(TextDecoderTest, Utf8IsStrictAndKeepsTheByteOrderMark)
{
    EXPECT_EQ(TextDecoder::utf8("abc \xE4\xB8\xAD"), u"abc 中"_qs);
    EXPECT_EQ(TextDecoder::utf8("\xEF\xBB\xBF" "a"), u"\uFEFFa"_qs);
    EXPECT_EQ(TextDecoder::utf8("\xF0\x9F\x98\x80"), u"😀"_qs);
    const struct {
        const char *name;
        QByteArray bytes;
    } invalid[] = {
        {"a byte that never starts a sequence", "ok\xFF"},
        {"a lone continuation byte", "\x80"},
        {"an overlong form", "\xC0\x80"},
        {"an encoded surrogate", "\xED\xA0\x80"},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80"},
        {"a sequence cut off by the end", "ab\xE4\xBD"},
    };
    for (const auto &c : invalid) {
        try {
            TextDecoder::utf8(c.bytes);
            ADD_FAILURE() << c.name;
        } catch (const BookError &error) {
            EXPECT_EQ(error.kind(), BookError::Kind::decoding) << c.name;
        }
    }
}

// A copy cut or damaged near its end must be named there, not at the start of the piece that
// holds the fault, which for a small book is its first byte.
TEST(TextDecoderTest, AnInvalidUtf8TextNamesTheFirstByteOfItsFirstBadCharacter)
{
    const qsizetype big = 5 * 1024 * 1024 + 3;
    const struct {
        const char *name;
        QByteArray bytes;
        qint64 badByte;
    } cases[] = {
        {"a byte that never starts a sequence", "ok\xFF", 2},
        {"a lone continuation byte first", "\x80" "abc", 0},
        {"an overlong form after text", "\xE4\xB8\xAD\xC0\x80", 3},
        {"a character cut by the end", "\xE4\xB8\xAD\xE6\x96\x87\xE4\xB8", 6},
        {"a four-byte character cut by the end", "ab\xF0\x9F\x98", 2},
        {"a character cut by the end of a large text", QByteArray(big, 'a') + "\xE4\xB8", big},
        {"a bad byte past the first piece of a file", QByteArray(big, 'a') + "\xFF" + QByteArray(10, 'b'), big},
    };
    QTemporaryDir dir;
    const QString path = dir.filePath("book.txt");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        book_test::writeFile(path, c.bytes);
        for (const auto &decode : {std::function<void()>([&] { TextDecoder::utf8(c.bytes); }),
                                   std::function<void()>([&] { TextDecoder::readUtf8File(path); })}) {
            try {
                decode();
                ADD_FAILURE() << "decoded";
            } catch (const BookError &error) {
                EXPECT_EQ(error.badByte(), c.badByte) << error.message().toStdString();
                EXPECT_EQ(error.message(), QStringLiteral("the text is not valid UTF-8 (from byte %1)").arg(c.badByte));
            }
        }
    }
}

// What Qt's strict decoder makes of `bytes` (the mark kept): the text, or nothing on an error.
std::optional<QString> qtUtf8(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringConverter::Utf8,
                           QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

std::optional<QString> ourUtf8(const QByteArray &bytes)
{
    try {
        return TextDecoder::utf8(bytes);
    } catch (const BookError &) {
        return std::nullopt;
    }
}

TEST(TextDecoderTest, Utf8GivesWhatQtsStrictDecoderGivesForEverySequence)
{
    const auto same = [](const QByteArray &bytes) {
        const auto expected = qtUtf8(bytes);
        const auto got = ourUtf8(bytes);
        if (expected == got)
            return true;
        ADD_FAILURE() << "bytes " << bytes.toHex(' ').toStdString();
        return false;
    };
    for (const int a : byteSweep(0, 256)) {
        for (const int b : byteSweep(0, 256)) {
            if (!same(bytesOf({a, b})))
                return;
        }
    }
    const int thirds[] = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xFF};
    const int fourths[] = {0x41, 0x80, 0xBF, 0xC0};
    for (const int a : byteSweep(0xC0, 256)) {
        for (const int b : byteSweep(0, 256)) {
            for (const int c : thirds) {
                if (!same(bytesOf({a, b, c})))
                    return;
                for (const int d : fourths) {
                    if (!same(bytesOf({a, b, c, d})))
                        return;
                }
            }
        }
    }
    // Every three-byte character, and every four-byte one by its first three bytes.
    for (const int a : byteSweep(0xE0, 0xF5)) {
        for (const int b : byteSweep(0x80, 0xC0)) {
            for (const int c : byteSweep(0x80, 0xC0)) {
                const QByteArray bytes = bytesOf({a, b, c});
                if (!same(a < 0xF0 ? bytes : bytes + char(0x80 + (b ^ c) % 64)))
                    return;
            }
        }
    }
    // A character at every place of the eight-byte ASCII steps, and a fault there.
    for (int at = 0; at < 20; ++at) {
        QByteArray bytes(24, 'a');
        bytes.replace(at, 3, "\xE4\xB8\xAD");
        if (!same(bytes) || !same(bytes.left(at + 2)))
            return;
        bytes[at] = char(0xFF);
        if (!same(bytes))
            return;
    }
}

TEST(TextDecoderTest, FilesAreDecodedInPiecesWithoutLosingCharactersAtTheSeams)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("book.txt");
    // The four-megabyte seam falls inside a three-byte and then a four-byte character.
    QByteArray bytes = "\xEF\xBB\xBF" + QByteArray(4 * 1024 * 1024 - 4, 'a');
    bytes += "\xE4\xB8\xAD";
    bytes += QByteArray(4 * 1024 * 1024 - 4, 'b');
    bytes += "\xF0\x9F\x98\x80" "end";
    book_test::writeFile(path, bytes);
    const QString text = TextDecoder::readUtf8File(path);
    EXPECT_EQ(text.front(), QChar(0xFEFF));
    // Qt's own decoding drops the mark.
    EXPECT_EQ(text.mid(1), QString::fromUtf8(bytes));

    bytes[6 * 1024 * 1024] = '\xFF';
    book_test::writeFile(path, bytes);
    EXPECT_THROW(TextDecoder::readUtf8File(path), BookError);
    book_test::writeFile(path, QByteArray());
    EXPECT_TRUE(TextDecoder::readUtf8File(path).isEmpty());
    EXPECT_THROW(TextDecoder::readUtf8File(dir.filePath("missing.txt")), BookError);
}

TEST(TextDecoderTest, GbkIsStrict)
{
    const QByteArray gbk = "\xB5\xDA\xD2\xBB\xBB\xD8 ok";
    EXPECT_EQ(TextDecoder::gbk(gbk), u"第一回 ok"_qs);
    EXPECT_EQ(TextDecoder::gbkToUtf8(gbk), QStringLiteral(u"第一回 ok").toUtf8());
    // Single bytes that grow most: 0x80 is "€", three UTF-8 bytes each.
    for (const QByteArray &grows : {QByteArray("\x80"), QByteArray(1000, '\x80'), QByteArray("a\x80\x80")}) {
        EXPECT_EQ(TextDecoder::gbkToUtf8(grows), TextDecoder::gbk(grows).toUtf8()) << grows.size();
        EXPECT_EQ(TextDecoder::gbk(grows).count(QChar(0x20AC)), grows.count('\x80'));
    }
    for (const QByteArray &bad : {QByteArray("\xB5\xDA\xFF\xFF"), QByteArray("ab\xB5")}) {
        EXPECT_THROW(TextDecoder::gbk(bad), BookError);
        EXPECT_THROW(TextDecoder::gbkToUtf8(bad), BookError);
    }
}

// What the system's iconv makes of `bytes`: the text, or nothing when it rejects them.
std::optional<QString> iconvGbk(const QByteArray &bytes)
{
    const iconv_t cd = iconv_open("UTF-16LE", "GBK");
    if (cd == iconv_t(-1))
        return std::nullopt;
    QString text(bytes.size() + 4, Qt::Uninitialized);
    char *in = const_cast<char *>(bytes.data());
    size_t inLeft = size_t(bytes.size());
    char *out = reinterpret_cast<char *>(text.data());
    size_t outLeft = size_t(text.size()) * 2;
    const size_t result = iconv(cd, &in, &inLeft, &out, &outLeft);
    iconv_close(cd);
    if (result == size_t(-1) || inLeft != 0)
        return std::nullopt;
    text.truncate((out - reinterpret_cast<char *>(text.data())) / 2);
    return text;
}

std::optional<QString> tableGbk(const QByteArray &bytes)
{
    try {
        return TextDecoder::gbk(bytes);
    } catch (const BookError &) {
        return std::nullopt;
    }
}

TEST(TextDecoderTest, GbkGivesWhatIconvGivesForEveryCode)
{
    ASSERT_TRUE(TextDecoder::gbkByTable());
    ASSERT_TRUE(iconvGbk("a"));
    int valid = 0;
    // Every single byte, alone and before an ASCII letter.
    for (const int b : byteSweep(0, 256)) {
        for (const QByteArray &bytes : {QByteArray(1, char(b)), QByteArray(1, char(b)) + "a"})
            ASSERT_EQ(tableGbk(bytes), iconvGbk(bytes)) << "byte " << b;
    }
    // Every byte pair, alone and inside a text, valid or not.
    for (const int lead : byteSweep(0x80, 256)) {
        for (const int trail : byteSweep(0, 256)) {
            const QByteArray pair = bytesOf({lead, trail});
            const auto expected = iconvGbk(pair);
            ASSERT_EQ(tableGbk(pair), expected) << "pair " << lead << " " << trail;
            valid += expected ? 1 : 0;
            const QByteArray inText = "\xB5\xDA" + pair + "z";
            ASSERT_EQ(tableGbk(inText), iconvGbk(inText)) << "pair " << lead << " " << trail;
        }
    }
    // GBK has more than 21 000 two-byte characters.
    if (!test_support::kSanitized) {
        EXPECT_GT(valid, 21000);
    }
    // A rejected text names the byte where the fault begins, as iconv saw it.
    try {
        TextDecoder::gbk("ab\xB5\xDA\xFF\xFF");
        ADD_FAILURE();
    } catch (const BookError &error) {
        EXPECT_NE(error.message().indexOf("byte 4"), -1) << error.message().toStdString();
    }
}

TEST(TextDecoderTest, TheUtf8CopyIsWrittenWholeOrNotAtAll)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("copy.txt");
    const QByteArray gbk = QByteArray("\xB5\xDA\xD2\xBB\xBB\xD8\n").repeated(700'000);
    TextDecoder::writeGbkAsUtf8(gbk, path);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QStringLiteral(u"第一回\n").repeated(700'000).toUtf8());
    file.close();
    EXPECT_THROW(TextDecoder::writeGbkAsUtf8(gbk + "\xFF\xFF", path), BookError);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.size(), qint64(QStringLiteral(u"第一回\n").toUtf8().size()) * 700'000);
}

TEST(TextDecoderTest, DecodingTriesUtf8ThenGbk)
{
    const struct {
        QByteArray bytes;
        TextDecoder::Encoding encoding;
        QString text;
    } cases[] = {
        {"\xE7\xAC\xAC\xE4\xB8\x80", TextDecoder::Encoding::utf8, u"第一"_qs},
        {"\xEF\xBB\xBF\xE7\xAC\xAC", TextDecoder::Encoding::utf8, u"\uFEFF第"_qs},
        {"\xB5\xDA\xD2\xBB", TextDecoder::Encoding::gbk, u"第一"_qs},
    };
    for (const auto &c : cases) {
        const auto decoded = TextDecoder::decode(c.bytes);
        EXPECT_EQ(decoded.encoding, c.encoding);
        EXPECT_EQ(decoded.text, c.text);
    }
    EXPECT_THROW(TextDecoder::decode("\xFF\xFF\xFF"), BookError);
}

// Files far larger than a piece, decoded while read: each must give what decoding its bytes in
// memory gives, and what was reported as decoded must never change except by a restart.
TEST(TextDecoderTest, FilesAreDecodedWhileReadAsTheirBytesAreInMemory)
{
    constexpr qsizetype kPiece = 4 * 1024 * 1024;
    const QByteArray gbkChapter = "\xB5\xDA\xD2\xBB\xBB\xD8\n"; // 第一回
    const QByteArray utf8Chapter = QStringLiteral(u"第一回\n").toUtf8();
    const struct {
        const char *name;
        QByteArray bytes;
        std::optional<TextDecoder::Encoding> encoding; // none: neither encoding
        int restarts;
    } cases[] = {
        {"utf-8 across seams", "\xEF\xBB\xBF" + utf8Chapter.repeated(3 * kPiece / 10), TextDecoder::Encoding::utf8, 0},
        // Not UTF-8 from the first piece on: nothing was reported before the restart.
        {"gbk from the start", gbkChapter.repeated(2 * kPiece / 7), TextDecoder::Encoding::gbk, 0},
        // A lead byte is the last byte of the first piece.
        {"gbk pair on the seam", QByteArray(kPiece - 1, 'a') + gbkChapter, TextDecoder::Encoding::gbk, 1},
        // Valid UTF-8 for two whole pieces, then a GBK character: decoded anew as GBK.
        {"gbk after utf-8 pieces", QByteArray(2 * kPiece + 5, 'x') + gbkChapter, TextDecoder::Encoding::gbk, 1},
        // Voided again when GBK fails too, before the text is freed.
        {"neither", QByteArray(kPiece + 3, 'y') + "\xFF\xFF", std::nullopt, 2},
        {"empty", QByteArray(), TextDecoder::Encoding::utf8, 0},
    };
    QTemporaryDir dir;
    const QString path = dir.filePath("book.txt");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        book_test::writeFile(path, c.bytes);
        QString seen;
        int restarts = 0;
        bool changedBehind = false;
        const auto grown = [&](QStringView decoded) {
            if (decoded.size() < seen.size()) {
                ++restarts;
                seen.clear();
            }
            changedBehind |= decoded.first(seen.size()) != QStringView(seen);
            seen = decoded.toString();
        };
        QString utf8Error;
        if (!c.encoding) {
            EXPECT_THROW(TextDecoder::decodeFile(path, grown, &utf8Error), BookError);
            EXPECT_EQ(restarts, c.restarts);
            continue;
        }
        const TextDecoder::Decoded decoded = TextDecoder::decodeFile(path, grown, &utf8Error);
        const TextDecoder::Decoded expected = TextDecoder::decode(c.bytes);
        EXPECT_EQ(decoded.encoding, *c.encoding);
        EXPECT_EQ(decoded.encoding, expected.encoding);
        EXPECT_TRUE(decoded.text == expected.text);
        EXPECT_EQ(restarts, c.restarts);
        EXPECT_FALSE(changedBehind);
        EXPECT_TRUE(seen == decoded.text);
        EXPECT_EQ(utf8Error.isEmpty(), decoded.encoding == TextDecoder::Encoding::utf8);
    }
    EXPECT_THROW(TextDecoder::decodeFile(dir.filePath("missing.txt")), BookError);
}

// How a decoding ends: the encoding's name and the text, or "refused" and why.
template <typename Decode>
std::pair<std::string, std::string> outcomeOf(const Decode &decode)
{
    try {
        const TextDecoder::Decoded decoded = decode();
        return {TextDecoder::encodingName(decoded.encoding).toStdString(), decoded.text.toStdString()};
    } catch (const BookError &error) {
        return {"refused", error.message().toStdString()};
    }
}

// Pieces of every small size put each seam inside every kind of character: a file decodes as its
// bytes in memory whatever the piece.
TEST(TextDecoderTest, FilesReadInSmallPiecesDecodeAsTheirBytesInMemory)
{
    const struct {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        {"utf-8 of every length", "\xEF\xBB\xBF" "a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80z\xE4\xB8\xAD"},
        {"gbk pairs and single bytes", "\xB5\xDA\xD2\xBB\xBB\xD8 a\x80\xB5\xDA"},
        {"utf-8 then gbk", "abcdefghij\xE4\xB8\xAD\xB5\xDA\xD2\xBB"},
        {"a lead byte cut off by the end", "\xB5\xDA\xB5"},
        {"neither", "ab\xFF"},
        {"empty", ""},
    };
    QTemporaryDir dir;
    const QString path = dir.filePath("book.txt");
    for (const auto &c : cases) {
        book_test::writeFile(path, c.bytes);
        const auto expected = outcomeOf([&] { return TextDecoder::decode(c.bytes); });
        const auto expectedUtf8 = outcomeOf([&] {
            return TextDecoder::Decoded{TextDecoder::utf8(c.bytes), TextDecoder::Encoding::utf8};
        });
        for (qsizetype piece = 1; piece <= 9; ++piece) {
            SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(piece));
            const auto decoded = outcomeOf([&] { return TextDecoder::decodeFile(path, {}, nullptr, piece); });
            EXPECT_EQ(decoded.first, expected.first) << decoded.second;
            if (decoded.first != "refused" && expected.first != "refused") {
                EXPECT_EQ(decoded.second, expected.second);
            }
            const auto read = outcomeOf([&] {
                return TextDecoder::Decoded{TextDecoder::readUtf8File(path, piece), TextDecoder::Encoding::utf8};
            });
            EXPECT_EQ(read.first, expectedUtf8.first) << read.second;
            // A refusal too: it names the same byte whatever the pieces.
            EXPECT_EQ(read.second, expectedUtf8.second);
        }
    }
}

} // namespace
