#include "BookTestSupport.h"

#include "business/home/main/base/model/BookDataParser.h"
#include "business/home/main/base/model/BookInfoParser.h"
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
        ASSERT_FALSE(path.isEmpty()) << c.book;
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
        ASSERT_FALSE(path.isEmpty()) << book;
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

} // namespace
