/*
 * Tests the book record's JSON storage. They check a round trip that keeps every field, the fixed
 * key order and the exact stored text, and that an empty record writes nulls. Values of the wrong
 * kind must fail as a type error, and records lacking the newer stamp and digest fields must still
 * read. They also check the fallback for the current chapter and that lone surrogates survive. The
 * last two tests check the record's kept text, which must always equal a fresh encoding, however
 * the chapter list changes or is prepared ahead.
 */
#include "business/home/main/base/model/BookError.h"
#include "business/home/main/base/model/BookInfoModel.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

#include <functional>
#include <limits>

namespace {

std::shared_ptr<ChapterInfoModel> chapter(qint64 index, const QString &name, qint64 start,
                                          qint64 end)
{
    auto c = std::make_shared<ChapterInfoModel>();
    c->index = index;
    c->name = name;
    c->locationStart = start;
    c->locationEnd = end;
    // The length counts both ends: start 10 and end 99 give 90, as the stored text below expects.
    // paragraphLength is left unset, so a chapter built here writes it as null.
    c->contentLength = end - start + 1;
    return c;
}

// Sets every one of the twenty stored fields, with texts that need JSON escapes (a quote, a line
// feed, a backslash), so one round trip covers each kind of value.
BookInfoModel fullBook()
{
    BookInfoModel book({
        .name = QStringLiteral("红楼梦.txt"),
        .customName = QStringLiteral("石头记 \"甲戌\"\n"),
        .localPathList = QStringList{QStringLiteral("/docs/红楼梦.txt")},
        .chapterList = BookInfoModel::ChapterList{chapter(0, QStringLiteral("前言"), 0, 9),
                                                  chapter(1, QStringLiteral("第一回"), 10, 99)},
        .chapterIndex = 1,
        .paragraphIndex = 3,
        .sentenceIndex = 2,
        .progress = 0.1,
        .filterTextList = QList<FilterTextModel>{{QStringLiteral("广告"), false},
                                                 {QStringLiteral("\\d+"), true}},
    });
    // Only the second chapter gets a paragraph count, so the stored list holds a null and a number
    // side by side.
    book.chapterList->at(1)->paragraphLength = 7;
    book.contentLength = 100;
    book.speechChapterIndex = 1;
    book.speechParagraphIndex = 4;
    book.speechSentenceIndex = 0;
    book.speechProgress = 1.0;
    book.bookSize = QStringLiteral("12.5");
    // The regex is null and the example set here, and the other way round in the custom rule, so
    // both nested optionals are checked empty and filled.
    book.chapterRegex = ChapterRegexModel{QStringLiteral("默认"), std::nullopt, QStringLiteral("第一章")};
    book.customChapterRegex = ChapterRegexModel{QStringLiteral("自定义"), QStringLiteral("^卷.+"),
                                                std::nullopt};
    // A modification time in milliseconds is past what a double holds exactly in nanoseconds,
    // and must come back whole.
    book.copyStamps = QList<CopyStamp>{{12800, 1733000000123}};
    book.textDigest = TextDigest{100, QStringLiteral("00112233445566778899aabbccddeeff")};
    return book;
}

// A second encoding of the decoded record equal to the first shows that reading and then writing
// changes no byte.
TEST(BookInfoModelTest, RoundTripKeepsEveryFieldAndTheStoredKeyOrder)
{
    const BookInfoModel book = fullBook();
    const QByteArray text = book.toJsonText();
    const auto back = BookInfoModel::fromJsonText(text);
    EXPECT_TRUE(*back == book);
    EXPECT_EQ(back->toJsonText(), text);
    // toJson must give the keys in this stored order, not sorted, and name all twenty.
    EXPECT_EQ(book.toJson().keys(),
              (QStringList{"name", "customName", "pathExtension", "localPathList", "chapterList",
                           "contentLength", "chapterIndex", "paragraphIndex", "sentenceIndex",
                           "progress", "speechChapterIndex", "speechParagraphIndex",
                           "speechSentenceIndex", "speechProgress", "bookSize", "filterTextList",
                           "chapterRegex", "customChapterRegex", "copyStamps", "textDigest"}));
    // The exact stored text: nested records keep their own order, reals keep a fraction, texts
    // stay unescaped but for what JSON requires.
    EXPECT_EQ(QString::fromUtf8(text),
              QStringLiteral(
                  u"{\"name\":\"红楼梦.txt\",\"customName\":\"石头记 \\\"甲戌\\\"\\n\","
                  u"\"pathExtension\":null,\"localPathList\":[\"/docs/红楼梦.txt\"],"
                  u"\"chapterList\":[{\"index\":0,\"name\":\"前言\",\"locationStart\":0,"
                  u"\"locationEnd\":9,\"contentLength\":10,\"paragraphLength\":null},"
                  u"{\"index\":1,\"name\":\"第一回\",\"locationStart\":10,\"locationEnd\":99,"
                  u"\"contentLength\":90,\"paragraphLength\":7}],\"contentLength\":100,"
                  u"\"chapterIndex\":1,\"paragraphIndex\":3,\"sentenceIndex\":2,\"progress\":0.1,"
                  u"\"speechChapterIndex\":1,\"speechParagraphIndex\":4,\"speechSentenceIndex\":0,"
                  u"\"speechProgress\":1.0,\"bookSize\":\"12.5\",\"filterTextList\":"
                  u"[{\"content\":\"广告\",\"isRegular\":false},{\"content\":\"\\\\d+\","
                  u"\"isRegular\":true}],\"chapterRegex\":{\"name\":\"默认\",\"regex\":null,"
                  u"\"example\":\"第一章\"},\"customChapterRegex\":{\"name\":\"自定义\","
                  u"\"regex\":\"^卷.+\",\"example\":null},\"copyStamps\":[{\"bytes\":12800,"
                  u"\"modifiedMs\":1733000000123}],\"textDigest\":{\"units\":100,"
                  u"\"xxh128\":\"00112233445566778899aabbccddeeff\"}}"));
}

// A default record still writes all twenty keys, each as null, and reading that text back gives a
// record equal to the default one.
TEST(BookInfoModelTest, AnEmptyRecordWritesTwentyNulls)
{
    const QByteArray text = BookInfoModel().toJsonText();
    const QJsonObject object = QJsonDocument::fromJson(text).object();
    EXPECT_EQ(object.size(), 20);
    for (auto it = object.begin(); it != object.end(); ++it)
        EXPECT_TRUE(it->isNull()) << it.key().toStdString();
    EXPECT_TRUE(*BookInfoModel::fromJsonText(text) == BookInfoModel());
}

// Keys absent from the text stay empty rather than taking a default. A whole number in a real
// field is read as a real.
TEST(BookInfoModelTest, ReadingFillsNothingInAndTurnsIntegersIntoReals)
{
    const auto book =
        BookInfoModel::fromJsonText(R"({"name":"a.txt","progress":1,"speechProgress":0})");
    EXPECT_EQ(book->name, QStringLiteral("a.txt"));
    ASSERT_TRUE(book->progress.has_value());
    EXPECT_EQ(*book->progress, 1.0);
    // The integer 1 that was read must be written back with a fraction, as "1.0".
    EXPECT_EQ(QString::fromUtf8(book->toJson().value("progress").toJsonText()), "1.0");
    EXPECT_FALSE(book->chapterIndex.has_value());
    EXPECT_FALSE(book->chapterList.has_value());
    EXPECT_FALSE(book->pathExtension.has_value());
}

// Drops the two newer keys to make a record of an earlier version. Reading it must equal the same
// record with both fields reset, and stamps set afterwards must survive a further round trip.
TEST(BookInfoModelTest, ARecordOfAnEarlierVersionReadsWithoutStampsAndWritesThemAfterwards)
{
    BookInfoModel book = fullBook();
    book.copyStamps.reset();
    book.textDigest.reset();
    QJsonObject earlier = QJsonDocument::fromJson(book.toJsonText()).object();
    earlier.remove("copyStamps");
    earlier.remove("textDigest");
    // 20 keys less the two removed leaves 18, which confirms nothing else was dropped.
    ASSERT_EQ(earlier.size(), 18);
    const auto read = BookInfoModel::fromJsonText(QJsonDocument(earlier).toJson());
    EXPECT_TRUE(*read == book);
    EXPECT_FALSE(read->copyStamps);
    read->copyStamps = QList<CopyStamp>{{1, 2}, {3, 4}};
    EXPECT_EQ(BookInfoModel::fromJsonText(read->toJsonText())->copyStamps, read->copyStamps);

    // The version before this one stamped its files but kept no digest of the text.
    QJsonObject stamped = QJsonDocument::fromJson(fullBook().toJsonText()).object();
    // Only the digest is removed here, so the stamps must read back and the digest must stay
    // unset.
    stamped.remove("textDigest");
    const auto withStamps = BookInfoModel::fromJsonText(QJsonDocument(stamped).toJson());
    EXPECT_EQ(withStamps->copyStamps, fullBook().copyStamps);
    EXPECT_FALSE(withStamps->textDigest);
}

// Every case holds a wrongly typed value, a top level that is not an object, or text that is not
// JSON at all. Each must throw a BookError of kind typeError, so a parse failure is reported as
// the same kind.
TEST(BookInfoModelTest, AValueOfTheWrongKindFailsTheReading)
{
    const char *cases[] = {
        R"({"chapterIndex":"3"})",
        R"({"chapterIndex":1.5})",
        R"({"name":7})",
        R"({"bookSize":1.0})",
        R"({"progress":"0.5"})",
        R"({"localPathList":"a.txt"})",
        R"({"localPathList":[1]})",
        R"({"chapterList":[1]})",
        R"({"chapterList":[{"index":"0"}]})",
        R"({"filterTextList":[{"isRegular":"yes"}]})",
        R"({"chapterRegex":"default"})",
        R"({"copyStamps":{"bytes":1}})",
        R"({"copyStamps":[7]})",
        R"({"copyStamps":[{"bytes":"12"}]})",
        R"({"copyStamps":[{"modifiedMs":1.5}]})",
        R"({"textDigest":"00ff"})",
        R"({"textDigest":{"units":"3"}})",
        R"({"textDigest":{"xxh128":1}})",
        R"([1,2])",
        R"(not json)",
    };
    for (const char *json : cases) {
        try {
            BookInfoModel::fromJsonText(json);
            // Reached only when the reading did not throw.
            ADD_FAILURE() << "read: " << json;
        } catch (const BookError &error) {
            EXPECT_EQ(error.kind(), BookError::Kind::typeError) << json;
        }
    }
}

// An index inside the list picks that chapter. An index past the end, equal to the count, or
// absent falls back to chapter 0. An empty list gives null.
TEST(BookInfoModelTest, CurrentChapterFallsBackToTheFirst)
{
    struct Case {
        std::optional<qint64> chapterIndex;
        int chapters;
        int expected; // -1: none
    };
    // For example {5, 3, 0}: index 5 with three chapters falls back to chapter 0, and {3, 3, 0}
    // shows that an index equal to the count is already out of range.
    const Case cases[] = {{1, 3, 1}, {5, 3, 0}, {3, 3, 0}, {std::nullopt, 3, 0}, {0, 0, -1}};
    for (const Case &c : cases) {
        BookInfoModel book;
        book.chapterList = BookInfoModel::ChapterList();
        for (int i = 0; i < c.chapters; ++i)
            book.chapterList->append(chapter(i, QString::number(i), i * 10, i * 10 + 9));
        book.chapterIndex = c.chapterIndex;
        const auto current = book.currentChapterInfo();
        if (c.expected < 0)
            EXPECT_EQ(current, nullptr);
        else
            EXPECT_EQ(current, book.chapterList->at(c.expected));
    }
    // A record with no chapter list at all also gives null.
    EXPECT_EQ(BookInfoModel().currentChapterInfo(), nullptr);
}

TEST(BookInfoModelTest, LoneSurrogatesSurviveTheStoredText)
{
    BookInfoModel book;
    // 0xD800 is a high surrogate with no low one after it, and \x01 is a control character that
    // JSON must escape. Both must come back unchanged.
    book.name = QString(QChar(0xD800)) + QStringLiteral("x\x01");
    const auto back = BookInfoModel::fromJsonText(book.toJsonText());
    EXPECT_EQ(back->name, book.name);
}

// Each change must make the kept text stale whether a chapter is edited in place, the list is
// replaced by equal values, lengthened, emptied, given a null entry or reset. A text that is
// wrongly kept would show as a mismatch with the fresh encoding.
TEST(BookInfoModelTest, TheStoredTextFollowsEveryChangeWhileTheChapterListTextIsKept)
{
    BookInfoModel book = fullBook();
    struct Change {
        const char *what;
        std::function<void(BookInfoModel &)> apply;
    };
    // Makes count chapters of ten units each, named prefix plus their number.
    const auto freshChapters = [](int count, const QString &prefix) {
        BookInfoModel::ChapterList list;
        for (int i = 0; i < count; ++i)
            list.append(chapter(i, prefix + QString::number(i), i * 10, i * 10 + 9));
        return list;
    };
    // Applied one after another to the same record; after each, the text must be what encoding
    // the whole record anew gives.
    const Change changes[] = {
        {"first save", [](BookInfoModel &) {}},
        {"position moves",
         [](BookInfoModel &b) {
             b.chapterIndex = 0;
             b.paragraphIndex = 12;
             b.sentenceIndex = 1;
             b.progress = 0.25;
             b.speechProgress = 0.5;
         }},
        {"paragraph count written in place",
         [](BookInfoModel &b) { b.chapterList->at(0)->paragraphLength = 3; }},
        {"paragraph count written again",
         [](BookInfoModel &b) { b.chapterList->at(0)->paragraphLength = 4; }},
        {"chapter renamed in place",
         [](BookInfoModel &b) { b.chapterList->at(1)->name = QStringLiteral("第一回 \"改\""); }},
        {"chapter end moved in place",
         [](BookInfoModel &b) { b.chapterList->at(1)->locationEnd = 98; }},
        {"paragraph count cleared",
         [](BookInfoModel &b) { b.chapterList->at(0)->paragraphLength.reset(); }},
        {"chapters swapped", [](BookInfoModel &b) { b.chapterList->swapItemsAt(0, 1); }},
        {"list replaced, same size and values",
         [&](BookInfoModel &b) {
             // Deep-copies every chapter into new objects with equal values, so only the list's
             // identity changes.
             BookInfoModel::ChapterList copy;
             for (const auto &c : *b.chapterList)
                 copy.append(std::make_shared<ChapterInfoModel>(*c));
             b.chapterList = copy;
         }},
        {"list replaced, same size, other names",
         [&](BookInfoModel &b) { b.chapterList = freshChapters(2, "卷"); }},
        {"list replaced, longer",
         [&](BookInfoModel &b) { b.chapterList = freshChapters(500, "章"); }},
        {"a null entry", [](BookInfoModel &b) { (*b.chapterList)[3] = nullptr; }},
        {"entry back", [](BookInfoModel &b) { (*b.chapterList)[3] = chapter(3, "x", 30, 39); }},
        {"list emptied", [](BookInfoModel &b) { b.chapterList = BookInfoModel::ChapterList(); }},
        {"list null", [](BookInfoModel &b) { b.chapterList.reset(); }},
        {"list back", [&](BookInfoModel &b) { b.chapterList = freshChapters(3, "回"); }},
        {"renamed by the user",
         [](BookInfoModel &b) { b.customName = QStringLiteral("新名\t\u0001"); }},
        {"name cleared", [](BookInfoModel &b) { b.customName.reset(); }},
        {"filters and rules changed",
         [](BookInfoModel &b) {
             b.filterTextList->append({QStringLiteral("新"), true});
             b.chapterRegex.reset();
         }},
        {"the copy stamped again",
         [](BookInfoModel &b) { b.copyStamps = QList<CopyStamp>{{99, 1733000000999}}; }},
        {"a chapter of nulls", [](BookInfoModel &b) {
             // A default chapter, every field null, appended to the existing list.
             b.chapterList->append(std::make_shared<ChapterInfoModel>());
         }},
        {"extreme values",
         [](BookInfoModel &b) {
             // The extremes of qint64 must be written alike by the kept text and by a fresh
             // encoding.
             b.chapterList->at(0)->locationStart = std::numeric_limits<qint64>::min();
             b.chapterList->at(0)->locationEnd = std::numeric_limits<qint64>::max();
             // A lone low surrogate, a control character, a backslash and a slash, each needing
             // different handling in JSON text.
             b.chapterList->at(0)->name = QString(QChar(0xDC00)) + QStringLiteral("\x1f\\/");
         }},
        {"a chapter appended in place",
         [](BookInfoModel &b) { b.chapterList->append(chapter(3, "尾", 30, 39)); }},
    };
    // The changes build on one another, so each one starts from the state the previous ones left.
    for (const Change &change : changes) {
        change.apply(book);
        // Encodes the whole record anew through toJson, bypassing any kept text.
        const QByteArray expected = book.toJson().toJsonText();
        ASSERT_EQ(book.toJsonText(), expected) << change.what;
        // The string form must be the UTF-8 decoding of the same text.
        ASSERT_EQ(book.toJsonString(), QString::fromUtf8(expected)) << change.what;
        // Asked twice without a change in between: the kept text.
        ASSERT_EQ(book.toJsonText(), expected) << change.what;
    }

    // A copy keeps its own text: changing one leaves the other's right.
    BookInfoModel copy = book;
    // Replacing the copy's list and index must not leak into the original's stored text, as the
    // check on book two lines down confirms.
    copy.chapterList = freshChapters(4, "副");
    copy.chapterIndex = 2;
    EXPECT_EQ(copy.toJsonText(), copy.toJson().toJsonText());
    EXPECT_EQ(book.toJsonText(), book.toJson().toJsonText());
    // Reading the copy's text must rebuild a record equal to the copy.
    EXPECT_TRUE(*BookInfoModel::fromJsonText(copy.toJsonText()) == copy);
}

// A text tree's build makes the chapter list's text ahead with the paragraph counts it is about
// to write (none for a chapter it leaves out, a null entry as null): the record stores its own
// values until they are written, and that text once they are.
TEST(BookInfoModelTest, ATextMadeAheadWithParagraphCountsIsStoredOnceTheyAreWritten)
{
    BookInfoModel book = fullBook();
    book.chapterList->append(nullptr);
    book.chapterList->append(chapter(2, QStringLiteral("第二回"), 100, 199));
    // One count for each of the four entries, in order: chapter 0, chapter 1, the null entry and
    // the appended chapter. -1 marks the entries that get no count.
    const QList<qsizetype> counts = {4, -1, -1, 9};
    const BookInfoModel::ChapterListText ahead = BookInfoModel::chapterListTextOf(*book.chapterList, counts);

    // The counts are not yet written into the chapters, so the stored text must follow the
    // chapters' own values, not the text made ahead.
    book.keepChapterListText(ahead);
    EXPECT_EQ(book.toJsonText(), book.toJson().toJsonText()) << "stored counts not yet written";

    // Kept again, and the counts are then written as the text made ahead expects, so that text
    // must now appear inside the stored text.
    book.keepChapterListText(ahead);
    book.chapterList->at(0)->paragraphLength = 4;
    book.chapterList->at(3)->paragraphLength = 9;
    const QByteArray stored = book.toJsonText();
    EXPECT_EQ(stored, book.toJson().toJsonText());
    EXPECT_TRUE(stored.contains(ahead.text)) << "the text made ahead is not the one stored";

    // Held by the record alone, the text made ahead becomes the whole stored text where it lies;
    // a later change of another field makes it anew.
    BookInfoModel alone = fullBook();
    // Without counts, the chapter list text comes from the chapters' current values.
    alone.keepChapterListText(BookInfoModel::chapterListTextOf(*alone.chapterList));
    EXPECT_EQ(alone.toJsonText(), alone.toJson().toJsonText());
    // A change to another field must rebuild the stored text, still matching a fresh encoding.
    alone.paragraphIndex = 7;
    EXPECT_EQ(alone.toJsonText(), alone.toJson().toJsonText());
}

} // namespace
