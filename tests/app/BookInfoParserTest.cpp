/*
 * Tests chapter division and the description of a book from its file. Plain text and EPUB text are
 * divided from tables of cases, each checked by chapter names and by chapters that cover the whole
 * text in sequence. Custom expressions are checked against the limit on matches, failing rules,
 * runaway backtracking and invalid syntax. Describing a file checks its size text, decoding as
 * UTF-8 or else GBK, and null results for empty or unsupported files. A GBK fixture is divided
 * when a fixtures directory is configured.
 */
#include "BookTestSupport.h"

#include "business/home/main/base/model/BookError.h"
#include "business/home/main/base/model/BookInfoParser.h"
#include "business/home/main/base/model/TextDecoder.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace {

using book_test::await;

// Four zero-width spaces, which the EPUB cases place around a title.
const QString kMarker = QString(4, QChar(0x200B));

// The chapters cover the text from 0 to its last unit, consecutively, numbered in order.
void expectCovers(const BookInfoModel::ChapterList &chapters, qsizetype length)
{
    // ASSERT here leaves only this helper, so the calling test goes on after a failure.
    ASSERT_FALSE(chapters.isEmpty());
    qint64 next = 0;
    for (qsizetype k = 0; k < chapters.size(); ++k) {
        const ChapterInfoModel &c = *chapters[k];
        EXPECT_EQ(c.index, k);
        EXPECT_EQ(c.locationStart, next);
        EXPECT_EQ(c.contentLength, *c.locationEnd - *c.locationStart + 1);
        // Division leaves paragraph counts unset; they are filled in later.
        EXPECT_FALSE(c.paragraphLength.has_value());
        next = *c.locationEnd + 1;
    }
    // The last chapter ends on the text's last unit, length - 1.
    EXPECT_EQ(chapters.last()->locationEnd, length - 1);
}

QStringList names(const BookInfoModel::ChapterList &chapters)
{
    QStringList result;
    for (const auto &c : chapters)
        result.append(*c->name);
    return result;
}

// Returns the message of a division failure after checking its kind and code -1. It returns "no
// failure" when nothing is thrown, so the caller's comparison with the expected message fails.
// Exceptions other than BookError pass through.
QString divisionFailure(const std::function<void()> &run)
{
    try {
        run();
    } catch (const BookError &error) {
        EXPECT_EQ(error.kind(), BookError::Kind::division);
        EXPECT_EQ(error.errorMap().value("code"), -1);
        return error.errorMap().value("message").toString();
    }
    return QStringLiteral("no failure");
}

// The lengths and the tab count pin the exact text of the built-in patterns, so any edit to them
// shows here.
TEST(BookInfoParserTest, BuiltInRulesAreStoredExactly)
{
    EXPECT_EQ(BookInfoParser::textChapterPattern().size(), 75);
    EXPECT_EQ(BookInfoParser::shortTextChapterPattern().size(), 61);
    EXPECT_EQ(BookInfoParser::epubMarkerPattern().size(), 59);
    EXPECT_EQ(BookInfoParser::textChapterPattern().count(QChar(u'\t')), 2);
}

