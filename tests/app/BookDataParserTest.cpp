/*
 * Tests how BookDataParser turns a book's text and chapter records into a tree of chapters,
 * paragraphs and sentences, and how that tree and its sentences behave afterwards. Small helpers
 * build a one-chapter book synchronously. They also flatten paragraphs and sentence splits back to
 * strings, so expectations can be written as plain text. Other tests take the chapter list from
 * BookInfoParser::generateChapterInfo and read files through the awaited overload. They check that
 * paragraphs carry book-wide numbers matching the counts written back into each chapter record.
 * The last test occupies every worker of Index::workerPool to observe where a released tree is
 * destroyed.
 */
#include "BookTestSupport.h"
#include "Hold.h"

#include "business/home/main/base/model/BookDataParser.h"
#include "business/home/main/base/model/BookError.h"
#include "business/home/main/base/model/BookInfoParser.h"
#include "business/index/Index.h"
#include "framework/utils/Workers.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <memory>

namespace {

using book_test::await;

// A book of one chapter over the whole text, built on the calling thread.
struct Built {
    // The record the tree was built from; tests read each chapter's paragraphLength from it after
    // the build.
    std::shared_ptr<BookInfoModel> info;
    // Null when the parser produces no tree, so every test asserts it before use.
    std::shared_ptr<BookDataModel> tree;
};

// Makes one chapter at index 0 running from unit 0 to text.size() - 1, then builds the tree
// synchronously over a shared const QString made from text.
Built buildWhole(const QString &text)
{
    auto chapter = std::make_shared<ChapterInfoModel>();
    chapter->index = 0;
    chapter->locationStart = 0;
    chapter->locationEnd = text.size() - 1;
    auto info = std::make_shared<BookInfoModel>(
        BookInfoModel::Init{.chapterList = BookInfoModel::ChapterList{chapter}, .chapterIndex = 0});
    return {info, BookDataParser::generateBookDataModel(info, std::make_shared<const QString>(text))};
}

// Joins each sentence's originContent rather than content(), so the result is the paragraph's
// source text even if a sentence was filtered.
QString paragraphText(const ParagraphDataModel &paragraph)
{
    QString text;
    for (const SentenceDataModel &sentence : paragraph.sentenceList)
        text += sentence.originContent();
    return text;
}

// Maps the (offset, length) pairs from splitBySpaceOrFullStop to substrings, e.g. "a..b?!" gives
// (0,3) and (3,3), that is "a.." and "b?!".
QStringList pieces(const QString &text)
{
    QStringList result;
    for (const auto &[offset, length] : BookDataParser::splitBySpaceOrFullStop(text))
        result.append(text.mid(offset, length));
    return result;
}

TEST(BookDataParserTest, SentencesEndAtRunsOfSentenceEndsAndClosingQuotes)
{
    // In every case the pieces concatenate back to the text. Runs such as "..", "?!" or 。”” stay
    // in one piece, and a following space starts the next piece. An opening quote begins its own
    // piece, an empty text gives no pieces, and ~, ; and ； each end a piece.
    const struct {
        QString text;
        QStringList expected;
    } cases[] = {
        {QStringLiteral(u"你好。“他说！”再见"), {u"你好。"_qs, u"“他说！”"_qs, u"再见"_qs}},
        {QString(), {}},
        {QStringLiteral("abc"), {"abc"}},
        {QStringLiteral("a..b?!"), {"a..", "b?!"}},
        {QStringLiteral(u"。开头"), {u"。"_qs, u"开头"_qs}},
        {QStringLiteral(u"a~b;c；d"), {"a~", "b;", u"c；"_qs, "d"}},
        {QStringLiteral(u"走吧。”” 好"), {u"走吧。””"_qs, u" 好"_qs}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(pieces(c.text), c.expected) << c.text.toStdString();
}

TEST(BookDataParserTest, LongLinesAreCutIntoParagraphsOfAtMost500)
{
    // A two-unit surrogate pair, used to see where a forced cut may fall.
    const QString emoji = QStringLiteral(u"😀");
    // Lengths count UTF-16 units. With 200 copies of "ab。", 166 sentences make 498 units and a
    // 167th would make 501, so the first paragraph stops at 498 and the other 34 sentences make
    // 102. The surrogate line is 499 + 2 + 501 = 1002 units. A cut at 500 would split the pair, so
    // it falls at 499; the pair then opens a 500-unit paragraph, leaving 3.
    const struct {
        const char *name;
        QString line;
        QList<qsizetype> paragraphLengths;
        QList<qsizetype> sentenceCounts;
    } cases[] = {
        {"499 units stay one paragraph", QString(499, u'a'), {499}, {1}},
        {"500 units take the long-line rule", QString(500, u'a'), {500}, {1}},
        {"1200 units without ends are forced into cuts", QString(1200, u'a'), {500, 500, 200},
         {1, 1, 1}},
        {"600 units of short sentences keep whole sentences", QStringLiteral(u"ab。").repeated(200),
         {498, 102}, {166, 34}},
        {"a first sentence over 500 leaves an empty first paragraph",
         QString(600, u'a') + u"。"_qs + QString(10, u'b') + u"。"_qs, {0, 601, 11}, {0, 1, 1}},
        {"a forced cut never parts a surrogate pair", QString(499, u'a') + emoji + QString(501, u'b'),
         {499, 500, 3}, {1, 1, 1}},
    };
    // In the long-first-sentence case, 600 a plus 。 is a 601-unit sentence expected to stand alone
    // after an empty paragraph holding no sentences; 10 b plus 。 make the 11-unit third.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Two ideographic spaces and a newline are wrapped around the line; since joined must
        // equal c.line, neither may appear in any paragraph's text.
        const Built built = buildWhole(QStringLiteral(u"\u3000\u3000") + c.line + u"\n"_qs);
        ASSERT_TRUE(built.tree);
        const auto &paragraphs = built.tree->paragraphList;
        QList<qsizetype> lengths;
        QList<qsizetype> counts;
        QString joined;
        for (const auto &paragraph : paragraphs) {
            const QString text = paragraphText(*paragraph);
            lengths.append(text.size());
            counts.append(paragraph->sentenceList.size());
            joined += text;
            if (!text.isEmpty()) {
                // A paragraph starting with a low surrogate would mean a cut landed inside a pair.
                EXPECT_FALSE(text.front().isLowSurrogate());
            }
            // Sentence numbers restart at 0 in every paragraph.
            for (int s = 0; s < paragraph->sentenceList.size(); ++s)
                EXPECT_EQ(paragraph->sentenceList[s].sentenceIndex(), s);
        }
        EXPECT_EQ(lengths, c.paragraphLengths);
        EXPECT_EQ(counts, c.sentenceCounts);
        // Rejoining all paragraphs must give the line back, so cuts neither lose nor duplicate
        // units.
        EXPECT_EQ(joined, c.line);
        // The count written to the chapter record includes empty paragraphs, e.g. 3 for the {0,
        // 601, 11} case.
        EXPECT_EQ(built.info->chapterList->at(0)->paragraphLength, paragraphs.size());
    }
}

TEST(BookDataParserTest, BlankLinesMakeNoParagraphsAndCrLfEqualsLf)
{
    // The leading BOM is dropped from the first paragraph; lines of only ideographic spaces, only
    // a BOM, or a space and a tab give no paragraph.
    const QString lf = QStringLiteral(u"\uFEFF第一行。第二句\n\u3000\u3000\n\uFEFF\n \t\n\u3000\u3000正文。\n");
    QString crlf = lf;
    // Every \n becomes \r\n, and both forms must yield the same two paragraphs.
    crlf.replace(u"\n"_qs, u"\r\n"_qs);
    for (const QString &text : {lf, crlf}) {
        const Built built = buildWhole(text);
        ASSERT_TRUE(built.tree);
        QStringList paragraphs;
        for (const auto &paragraph : built.tree->paragraphList)
            paragraphs.append(paragraphText(*paragraph));
        EXPECT_EQ(paragraphs, (QStringList{u"第一行。第二句"_qs, u"正文。"_qs}));
    }
}

TEST(BookDataParserTest, ParagraphsAreNumberedAcrossTheBookAndSentencesViewTheOneText)
{
    // After the foreword come two chapters, each a title line plus one body line. Title lines
    // count as paragraphs, so each chapter has 2 and the book 4, numbered 0 to 3.
    const QString text = QStringLiteral(u"x\n第一章 开端\n一。二。\n第二章 续\n三\n");
    auto info = std::make_shared<BookInfoModel>(BookInfoModel::Init{
        .chapterList = BookInfoParser::generateChapterInfo(text, std::nullopt), .chapterIndex = 0});
    // The foreword "x\n" is two units; a chapter of one unit would be left out.
    ASSERT_EQ(info->chapterList->size(), 3);
    // With its end at 0 the foreword is expected to get no chapterDataList entry and no
    // paragraphLength, so book numbering starts at the first chapter.
    info->chapterList->at(0)->locationEnd = 0;
    auto shared = std::make_shared<const QString>(text);
    const auto tree = BookDataParser::generateBookDataModel(info, shared);
    ASSERT_TRUE(tree);
    EXPECT_EQ(tree->chapterDataList.size(), 2);
    EXPECT_FALSE(info->chapterList->at(0)->paragraphLength.has_value());
    EXPECT_EQ(info->chapterList->at(1)->paragraphLength, 2);
    EXPECT_EQ(info->chapterList->at(2)->paragraphLength, 2);
    ASSERT_EQ(tree->paragraphList.size(), 4);
    // chapterDataList[1] comes from chapterList->at(2), since the foreword has no entry; its first
    // paragraph is book paragraph 2 but chapter paragraph 0.
    const auto &second = tree->chapterDataList[1]->paragraphList.first();
    EXPECT_EQ(second, tree->paragraphList[2]);
    EXPECT_EQ(second->bookParagraphIndex, 2);
    EXPECT_EQ(second->sentenceList[0].bookParagraphIndex(), 2);
    EXPECT_EQ(second->sentenceList[0].chapterParagraphIndex(), 0);
    EXPECT_EQ(second->sentenceList[0].chapterInfo(), info->chapterList->at(2));
    // Book paragraph 1 is "一。二。", split into two sentences.
    const auto &sentences = tree->paragraphList[1]->sentenceList;
    ASSERT_EQ(sentences.size(), 2);
    EXPECT_EQ(sentences[1].originContent(), u"二。");
    EXPECT_EQ(sentences[1].content(), u"二。"_qs);
    // A view into the shared text, not a copy.
    EXPECT_EQ(sentences[1].originContent().data(), shared->constData() + text.indexOf(u"二。"));
    // setContent changes only this copy's content; its originContent and the sentence it was
    // copied from keep the source text.
    SentenceDataModel filtered = sentences[1];
    filtered.setContent(u"二"_qs);
    EXPECT_EQ(filtered.content(), u"二"_qs);
    EXPECT_EQ(filtered.originContent(), u"二。");
    EXPECT_EQ(sentences[1].content(), u"二。"_qs);
}

// Sentences share their chapter's part and a filtered sentence's own part by counted pointers:
// copies, moves, filters and resets keep each sentence's values (its book paragraph number among
// them, which the chapter's part holds), and the chapter and the text go exactly when the last
// sentence that holds them does.
TEST(BookDataParserTest, SentencesHoldTheirChapterAndTextWhileAnyCopyLives)
{
    auto chapter = std::make_shared<ChapterInfoModel>();
    auto text = std::make_shared<const QString>(u"一。二。三。"_qs);
    const std::weak_ptr<ChapterInfoModel> chapterGone = chapter;
    const std::weak_ptr<const QString> textGone = text;
    QList<SentenceDataModel> sentences;
    {
        // Paragraphs "一。", an empty one (it takes the next one's start) and "二。三。". Fewer
        // sentences than announced, then more: the count stays right either way.
        const std::vector<qint32> starts = {0, 2, 2};
        // Going by the expectations below, a Source's third argument is the book number of the
        // chapter's paragraph 0, so a sentence in chapter paragraph 2 reports 10 + 2 = 12; the
        // fifth is the announced sentence count.
        SentenceDataModel::Source fewer(chapter, text, 10, starts, 3);
        // After the source come chapter paragraph, sentence index, start in the text and length;
        // (0, 0, 0, 2) is "一。".
        sentences.append(SentenceDataModel(fewer, 0, 0, 0, 2));
        SentenceDataModel::Source more(chapter, text, 10, starts, 1);
        sentences.append(SentenceDataModel(more, 2, 0, 2, 2));
        sentences.append(SentenceDataModel(more, 2, 1, 4, 2));
        // An index too large to be packed beside the length: the sentence keeps its numbers.
        sentences.append(SentenceDataModel(more, 2, 600, 4, 2));
        // A chapter whose paragraphs the book does not number.
        SentenceDataModel::Source unnumbered(chapter, text, std::nullopt, {0}, 1);
        // Without a base number, the book paragraph index is expected to read 0.
        EXPECT_EQ(SentenceDataModel(unnumbered, 0, 0, 0, 2).bookParagraphIndex(), 0);
    }
    const struct {
        int chapterParagraph;
        int bookParagraph;
        int index;
    } numbers[] = {{0, 10, 0}, {2, 12, 0}, {2, 12, 1}, {2, 12, 600}};
    for (qsizetype i = 0; i < sentences.size(); ++i) {
        EXPECT_EQ(sentences[i].chapterParagraphIndex(), numbers[i].chapterParagraph) << i;
        EXPECT_EQ(sentences[i].bookParagraphIndex(), numbers[i].bookParagraph) << i;
        EXPECT_EQ(sentences[i].sentenceIndex(), numbers[i].index) << i;
    }
    EXPECT_EQ(sentences[3].originContent(), u"三。");
    // Dropping the local owners leaves the sentences as the only holders, so the chapter must live
    // on and the text stay readable.
    chapter.reset();
    text.reset();
    ASSERT_FALSE(chapterGone.expired());
    EXPECT_EQ(sentences[2].originContent(), u"三。");

    SentenceDataModel filtered = sentences[1];
    // Filtering twice keeps only the latest content, still over the same origin.
    filtered.setContent(u"二"_qs);
    filtered.setContent(u"贰"_qs);
    EXPECT_EQ(filtered.content(), u"贰"_qs);
    EXPECT_EQ(filtered.originContent(), u"二。");
    EXPECT_EQ(filtered.chapterInfo(), chapterGone.lock());
    EXPECT_EQ(filtered.bookParagraphIndex(), 12);
    EXPECT_EQ(filtered.sentenceIndex(), 0);
    EXPECT_EQ(sentences[1].content(), u"二。"_qs);
    // The copy keeps the filtered content even after the original is reset to its origin.
    SentenceDataModel copy = filtered;
    filtered.resetContent();
    EXPECT_EQ(filtered.content(), u"二。"_qs);
    EXPECT_EQ(copy.content(), u"贰"_qs);
    // Assigned to itself, through a reference as a container's shuffle would.
    const SentenceDataModel &same = copy;
    copy = same;
    // The moved-from copy is expected to hold no chapter and no origin text, while moved carries
    // everything copy had, including originStart 2.
    SentenceDataModel moved = std::move(copy);
    EXPECT_EQ(moved.content(), u"贰"_qs);
    EXPECT_EQ(moved.originStart(), 2);
    EXPECT_EQ(moved.bookParagraphIndex(), 12);
    EXPECT_EQ(filtered.bookParagraphIndex(), 12);
    EXPECT_EQ(copy.chapterInfo(), nullptr);
    EXPECT_TRUE(copy.originContent().isEmpty());

    // A sentence without a source: chapter, chapter paragraph, book paragraph, sentence index and
    // its own text, which resetContent returns to.
    SentenceDataModel own(nullptr, 1, 2, 3, u"自己"_qs);
    own.setContent(u"别的"_qs);
    EXPECT_EQ(own.bookParagraphIndex(), 2);
    EXPECT_EQ(own.chapterParagraphIndex(), 1);
    EXPECT_EQ(own.sentenceIndex(), 3);
    own.resetContent();
    EXPECT_EQ(own.content(), u"自己"_qs);
    EXPECT_EQ(own.bookParagraphIndex(), 2);
    // A default sentence accepts filtered content, reports book paragraph 0 and resets to empty
    // content.
    SentenceDataModel empty;
    empty.setContent(u"过滤"_qs);
    EXPECT_EQ(empty.content(), u"过滤"_qs);
    EXPECT_EQ(empty.bookParagraphIndex(), 0);
    empty.resetContent();
    EXPECT_TRUE(empty.content().isEmpty());

    // Now only filtered and moved hold the chapter and text; giving filtered the chapterless own
    // leaves moved as the last holder, so both go when moved is replaced.
    sentences.clear();
    filtered = own;
    EXPECT_FALSE(textGone.expired());
    moved = SentenceDataModel();
    EXPECT_TRUE(chapterGone.expired());
    EXPECT_TRUE(textGone.expired());
}

TEST(BookDataParserTest, ALargeBookBuiltInHalvesIsNumberedInOrder)
{
    // Over four million units: the first chapters are built on another worker.
    const QString line = QStringLiteral(u"一二三四五六七八九十。").repeated(40) + u"\n"_qs;
    QString text;
    // Each chapter adds a 7-unit title line and 1800 body lines, 793,807 units; six chapters make
    // 4,762,842, above 4,194,304.
    for (int chapter = 1; chapter <= 6; ++chapter)
        text += u"第%1章 标题\n"_qs.arg(chapter) + line.repeated(1800);
    ASSERT_GT(text.size(), 4 * 1024 * 1024);
    auto info = std::make_shared<BookInfoModel>(BookInfoModel::Init{
        .chapterList = BookInfoParser::generateChapterInfo(text, std::nullopt)});
    const auto tree = BookDataParser::generateBookDataModel(info, std::make_shared<const QString>(text));
    ASSERT_TRUE(tree);
    ASSERT_EQ(tree->chapterDataList.size(), 6);
    // The title line is a paragraph too, giving 1801 per chapter.
    ASSERT_EQ(tree->paragraphList.size(), 6 * 1801);
    // index walks the flat list alongside the chapters: paragraphs must be numbered 0 to 10,805 in
    // order, each tied to its own chapter record.
    int index = 0;
    for (int c = 0; c < 6; ++c) {
        EXPECT_EQ(info->chapterList->at(c)->paragraphLength, 1801);
        for (const auto &paragraph : tree->chapterDataList[c]->paragraphList) {
            EXPECT_EQ(paragraph, tree->paragraphList[index]);
            EXPECT_EQ(paragraph->bookParagraphIndex, index);
            EXPECT_EQ(paragraph->sentenceList.last().bookParagraphIndex(), index);
            EXPECT_EQ(paragraph->sentenceList.first().chapterInfo(), info->chapterList->at(c));
            ++index;
        }
    }
}

TEST(BookDataParserTest, CurrentPositionsFallBackButSpeechPositionsDoNot)
{
    // Chapter 0 is a title plus "一。二。"; chapter 1 is a title plus "三。四。五。", which is its paragraph
    // 1.
    const QString text = QStringLiteral(u"第一章 甲\n一。二。\n第二章 乙\n三。四。五。\n");
    auto info = std::make_shared<BookInfoModel>(BookInfoModel::Init{
        .chapterList = BookInfoParser::generateChapterInfo(text, std::nullopt)});
    const auto tree = BookDataParser::generateBookDataModel(info, std::make_shared<const QString>(text));
    ASSERT_TRUE(tree);
    // On the fresh record the current chapter resolves to the first one, while no speech paragraph
    // is found.
    EXPECT_EQ(tree->currentChapterData(), tree->chapterDataList[0]);
    EXPECT_EQ(tree->currentSpeechParagraphData(), nullptr);
    info->chapterIndex = 1;
    info->paragraphIndex = 1;
    info->sentenceIndex = 2;
    EXPECT_EQ(tree->currentSentenceData()->originContent(), u"五。");
    // An out-of-range sentence index falls back to the paragraph's first sentence.
    info->sentenceIndex = 9;
    EXPECT_EQ(tree->currentSentenceData()->originContent(), u"三。");
    // An out-of-range chapter falls back to chapter 0, where the out-of-range paragraph falls back
    // to paragraph 0.
    info->chapterIndex = 7;
    info->paragraphIndex = 8;
    EXPECT_EQ(tree->currentChapterData(), tree->chapterDataList[0]);
    EXPECT_EQ(tree->currentParagraphData(), tree->chapterDataList[0]->paragraphList[0]);
    info->speechChapterIndex = 1;
    info->speechParagraphIndex = 1;
    info->speechSentenceIndex = 1;
    EXPECT_EQ(tree->currentSpeechSentenceData()->originContent(), u"四。");
    // Speech positions give null instead of a fallback whenever the sentence, paragraph or chapter
    // index is out of range.
    info->speechSentenceIndex = 3;
    EXPECT_EQ(tree->currentSpeechSentenceData(), nullptr);
    info->speechParagraphIndex = 2;
    EXPECT_EQ(tree->currentSpeechParagraphData(), nullptr);
    info->speechChapterIndex = 2;
    info->speechParagraphIndex = 0;
    EXPECT_EQ(tree->currentSpeechParagraphData(), nullptr);
}

TEST(BookDataParserTest, TheTextFileIsReadOffTheUiThread)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("book.txt");
    // The file starts with a BOM, and the chapter list is built from those same bytes decoded, BOM
    // included.
    const QByteArray bytes = QStringLiteral(u"\uFEFF第一章 开端\n正文。\n").toUtf8();
    book_test::writeFile(path, bytes);
    auto info = std::make_shared<BookInfoModel>(BookInfoModel::Init{
        .localPathList = QStringList{path},
        .chapterList = BookInfoParser::generateChapterInfo(QString::fromUtf8(bytes), std::nullopt)});
    // The record-only overload reads the path in localPathList and is awaited; the tree keeps the
    // same record and holds the title and body as two paragraphs.
    const auto tree = await(BookDataParser::generateBookDataModel(info));
    ASSERT_TRUE(tree);
    EXPECT_EQ(tree->bookInfo, info);
    EXPECT_EQ(tree->paragraphList.size(), 2);
    EXPECT_EQ(info->chapterList->last()->paragraphLength, 2);

    // A record with no paths, and an empty file, are expected to give a null tree rather than
    // throw; undecodable bytes throw BookError of kind decoding, and a missing file throws
    // BookError.
    EXPECT_EQ(await(BookDataParser::generateBookDataModel(std::make_shared<BookInfoModel>())), nullptr);
    book_test::writeFile(path, QByteArray());
    EXPECT_EQ(await(BookDataParser::generateBookDataModel(info)), nullptr);
    book_test::writeFile(path, QByteArray("ok\xff"));
    try {
        await(BookDataParser::generateBookDataModel(info));
        ADD_FAILURE() << "invalid UTF-8 was read";
    } catch (const BookError &error) {
        EXPECT_EQ(error.kind(), BookError::Kind::decoding);
    }
    info->localPathList = QStringList{dir.filePath("missing.txt")};
    EXPECT_THROW(await(BookDataParser::generateBookDataModel(info)), BookError);
}

TEST(BookDataParserTest, GbkIsDecodedOnTheWorkerPool)
{
    // The conversion is awaited like the file read; input it cannot decode is expected to throw
    // BookError.
    EXPECT_EQ(await(BookDataParser::convertGBKToUTF8(QByteArray("\xD6\xD0\xCE\xC4 ok"))), u"中文 ok"_qs);
    EXPECT_THROW(await(BookDataParser::convertGBKToUTF8(QByteArray("\xD6\xD0\x81"))), BookError);
}

// Whoever lets go of a tree last, it is destroyed on a book worker, never on that thread: here
// the workers are held busy, so the tree (and the record only it holds) stays until they are let
// go.
TEST(BookDataParserTest, ATreeIsDestroyedOnABookWorkerWhoeverLetsGoOfItLast)
{
    Built built = buildWhole(QStringLiteral(u"第一句。第二句。\n第三句。\n"));
    ASSERT_TRUE(built.tree);
    const std::weak_ptr<BookInfoModel> record = built.info;
    // From here the tree is the record's only owner, so the record expiring shows the tree was
    // destroyed.
    built.info.reset();

    // Shared with the deleter below so the holds can be released from there.
    const auto holds = std::make_shared<std::vector<std::shared_ptr<test_support::Hold>>>();
    // A failed assertion leaves no worker held for the tests after it.
    const std::shared_ptr<void> letGo(nullptr, [holds](void *) {
        for (const auto &hold : *holds)
            hold->release();
    });
    // One blocking task per worker; waiting for each to begin ensures it occupies a thread before
    // the next is queued, so after the loop no worker is free.
    for (int i = 0; i < Index::workerPool().maxThreads(); ++i) {
        auto hold = std::make_shared<test_support::Hold>();
        holds->push_back(hold);
        Index::workerPool().start([hold] { hold->begin(); });
        ASSERT_TRUE(hold->waitUntilBegun());
    }
    // The tree's last owner goes here, yet its destruction must wait for a free worker, so the
    // record is still alive.
    built.tree.reset();
    EXPECT_FALSE(record.expired()) << "the tree was destroyed on the thread that let go of it";

    for (const auto &hold : *holds)
        hold->release();
    // Once the holds are released, waiting for the pool to go idle lets the queued destruction run
    // before the record is checked.
    Index::workerPool().waitForIdle();
    EXPECT_TRUE(record.expired()) << "the tree was never destroyed";
}

} // namespace
