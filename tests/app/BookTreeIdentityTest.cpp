#include "BookTestSupport.h"

#include "business/home/main/base/model/BookDataParser.h"
#include "business/home/main/base/model/BookInfoParser.h"
#include "business/home/main/base/model/BookText.h"
#include "business/home/main/base/model/TextDecoder.h"
#include "framework/utils/EcmaRegExp.h"

#include <QFile>
#include <QRandomGenerator>

#include <gtest/gtest.h>

namespace {

BookInfoParser::Described describe(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    if (path.endsWith(".epub"))
        return BookInfoParser::epubBookInfo(bytes, path, std::nullopt);
    auto text = std::make_shared<const QString>(TextDecoder::decode(bytes).text);
    return {BookInfoParser::txtBookInfo(path, *text, bytes.size(), std::nullopt), text};
}

// The trees the fixture books had before the tree builder was made faster.
TEST(BookTreeIdentityTest, TheFixtureBooksGiveTheirKnownTrees)
{
    const struct {
        const char *book;
        std::string digest;
        qsizetype paragraphs;
    } cases[] = {
        {"books/hongloumeng_gbk.txt", "aaa0b4d2fae23c9473616d086041a818b03cc297", 3603},
        {"books/trees.epub", "5b460c0d668df92d4b16fdce8584851b6fdc89d2", 74},
        {"books/georgia-cfi.epub", "734569398e210eb206225855a71bc5701d2edeea", 424},
    };
    for (const auto &c : cases) {
        const QString path = book_test::fixture(c.book);
        if (path.isEmpty())
            GTEST_SKIP() << test_support::kFixturesAbsent << c.book;
        const BookInfoParser::Described described = describe(path);
        const auto tree = BookDataParser::generateBookDataModel(described.book, described.text);
        ASSERT_TRUE(tree) << c.book;
        EXPECT_EQ(book_test::treeDigest(*described.book, *tree).toStdString(), c.digest) << c.book;
        EXPECT_EQ(tree->paragraphList.size(), c.paragraphs) << c.book;
        // The record's text, its chapter list made with the tree, is the one made from scratch.
        EXPECT_EQ(described.book->toJsonString(),
                  QString::fromUtf8(described.book->toJson().toJsonText())) << c.book;
    }
}

// The sentence ends as the expression "[\.!?~。！？；;]+”*" finds them, on every line of the
// fixture books and on random texts of the characters that matter.
TEST(BookTreeIdentityTest, SentencesEndWhereTheSentenceEndExpressionMatches)
{
    const EcmaRegExp expression(BookDataParser::sentenceEndPattern());
    const auto byExpression = [&](QStringView text) {
        QList<std::pair<qsizetype, qsizetype>> pieces;
        qsizetype start = 0;
        expression.forEachMatch(text, [&](const EcmaRegExp::Match &match) {
            if (match.end() > start) {
                pieces.append({start, match.end() - start});
                start = match.end();
            }
            return true;
        });
        if (start < text.size())
            pieces.append({start, text.size() - start});
        return pieces;
    };
    QStringList texts;
    for (const char *book : {"books/hongloumeng_gbk.txt", "books/trees.epub", "books/georgia-cfi.epub"}) {
        const QString path = book_test::fixture(book);
        if (path.isEmpty())
            GTEST_SKIP() << test_support::kFixturesAbsent << book;
        texts += describe(path).text->split(u'\n');
    }
    const QString alphabet = QStringLiteral(u".!?~。！？；;”“a中 \u3000");
    QRandomGenerator random(7);
    for (int i = 0; i < 20000; ++i) {
        QString text;
        const int length = int(random.bounded(12));
        for (int k = 0; k < length; ++k)
            text += alphabet[int(random.bounded(alphabet.size()))];
        texts.append(text);
    }
    for (const QString &text : std::as_const(texts))
        ASSERT_EQ(BookDataParser::splitBySpaceOrFullStop(text), byExpression(text)) << text.toStdString();
}

// The tree as the rule reads plainly: chapters from their ranges, lines trimmed, long lines cut
// into groups of pieces, sentences where the sentence-end expression matches. Each paragraph as
// "chapter record index, chapter paragraph index, book paragraph index: (start, length)...".
class ReferenceTree {
public:
    ReferenceTree() : _expression(BookDataParser::sentenceEndPattern()) {}

