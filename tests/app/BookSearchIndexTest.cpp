#include "BookTestSupport.h"
#include "SearchTestSupport.h"

#include "business/home/main/base/model/BookDataParser.h"
#include "business/home/main/base/model/BookInfoParser.h"
#include "business/home/main/base/model/TextDecoder.h"
#include "business/home/main/modules/search/BookSearchIndex.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

// Every sentence whose text holds the keyword, asked one by one.
std::vector<BookSearchIndex::Ref> sentenceBySentence(const BookDataModel &tree, QStringView keyword)
{
    std::vector<BookSearchIndex::Ref> found;
    for (int p = 0; p < tree.paragraphList.size(); ++p) {
        const auto &sentences = tree.paragraphList.at(p)->sentenceList;
        for (int s = 0; s < sentences.size(); ++s)
            if (sentences.at(s).originContent().contains(keyword))
                found.push_back({p, s});
    }
    return found;
}

// The index finds what asking every sentence finds, on a real book and on the edges: hits that
// span sentence or paragraph ends, single characters, the first and last units of the text.
TEST(BookSearchIndexTest, FindsWhatEverySentenceHolds)
{
    const QString path = book_test::fixture("books/hongloumeng_gbk.txt");
    if (path.isEmpty())
        GTEST_SKIP() << test_support::kFixturesAbsent << "books/hongloumeng_gbk.txt";
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    auto text = std::make_shared<const QString>(TextDecoder::decode(bytes).text);
    auto book = BookInfoParser::txtBookInfo(path, *text, bytes.size(), std::nullopt);
    const struct {
        const char *name;
        std::shared_ptr<BookDataModel> tree;
        QStringList keywords;
    } cases[] = {
        {"real book", BookDataParser::generateBookDataModel(book, text),
         {"宝玉", "。", "的", "了。", "。\n", "第一回", "\n第", "贾", "”", "却说", "钥匙"}},
        {"edges", search_test::makeTree({{"一句。正文a。aa。", "", "b。", "末句c"}, {"第二章里。aa"}}),
         {"一", "a", "aa", "a。a", "。正", "。\nb", "c", "末句c", "里。a", "aa"}},
    };
    for (const auto &c : cases) {
        ASSERT_TRUE(c.tree) << c.name;
        const BookSearchIndex index(c.tree);
        for (const QString &keyword : c.keywords) {
            const auto expected = sentenceBySentence(*c.tree, keyword);
            EXPECT_EQ(index.match(keyword), expected) << c.name << " " << keyword.toStdString();
        }
        EXPECT_TRUE(index.match(QString()).empty()) << c.name;
    }
}

} // namespace
