// A stored description reads to the same record, or fails as a type error, whether its chapter
// list is read directly or the whole text by QJsonDocument: the direct reading is only faster.

#include "business/home/main/base/model/BookError.h"
#include "business/home/main/base/model/BookInfoModel.h"
#include "business/home/main/base/model/ChapterListReader.h"
#include "business/home/main/base/model/JsonFieldReader.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

#include <string>

namespace {

// A description written by the book list: chapters with every kind of field.
QByteArray written()
{
    BookInfoModel book(BookInfoModel::Init{.name = QStringLiteral("红楼梦.txt"),
                                           .localPathList = QStringList{QStringLiteral("/d/红楼梦.txt")},
                                           .chapterIndex = 1});
    BookInfoModel::ChapterList chapters;
    const QList<std::optional<QString>> names = {QStringLiteral("前言"), QStringLiteral("第一回 甄士隐"),
                                                 std::nullopt, QStringLiteral("Chapter \"Two\" \\ 𝄞"),
                                                 QStringLiteral("末")};
    for (qsizetype i = 0; i < names.size(); ++i) {
        auto chapter = std::make_shared<ChapterInfoModel>();
        chapter->index = i;
        chapter->name = names[i];
        chapter->locationStart = i * 1000000000000LL;
        chapter->locationEnd = i == 2 ? std::optional<qint64>() : std::optional<qint64>(-7);
        chapter->contentLength = 999999999999999999LL;
        chapter->paragraphLength = i % 2 ? std::optional<qint64>(3) : std::nullopt;
        chapters.append(chapter);
    }
    book.chapterList = chapters;
    return book.toJsonText();
}

QByteArray replaced(QByteArray text, const QByteArray &from, const QByteArray &to)
{
    return text.replace(from, to);
}

// What reading the whole text with QJsonDocument gives: the record's stored text, or "error".
std::string whole(const QByteArray &text)
{
    try {
        return BookInfoModel::fromJson(JsonFieldReader::parse(text))->toJsonText().toStdString();
    } catch (const BookError &error) {
        return error.kind() == BookError::Kind::typeError ? "error" : "other error";
    }
}

std::string read(const QByteArray &text)
{
    try {
        return BookInfoModel::fromJsonText(text)->toJsonText().toStdString();
    } catch (const BookError &error) {
        return error.kind() == BookError::Kind::typeError ? "error" : "other error";
    }
}

TEST(ChapterListReaderTest, EveryTextReadsAsTheWholeReadingDoes)
{
    const QByteArray text = written();
    const QByteArray chapter = R"({"index":0,"name":"a","locationStart":0,"locationEnd":1,"contentLength":2,"paragraphLength":null})";
    const auto withList = [&](const QByteArray &list) {
        // The description's own "contentLength" is the last one: every chapter has one too.
        const qsizetype from = text.indexOf("\"chapterList\":") + 14;
        return text.left(from) + list + text.mid(text.lastIndexOf(",\"contentLength\""));
    };
    const auto withChapter = [&](const QByteArray &entry) { return withList("[" + chapter + "," + entry + "]"); };
    struct Case {
        const char *what;
        QByteArray text;
        // Whether the chapter list is read directly (else the whole text goes to QJsonDocument).
        bool cut;
    };
    const QList<Case> cases = {
        {"as written", text, true},
        {"indented", QJsonDocument::fromJson(text).toJson(QJsonDocument::Indented), true},
        {"no chapter list", replaced(text, "\"chapterList\":", "\"chapterLost\":"), false},
        {"null list", withList("null"), true},
        {"empty list", withList("[ ]"), true},
        {"list of a text", withList("\"x\""), true},
        {"list of an object", withList("{}"), true},
        {"a number entry", withList("[" + chapter + ",1]"), true},
        {"a null entry", withList("[null]"), true},
        {"an array entry", withList("[[]]"), true},
        {"spaces in an entry", withChapter(R"({ "index" : 1 , "name":"b"})"), true},
        {"keys in another order", withChapter(R"({"name":"b","index":1})"), true},
        {"a key twice", withChapter(R"({"index":1,"index":2})"), true},
        {"an unknown key", withChapter(R"({"index":1,"volume":{"a":[1,"]"]}})"), true},
        {"an escaped name", withChapter(R"({"index":1,"name":"\u7b2c\"\\\/"})"), true},
        {"a name of another type", withChapter(R"({"index":1,"name":5})"), true},
        {"a text index", withChapter(R"({"index":"1"})"), true},
        {"a real index", withChapter(R"({"index":1.5})"), true},
        {"an integral real", withChapter(R"({"index":2.0,"name":"b","locationStart":1e3,"locationEnd":0,"contentLength":0,"paragraphLength":0})"), true},
        {"minus zero", withChapter(R"({"index":-0,"name":"b","locationStart":0,"locationEnd":0,"contentLength":0,"paragraphLength":0})"), true},
        {"nineteen digits", withChapter(R"({"index":9223372036854775807,"name":"b","locationStart":0,"locationEnd":0,"contentLength":0,"paragraphLength":0})"), true},
        {"beyond 64 bits", withChapter(R"({"index":9223372036854775808,"name":"b","locationStart":0,"locationEnd":0,"contentLength":0,"paragraphLength":0})"), true},
        {"a leading zero", withChapter(R"({"index":01,"name":"b","locationStart":0,"locationEnd":0,"contentLength":0,"paragraphLength":0})"), true},
        {"a name not UTF-8", withChapter("{\"index\":1,\"name\":\"\xff\",\"locationStart\":0,\"locationEnd\":0,\"contentLength\":0,\"paragraphLength\":0}"), true},
        {"a control character in a name", withChapter("{\"index\":1,\"name\":\"a\tb\",\"locationStart\":0,\"locationEnd\":0,\"contentLength\":0,\"paragraphLength\":0}"), true},
        {"a trailing comma", withList("[" + chapter + ",]"), true},
        {"no comma", withList("[" + chapter + " " + chapter + "]"), true},
        {"unclosed entry", withList("[{\"index\":1]"), false},
        {"unclosed list", withList("[" + chapter), false},
        {"a list key spelt with an escape", replaced(text, "\"chapterList\"", "\"chapter\\u004cist\""), false},
        {"the list twice", replaced(text, "\"contentLength\":null,\"chapterIndex\"",
                                    "\"chapterList\":[],\"chapterIndex\""), false},
        {"a wrong field beside the list", replaced(text, "\"chapterIndex\":1", "\"chapterIndex\":\"1\""), true},
        {"garbage after", text + " x", false},
        {"spaces around", "  \n" + text + "\n ", true},
        {"not an object", "[" + text + "]", false},
        {"empty", "", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ChapterListReader::cut(c.text).has_value(), c.cut);
        EXPECT_EQ(read(c.text), whole(c.text)) << c.text.left(400).toStdString();
    }
    // The cases above are not all errors: the record itself comes back.
    EXPECT_EQ(read(text), text.toStdString());
    EXPECT_NE(read(withChapter(R"({"index":1,"name":"\u7b2c"})")), "error");
}

} // namespace
