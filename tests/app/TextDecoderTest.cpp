#include "BookTestSupport.h"

#include "business/home/main/base/model/BookError.h"
#include "business/home/main/base/model/TextDecoder.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace {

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
    for (const QByteArray &bad : {QByteArray("\xB5\xDA\xFF\xFF"), QByteArray("ab\xB5")}) {
        EXPECT_THROW(TextDecoder::gbk(bad), BookError);
        EXPECT_THROW(TextDecoder::gbkToUtf8(bad), BookError);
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

} // namespace
