// search_bench FILE KEYWORD...
// Opens one UTF-8 book as the application does (reads it, divides it by the built-in chapter
// rules and builds the text tree), lays out the search index, then searches the whole book for
// each keyword as the search panel does, and prints one JSON object with the counts and times.

#include "business/home/main/base/model/BookDataModel.h"
#include "business/home/main/base/model/BookDataParser.h"
#include "business/home/main/base/model/BookInfoParser.h"
#include "business/home/main/base/model/JsonOrderedValue.h"
#include "business/home/main/base/model/TextDecoder.h"
#include "business/home/main/modules/search/BookSearchIndex.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cmath>
#include <cstdio>
#include <exception>

namespace {

double ms(const QElapsedTimer &timer)
{
    return std::round(double(timer.nsecsElapsed()) / 1e4) / 100;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: search_bench FILE KEYWORD...\n");
        return 2;
    }
    QElapsedTimer timer;
    timer.start();
    auto text = std::make_shared<const QString>(TextDecoder::readUtf8File(QString::fromLocal8Bit(argv[1])));
    const double readMs = ms(timer);
    BookInfoModel::ChapterList chapters;
    try {
        chapters = BookInfoParser::generateChapterInfo(*text, std::nullopt);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "search_bench: %s\n", error.what());
        return 1;
    }
    auto book = std::make_shared<BookInfoModel>(BookInfoModel::Init{
        .name = QStringLiteral("bench.txt"), .chapterList = chapters, .chapterIndex = 0});
    timer.restart();
    const auto tree = BookDataParser::generateBookDataModel(book, text);
    const double treeMs = ms(timer);
    // The first search after opening, its index laid out on the way, as when the search comes
    // before the background layout has ended.
    timer.restart();
    const qint64 firstFound = qint64(BookSearchIndex(tree).match(QString::fromUtf8(argv[2])).size());
    const double firstSearchMs = ms(timer);
    timer.restart();
    BookSearchIndex index(tree);
    index.ensureBuilt();
    const double indexMs = ms(timer);

    JsonOrderedValue searches = JsonOrderedValue::array();
    for (int i = 2; i < argc; ++i) {
        const QString keyword = QString::fromUtf8(argv[i]);
        // Best of three, as the baseline is.
        double best = -1;
        qint64 found = 0;
        for (int run = 0; run < 3; ++run) {
            timer.restart();
            found = qint64(index.match(keyword).size());
            const double took = ms(timer);
            best = best < 0 ? took : std::min(best, took);
        }
        JsonOrderedValue entry = JsonOrderedValue::object();
        entry.insert(QStringLiteral("keyword"), keyword);
        entry.insert(QStringLiteral("sentences"), found);
        entry.insert(QStringLiteral("searchMs"), best);
        searches.append(entry);
    }
    JsonOrderedValue result = JsonOrderedValue::object();
    result.insert(QStringLiteral("textUnits"), qint64(text->size()));
    result.insert(QStringLiteral("sentences"), qint64(index.size()));
    result.insert(QStringLiteral("readMs"), readMs);
    result.insert(QStringLiteral("treeMs"), treeMs);
    result.insert(QStringLiteral("indexMs"), indexMs);
    result.insert(QStringLiteral("firstSearchMs"), firstSearchMs);
    result.insert(QStringLiteral("firstSearchSentences"), firstFound);
    result.insert(QStringLiteral("searches"), searches);
    std::printf("%s\n", result.toJsonText().constData());
    return 0;
}