    QStringList paragraphs(const QString &text, const BookInfoModel::ChapterList &chapters,
                           QList<qsizetype> *counts)
    {
        QStringList book;
        for (qsizetype c = 0; c < chapters.size(); ++c) {
            const ChapterInfoModel &chapter = *chapters[c];
            if (!chapter.locationStart || !chapter.locationEnd
                || *chapter.locationStart >= *chapter.locationEnd) {
                counts->append(-1);
                continue;
            }
            const qsizetype start = *chapter.locationStart;
            const qsizetype end = qMin(*chapter.locationEnd + 1, text.size());
            QList<QList<Piece>> own;
            qsizetype lineStart = start;
            while (lineStart < end) {
                qsizetype lineEnd = text.indexOf(u'\n', lineStart);
                if (lineEnd < 0 || lineEnd > end)
                    lineEnd = end;
                const QStringView line =
                    BookText::trimmed(QStringView(text).mid(lineStart, lineEnd - lineStart));
                const qsizetype offset = line.data() - text.constData();
                if (line.size() >= BookDataParser::kParagraphLength) {
                    for (const Piece &group : groups(line))
                        own.append(sentences(line.mid(group.first, group.second), offset + group.first));
                } else if (!line.isEmpty()) {
                    own.append(sentences(line, offset));
                }
                lineStart = lineEnd + 1;
            }
            counts->append(own.size());
            if (!chapter.index)
                continue;
            for (qsizetype p = 0; p < own.size(); ++p) {
                QString entry = u"%1,%2,%3:"_qs.arg(c).arg(p).arg(book.size());
                for (const Piece &sentence : own[p])
                    entry += u"(%1,%2)"_qs.arg(sentence.first).arg(sentence.second);
                book.append(entry);
            }
        }
        return book;
    }

private:
    using Piece = std::pair<qsizetype, qsizetype>;

    QList<Piece> sentences(QStringView text, qsizetype offset) const
    {
        QList<Piece> pieces;
        qsizetype start = 0;
        _expression.forEachMatch(text, [&](const EcmaRegExp::Match &match) {
            pieces.append({offset + start, match.end() - start});
            start = match.end();
            return true;
        });
        if (start < text.size())
            pieces.append({offset + start, text.size() - start});
        return pieces;
    }

    // Groups of at most 500 units of the line's pieces, as (offset, length) in the line.
    QList<Piece> groups(QStringView line) const
    {
        QList<Piece> pieces = sentences(line, 0);
        if (pieces.size() == 1) {
            pieces.clear();
            for (qsizetype start = 0; start < line.size();) {
                qsizetype end = qMin(start + BookDataParser::kParagraphLength, line.size());
                if (end < line.size() && line[end - 1].isHighSurrogate() && line[end].isLowSurrogate())
                    --end;
                pieces.append({start, end - start});
                start = end;
            }
        }
        QList<Piece> groups{{0, 0}};
        for (const Piece &piece : pieces) {
            if (groups.last().second + piece.second > BookDataParser::kParagraphLength)
                groups.append({piece.first, 0});
            groups.last().second += piece.second;
        }
        return groups;
    }