TEST(BookInfoParserTest, PlainTextDivisionTable)
{
    // Ten characters repeated four times make 40 units, more than the 30-unit title limit. The
    // expected title is the heading followed by the first 30 of them.
    const QString forty = QStringLiteral(u"一二三四五六七八九十").repeated(4);
    const struct {
        const char *name;
        QString text;
        QStringList expected;
    } cases[] = {
        {"a heading at offset 0 opens no foreword", u"第一章 开端\n内容"_qs, {u"第一章 开端"_qs}},
        {"text before the first heading is the foreword",
         u"序言\n第一章 开端\n内容\n第二章 发展\n内容"_qs,
         {u"前言"_qs, u"第一章 开端"_qs, u"第二章 发展"_qs}},
        {"headings without a title fall back to the short rule", u"前文\n第3章开始\n内容\n第4章\n"_qs,
         {u"前言"_qs, u"第3章"_qs, u"第4章"_qs}},
        {"no heading at all is one chapter", u"just text\nmore"_qs, {u"正文"_qs}},
        {"a title ends after 30 units", u"第一章 "_qs + forty, {u"第一章 "_qs + forty.left(30)}},
        {"a title ends at CR", u"第一章 开端\r\n内容"_qs, {u"第一章 开端"_qs}},
        {"tabs and indents", u"\t第二回\t风月\n  Chapter 第12节 x"_qs, {u"第二回\t风月"_qs}},
        {"a title right after a byte-order mark is found", u"\uFEFF第一章 开端\n内容"_qs,
         {u"第一章 开端"_qs}},
        {"a byte-order mark before a foreword", u"\uFEFF序\n第一章 开端\n内容"_qs,
         {u"前言"_qs, u"第一章 开端"_qs}},
        {"a heading indented by U+3000 is no heading", u"\u3000第一章 开端\n"_qs, {u"正文"_qs}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // nullopt selects the built-in rules.
        const auto chapters = BookInfoParser::generateChapterInfo(c.text, std::nullopt);
        EXPECT_EQ(names(chapters), c.expected);
        expectCovers(chapters, c.text.size());
    }
}

TEST(BookInfoParserTest, EpubTextDivisionTable)
{
    // Two line feeds come before the first title, and the title keeps its markers in the chapter
    // name.
    const QString titled = u"\n\n"_qs + kMarker + u"Title"_qs + kMarker + u"\nbody"_qs;
    // 61 units lie between the markers, one more than the 60 the case allows.
    const QString longTitle = u"x"_qs + kMarker + QString(61, u'L') + kMarker + u"\nbody"_qs;
    const struct {
        const char *name;
        QString text;
        QStringList expected;
    } cases[] = {
        {"a titled first file opens with two line feeds", titled,
         {u"正文"_qs, kMarker + u"Title"_qs + kMarker}},
        {"without markers the plain-text rules apply", u"a\n第一章 开端\n"_qs,
         {u"正文"_qs, u"第一章 开端"_qs}},
        {"nothing found is one chapter 前言", u"plain"_qs, {u"前言"_qs}},
        {"a title over 60 units is not found", longTitle, {u"前言"_qs}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto chapters = BookInfoParser::generateEpubChapterInfo(c.text, std::nullopt);
        EXPECT_EQ(names(chapters), c.expected);
        expectCovers(chapters, c.text.size());
    }
    // Empty text is checked directly, since expectCovers requires a chapter list and the single
    // chapter here ends at -1 with length 0.
    const auto empty = BookInfoParser::generateEpubChapterInfo(QString(), std::nullopt);
    ASSERT_EQ(empty.size(), 1);
    EXPECT_EQ(empty[0]->name, u"前言"_qs);
    EXPECT_EQ(empty[0]->locationEnd, -1);
    EXPECT_EQ(empty[0]->contentLength, 0);
}

// 10000 matching lines are accepted as 10000 chapters. One line more fails with the "too many"
// message.
TEST(BookInfoParserTest, CustomExpressionsAreBounded)
{
    const QString tenThousand = u"卷\n"_qs.repeated(10000);
    const auto accepted = BookInfoParser::generateChapterInfo(tenThousand, u"^卷"_qs);
    EXPECT_EQ(accepted.size(), 10000);
    expectCovers(accepted, tenThousand.size());

    const QString tooMany = u"卷\n"_qs.repeated(10001);
    EXPECT_EQ(divisionFailure([&] { BookInfoParser::generateChapterInfo(tooMany, u"^卷"_qs); }),
              u"章节划分过多，划分失败"_qs);
    // A rule that matches everywhere stops counting at the limit.
    const QString big(2'000'000, u'x');
    // Two million units that all match must stop at the limit with the same failure.
    EXPECT_EQ(divisionFailure([&] { BookInfoParser::generateChapterInfo(big, u"x"_qs); }),
              u"章节划分过多，划分失败"_qs);
    // A custom expression that finds nothing fails, in plain and EPUB text alike, while the
    // built-in rules give one chapter.
    EXPECT_EQ(divisionFailure([&] { BookInfoParser::generateChapterInfo(u"abc"_qs, u"^卷"_qs); }),
              u"章节划分失败"_qs);
    EXPECT_EQ(divisionFailure([&] {
                  BookInfoParser::generateEpubChapterInfo(u"abc"_qs, u"^卷"_qs);
              }),
              u"章节划分失败"_qs);
    // Catastrophic backtracking is cut off instead of hanging.
    const QString runaway = QString(40, u'a') + u"!"_qs;
    // 40 'a's followed by '!' make the nested quantifier backtrack exponentially before the anchor
    // fails. The division must end in a failure instead.
    EXPECT_EQ(divisionFailure([&] { BookInfoParser::generateChapterInfo(runaway, u"^(a+)+$"_qs); }),
              u"章节划分失败"_qs);

    // Matches that are all empty find no title.
    EXPECT_EQ(names(BookInfoParser::generateChapterInfo(u"bcd"_qs, u"x*"_qs)), QStringList{u"正文"_qs});
    // With only empty matches, plain text yields its single chapter 正文, and EPUB text yields 前言.
    EXPECT_EQ(names(BookInfoParser::generateEpubChapterInfo(u"bcd"_qs, u"x*"_qs)),
              QStringList{u"前言"_qs});
    // An empty custom expression means the built-in rules.
    EXPECT_EQ(names(BookInfoParser::generateChapterInfo(u"第一章 a"_qs, QString())),
              QStringList{u"第一章 a"_qs});

    try {
        // An unbalanced parenthesis fails as an expression error with an empty error map, before
        // any division.
        BookInfoParser::generateChapterInfo(u"abc"_qs, u"(第"_qs);
        ADD_FAILURE() << "an invalid expression was run";
    } catch (const BookError &error) {
        EXPECT_EQ(error.kind(), BookError::Kind::expression);
        EXPECT_TRUE(error.errorMap().isEmpty());
    }
}

TEST(BookInfoParserTest, TextBooksAreDescribedFromTheirFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("BOOK.TXT");
    QByteArray bytes = QStringLiteral(u"序\n第一章 开端\n").toUtf8();
    // Pads the file to exactly 1024 bytes, which the size text below gives as "1.0".
    bytes.append(QByteArray(1024 - bytes.size(), 'a'));
    book_test::writeFile(path, bytes);
    const auto book = await(BookInfoParser::generateBookInfo(path));
    ASSERT_TRUE(book);
    EXPECT_EQ(book->name, u"BOOK.TXT"_qs);
    EXPECT_EQ(book->localPathList, QStringList{path});
    EXPECT_EQ(book->bookSize, u"1.0"_qs);
    // The chapter index starts at 0, while the paragraph index and the progress stay unset.
    EXPECT_EQ(book->chapterIndex, 0);
    // The content length counts UTF-16 units of the decoded text, not bytes.
    EXPECT_EQ(book->contentLength, QString::fromUtf8(bytes).size());
    EXPECT_EQ(names(*book->chapterList), (QStringList{u"前言"_qs, u"第一章 开端"_qs}));
    EXPECT_FALSE(book->paragraphIndex.has_value());
    EXPECT_FALSE(book->progress.has_value());

    // 1024 + 11776 = 12800 bytes, and 12800 / 1024 = 12.5.
    bytes.append(QByteArray(11776, 'b'));
    book_test::writeFile(path, bytes);
    EXPECT_EQ(await(BookInfoParser::generateBookInfo(path))->bookSize, u"12.5"_qs);

    try {
        // A custom expression that matches nothing fails the whole description.
        await(BookInfoParser::generateBookInfo(path, u"^无此"_qs));
        ADD_FAILURE() << "divided";
    } catch (const BookError &error) {
        EXPECT_EQ(error.errorMap().value("message").toString(), u"章节划分失败"_qs);
    }

    const QString empty = dir.filePath("empty.txt");
    book_test::writeFile(empty, QByteArray());
    // An empty file and a .chm file give null instead of throwing. So does a .pdf path where no
    // file exists, while a missing .txt path throws at the end of this test.
    EXPECT_EQ(await(BookInfoParser::generateBookInfo(empty)), nullptr);
    const QString chm = dir.filePath("book.chm");
    book_test::writeFile(chm, "x");
    EXPECT_EQ(await(BookInfoParser::generateBookInfo(chm)), nullptr);
    EXPECT_EQ(await(BookInfoParser::generateBookInfo(dir.filePath("book.pdf"))), nullptr);
    // Read as an import reads a file: UTF-8, else GBK; a file not said to be a book's own copy is
    // only read.
    const QString gbk = dir.filePath("gbk.txt");
    // These bytes are not valid UTF-8, and the test expects them read as GBK, giving the heading
    // checked below.
    book_test::writeFile(gbk, "\xB5\xDA\xD2\xBB\xD5\xC2 x\n");
    const auto gbkBook = await(BookInfoParser::generateBookInfo(gbk));
    ASSERT_TRUE(gbkBook);
    EXPECT_EQ(names(*gbkBook->chapterList), (QStringList{u"第一章 x"_qs}));
    // Describing the book must leave the file's bytes as they were.
    EXPECT_EQ(book_test::readFile(gbk), "\xB5\xDA\xD2\xBB\xD5\xC2 x\n");
    const QString neither = dir.filePath("neither.txt");
    // Bytes valid in neither encoding: the error reports byte 0 as bad, with UTF-8 failing at byte
    // 0 and GBK at byte 2.
    book_test::writeFile(neither, "\xB5\xDA\xFF x\n");
    try {
        await(BookInfoParser::generateBookInfo(neither));
        ADD_FAILURE() << "divided";
    } catch (const BookError &error) {
        EXPECT_TRUE(error.neitherEncoding());
        EXPECT_EQ(error.badByte(), 0);
        EXPECT_EQ(error.message(), u"the text is neither UTF-8 (not valid from byte 0) nor GBK (not valid from byte 2)"_qs);
    }
    // A missing text file throws a BookError.
    EXPECT_THROW(await(BookInfoParser::generateBookInfo(dir.filePath("missing.txt"))), BookError);
}

TEST(BookInfoParserTest, TheGbkFixtureDividesAtItsHeadings)
{
    // An empty path means no fixtures directory or no such file, and the test is skipped.
    const QString path = book_test::fixture("books/hongloumeng_gbk.txt");
    if (path.isEmpty())
        GTEST_SKIP() << test_support::kFixturesAbsent << "books/hongloumeng_gbk.txt";
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const auto decoded = TextDecoder::decode(file.readAll());
    // The decoder must detect this fixture as GBK.
    EXPECT_EQ(decoded.encoding, TextDecoder::Encoding::gbk);
    const auto chapters = BookInfoParser::generateChapterInfo(decoded.text, std::nullopt);
    expectCovers(chapters, decoded.text.size());
    const QStringList found = names(chapters);
    EXPECT_EQ(found.first(), u"前言"_qs);
    EXPECT_TRUE(found.contains(u"第一回"_qs));
    // The list must run from the foreword to the hundred-and-twentieth chapter, at least 121
    // chapters in all.
    EXPECT_EQ(found.last(), u"第一百二十回"_qs);
    EXPECT_GE(found.size(), 121);
}

} // namespace