    EcmaRegExp _expression;
};

// The built tree in the reference's terms, checked for the links the reference does not spell.
QStringList builtParagraphs(const BookInfoModel &info, const BookDataModel &tree)
{
    QStringList book;
    qsizetype next = 0;
    for (const auto &chapter : tree.chapterDataList) {
        std::shared_ptr<ChapterInfoModel> record;
        for (const auto &paragraph : chapter->paragraphList) {
            if (!record && !paragraph->sentenceList.isEmpty())
                record = paragraph->sentenceList.first().chapterInfo();
        }
        for (qsizetype p = 0; p < chapter->paragraphList.size(); ++p) {
            const auto &paragraph = chapter->paragraphList[p];
            EXPECT_EQ(paragraph.get(), tree.paragraphList.value(next).get()) << next;
            ++next;
            QString entry = u"%1,%2,%3:"_qs.arg(info.chapterList->indexOf(record))
                                .arg(p)
                                .arg(paragraph->bookParagraphIndex);
            for (qsizetype s = 0; s < paragraph->sentenceList.size(); ++s) {
                const SentenceDataModel &sentence = paragraph->sentenceList[s];
                EXPECT_EQ(sentence.chapterInfo(), record);
                EXPECT_EQ(sentence.chapterParagraphIndex(), p);
                EXPECT_EQ(sentence.bookParagraphIndex(), paragraph->bookParagraphIndex);
                EXPECT_EQ(sentence.sentenceIndex(), s);
                EXPECT_EQ(sentence.content(), sentence.originContent().toString());
                entry += u"(%1,%2)"_qs.arg(sentence.originStart()).arg(sentence.originContent().size());
            }
            book.append(entry);
        }
    }
    EXPECT_EQ(next, tree.paragraphList.size());
    return book;
}

void expectReferenceTree(const std::shared_ptr<BookInfoModel> &info, const QString &text)
{
    QList<qsizetype> counts;
    const QStringList expected = ReferenceTree().paragraphs(text, *info->chapterList, &counts);
    const auto tree = BookDataParser::generateBookDataModel(info, std::make_shared<const QString>(text));
    ASSERT_TRUE(tree);
    const QStringList built = builtParagraphs(*info, *tree);
    ASSERT_EQ(built.size(), expected.size());
    for (qsizetype p = 0; p < built.size(); ++p)
        ASSERT_EQ(built[p].toStdString(), expected[p].toStdString()) << "paragraph " << p;
    QList<qsizetype> written;
    for (const auto &chapter : *info->chapterList)
        written.append(chapter->paragraphLength.value_or(-1));
    EXPECT_EQ(written, counts);
}

// A book over `text` in chapters that end before each of `cuts`; the `unnumbered` one has no
// index, the chapter ranges otherwise as the division makes them.
std::shared_ptr<BookInfoModel> bookOf(const QString &text, const QList<qsizetype> &cuts,
                                      qsizetype unnumbered = -1)
{
    BookInfoModel::ChapterList chapters;
    qsizetype start = 0;
    for (qsizetype end : cuts + QList<qsizetype>{text.size()}) {
        auto chapter = std::make_shared<ChapterInfoModel>();
        if (chapters.size() != unnumbered)
            chapter->index = chapters.size();
        chapter->locationStart = start;
        chapter->locationEnd = end - 1;
        chapters.append(chapter);
        start = end;
    }
    return std::make_shared<BookInfoModel>(BookInfoModel::Init{.chapterList = chapters});
}

// Every fixture book, texts at the edges of the line and long-line rules, and random texts of
// the characters that matter give the paragraphs and sentences the rule gives.
TEST(BookTreeIdentityTest, TreesAreTheRuleReadPlainly)
{
    for (const char *book : {"books/hongloumeng_gbk.txt", "books/trees.epub", "books/georgia-cfi.epub"}) {
        SCOPED_TRACE(book);
        const QString path = book_test::fixture(book);
        if (path.isEmpty())
            GTEST_SKIP() << test_support::kFixturesAbsent << book;
        const BookInfoParser::Described described = describe(path);
        expectReferenceTree(described.book, *described.text);
    }
    const QString emoji = QStringLiteral(u"😀");
    const struct {
        const char *name;
        QString text;
        QList<qsizetype> cuts;
        qsizetype unnumbered = -1;
    } cases[] = {
        {"lines over 500 with and without sentence ends",
         QString(499, u'a') + u"\n"_qs + QString(500, u'b') + u"\n"_qs
             + QStringLiteral(u"cd。").repeated(300) + u"\n\u3000"_qs + QString(1200, u'e') + u"\n"_qs,
         {}},
        {"a long first sentence, and ends only at the end",
         QString(600, u'a') + u"。"_qs + QString(10, u'b') + u"\n"_qs + QString(700, u'c')
             + u"。。”\n"_qs + u"。"_qs.repeated(520) + u"\n"_qs,
         {}},
        {"runs of ends and quotes", QStringLiteral(u"a.”.b?!~;”” c。。！？；” d”。e\n”“。”\n"), {}},
        {"no sentence end, CRLF, blank and white lines",
         QStringLiteral(u"\uFEFF甲乙丙\r\n\r\n \t\u3000\r\n\u2028丁。\u00A0\r\n\u3000\u3000戊 己\r\n"), {}},
        {"a text ending without a line feed", QStringLiteral(u"一。二\n三。四。 "), {}},
        {"surrogate pairs at forced cuts",
         QString(499, u'a') + emoji + QString(998, u'b') + emoji + QString(3, u'c') + u"\n"_qs, {}},
        {"chapters cut mid-line, one of one unit, one unnumbered",
         QStringLiteral(u"第一章\n一。二。三\n第二章\n四五。\n第三章\n六\n七。"), {6, 10, 11, 22}, 3},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        expectReferenceTree(bookOf(c.text, c.cuts, c.unnumbered), c.text);
    }
    {
        // Large enough to be built in two halves, numbered across them past an unnumbered
        // chapter and one of one unit.
        SCOPED_TRACE("two halves");
        QString text;
        for (const auto &c : cases)
            text += c.text + u"\n"_qs;
        text = text.repeated(int(4.5 * 1024 * 1024 / text.size()) + 1);
        QList<qsizetype> cuts;
        for (qsizetype at = 100000; at < text.size(); at += 100000)
            cuts.append(at);
        cuts.insert(5, cuts[4] + 1);
        expectReferenceTree(bookOf(text, cuts, 3), text);
    }
    const QString alphabet = QStringLiteral(u".!?~。！？；;”“a中 \u3000\n\r\n");
    QRandomGenerator random(11);
    for (int i = 0; i < 300; ++i) {
        QString text;
        const int length = int(random.bounded(1, 3000));
        while (text.size() < length) {
            // Long stretches without line feeds now and then, so that long lines occur.
            const QChar unit = alphabet[int(random.bounded(alphabet.size()))];
            text += random.bounded(20) == 0 ? QString(int(random.bounded(600)), unit == u'\n' ? u'x' : unit)
                                            : QString(unit);
        }
        QList<qsizetype> cuts;
        for (qsizetype at = random.bounded(1, 800); at < text.size(); at += random.bounded(1, 800))
            cuts.append(at);
        SCOPED_TRACE(i);
        expectReferenceTree(bookOf(text, cuts, qsizetype(random.bounded(4))), text);
        if (HasFatalFailure())
            return;
    }
}

} // namespace
