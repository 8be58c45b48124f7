#include "business/home/main/base/model/BookDataParser.h"

#include "business/home/main/base/model/BookText.h"
#include "business/home/main/base/model/BookWork.h"
#include "business/home/main/base/model/TextDecoder.h"
#include "business/index/Index.h"

#include <QtConcurrent>

namespace {

using Pieces = QList<std::pair<qsizetype, qsizetype>>;

using Source = std::shared_ptr<const SentenceDataModel::Source>;

std::shared_ptr<ParagraphDataModel> paragraphOf(const Source &source, int chapterParagraphIndex,
                                                qsizetype start, qsizetype length)
{
    auto paragraph = std::make_shared<ParagraphDataModel>();
    paragraph->sentenceList = BookDataParser::generateSentenceDataModelList(
        source, chapterParagraphIndex, start, length);
    return paragraph;
}

struct Tree {
    std::shared_ptr<BookDataModel> book;
    // Per chapter record, the paragraph count to write back (-1: left out of the tree).
    QList<qsizetype> paragraphCounts;
};

// Chapters are independent, so a large book is built in two halves of about equal text, the
// first on the other worker; numbering across the book follows in order.
constexpr qsizetype kParallelUnits = 4 * 1024 * 1024;

QList<std::shared_ptr<ChapterDataModel>> buildChapters(const BookInfoModel::ChapterList &infos,
                                                       const std::shared_ptr<const QString> &text)
{
    QList<std::shared_ptr<ChapterDataModel>> built(infos.size());
    const auto buildRange = [&](qsizetype from, qsizetype to) {
        for (qsizetype c = from; c < to; ++c) {
            if (infos[c])
                built[c] = BookDataParser::generateChapterDataModel(infos[c], text);
        }
    };
    qsizetype middle = 0;
    if (text->size() >= kParallelUnits && infos.size() > 1) {
        while (middle < infos.size()
               && (!infos[middle] || infos[middle]->locationStart.value_or(0) < text->size() / 2))
            ++middle;
    }
    if (middle > 0 && middle < infos.size()) {
        QFuture<void> first =
            QtConcurrent::run(&Index::workerPool(), [&buildRange, middle] { buildRange(0, middle); });
        buildRange(middle, infos.size());
        first.waitForFinished();
    } else {
        buildRange(0, infos.size());
    }
    return built;
}

Tree buildTree(const std::shared_ptr<BookInfoModel> &bookInfo,
               const std::shared_ptr<const QString> &text)
{
    Tree tree;
    if (text->isEmpty())
        return tree;
    const BookInfoModel::ChapterList infos =
        bookInfo->chapterList ? *bookInfo->chapterList : BookInfoModel::ChapterList();
    const QList<std::shared_ptr<ChapterDataModel>> built = buildChapters(infos, text);
    QList<std::shared_ptr<ChapterDataModel>> chapters;
    QList<std::shared_ptr<ParagraphDataModel>> paragraphs;
    tree.paragraphCounts.fill(-1, infos.size());
    for (qsizetype c = 0; c < infos.size(); ++c) {
        const auto &chapter = built[c];
        if (!chapter)
            continue;
        tree.paragraphCounts[c] = chapter->paragraphList.size();
        if (!infos[c]->index)
            continue;
        for (const auto &paragraph : std::as_const(chapter->paragraphList)) {
            const int bookIndex = int(paragraphs.size());
            paragraph->bookParagraphIndex = bookIndex;
            for (SentenceDataModel &sentence : paragraph->sentenceList)
                sentence.bookParagraphIndex = bookIndex;
            paragraphs.append(paragraph);
        }
        chapters.append(chapter);
    }
    tree.book = std::make_shared<BookDataModel>(bookInfo, std::move(chapters), std::move(paragraphs));
    return tree;
}

void writeParagraphCounts(const BookInfoModel &bookInfo, const QList<qsizetype> &counts)
{
    for (qsizetype c = 0; c < counts.size(); ++c) {
        if (counts[c] >= 0)
            bookInfo.chapterList->at(c)->paragraphLength = counts[c];
    }
}

} // namespace

const QString &BookDataParser::sentenceEndPattern()
{
    static const QString pattern = QStringLiteral(u"[\\.!?~。！？；;]+”*");
    return pattern;
}

QCoro::Task<std::shared_ptr<BookDataModel>>
BookDataParser::generateBookDataModel(std::shared_ptr<BookInfoModel> bookInfo)
{
    if (!bookInfo || !bookInfo->localPathList || bookInfo->localPathList->isEmpty())
        co_return {};
    const QString path = bookInfo->localPathList->last();
    auto tree = std::make_shared<Tree>();
    const std::function<void()> job = [path, bookInfo, tree] {
        auto text = std::make_shared<const QString>(TextDecoder::readUtf8File(path));
        *tree = buildTree(bookInfo, text);
    };
    co_await BookWork::run(job);
    if (!tree->book)
        co_return {};
    writeParagraphCounts(*bookInfo, tree->paragraphCounts);
    co_return tree->book;
}

QCoro::Task<std::shared_ptr<BookDataModel>>
BookDataParser::generateBookDataModelFrom(std::shared_ptr<BookInfoModel> bookInfo,
                                          std::shared_ptr<const QString> text)
{
    if (!bookInfo)
        co_return {};
    auto tree = std::make_shared<Tree>();
    const std::function<void()> job = [bookInfo, text, tree] { *tree = buildTree(bookInfo, text); };
    co_await BookWork::run(job);
    if (!tree->book)
        co_return {};
    writeParagraphCounts(*bookInfo, tree->paragraphCounts);
    co_return tree->book;
}

std::shared_ptr<BookDataModel>
BookDataParser::generateBookDataModel(const std::shared_ptr<BookInfoModel> &bookInfo,
                                      std::shared_ptr<const QString> text)
{
    Tree tree = buildTree(bookInfo, text);
    if (tree.book)
        writeParagraphCounts(*bookInfo, tree.paragraphCounts);
    return tree.book;
}

std::shared_ptr<ChapterDataModel>
BookDataParser::generateChapterDataModel(const std::shared_ptr<ChapterInfoModel> &chapter,
                                         const std::shared_ptr<const QString> &text)
{
    if (!chapter->locationStart || !chapter->locationEnd
        || *chapter->locationStart >= *chapter->locationEnd || !text || text->isEmpty())
        return nullptr;
    auto data = std::make_shared<ChapterDataModel>();
    data->paragraphList = generateParagraphDataModelList(chapter, text);
    return data;
}

QList<std::shared_ptr<ParagraphDataModel>>
BookDataParser::generateParagraphDataModelList(const std::shared_ptr<ChapterInfoModel> &chapter,
                                               const std::shared_ptr<const QString> &text)
{
    QList<std::shared_ptr<ParagraphDataModel>> paragraphs;
    if (!chapter->locationStart || !chapter->locationEnd
        || *chapter->locationStart >= *chapter->locationEnd || !text || text->isEmpty())
        return paragraphs;
    // A stale record may reach past a text that changed since; keep to the text.
    const qsizetype start = qBound<qsizetype>(0, *chapter->locationStart, text->size());
    const qsizetype end = qBound<qsizetype>(start, *chapter->locationEnd + 1, text->size());
    const QStringView whole(*text);
    const auto source =
        std::make_shared<const SentenceDataModel::Source>(SentenceDataModel::Source{chapter, text});
    qsizetype lineStart = start;
    while (lineStart < end) {
        qsizetype lineEnd = whole.indexOf(u'\n', lineStart);
        if (lineEnd < 0 || lineEnd > end)
            lineEnd = end;
        const QStringView line = BookText::trimmed(whole.mid(lineStart, lineEnd - lineStart));
        if (!line.isEmpty()) {
            const qsizetype offset = line.data() - whole.data();
            const int n = int(paragraphs.size());
            if (line.size() >= kParagraphLength)
                paragraphs += generateSplitParagraphDataModelList(source, offset, line.size(), n);
            else
                paragraphs.append(paragraphOf(source, n, offset, line.size()));
        }
        lineStart = lineEnd + 1;
    }
    return paragraphs;
}

QList<std::shared_ptr<ParagraphDataModel>> BookDataParser::generateSplitParagraphDataModelList(
    const std::shared_ptr<const SentenceDataModel::Source> &source, qsizetype lineStart,
    qsizetype lineLength, int firstIndex)
{
    const QStringView line = QStringView(*source->text).mid(lineStart, lineLength);
    Pieces pieces = splitBySpaceOrFullStop(line);
    if (pieces.size() == 1)
        pieces = splitByForceCutLength(line, kParagraphLength);
    // Groups of whole pieces, at most 500 units unless one piece alone is longer.
    Pieces groups{{0, 0}};
    for (const auto &[offset, length] : std::as_const(pieces)) {
        if (groups.last().second + length > kParagraphLength)
            groups.append({offset, 0});
        groups.last().second += length;
    }
    QList<std::shared_ptr<ParagraphDataModel>> paragraphs;
    for (const auto &[offset, length] : std::as_const(groups))
        paragraphs.append(
            paragraphOf(source, firstIndex + int(paragraphs.size()), lineStart + offset, length));
    return paragraphs;
}

QList<SentenceDataModel> BookDataParser::generateSentenceDataModelList(
    const std::shared_ptr<const SentenceDataModel::Source> &source, int chapterParagraphIndex,
    qsizetype start, qsizetype length)
{
    QList<SentenceDataModel> sentences;
    if (length <= 0)
        return sentences;
    const Pieces pieces = splitBySpaceOrFullStop(QStringView(*source->text).mid(start, length));
    sentences.reserve(pieces.size());
    for (const auto &[offset, pieceLength] : pieces)
        sentences.append(SentenceDataModel(source, chapterParagraphIndex, int(sentences.size()),
                                           start + offset, pieceLength));
    return sentences;
}

QList<std::pair<qsizetype, qsizetype>> BookDataParser::splitBySpaceOrFullStop(QStringView text)
{
    // The sentence-end rule scanned by hand: a run of sentence ends, then any closing quotes.
    const auto isEnd = [](char16_t c) {
        switch (c) {
        case u'.': case u'!': case u'?': case u'~': case u';':
        case u'。': case u'！': case u'？': case u'；':
            return true;
        default:
            return false;
        }
    };
    Pieces pieces;
    const qsizetype size = text.size();
    const char16_t *units = text.utf16();
    qsizetype start = 0;
    qsizetype at = 0;
    while (at < size) {
        if (!isEnd(units[at])) {
            ++at;
            continue;
        }
        while (at < size && isEnd(units[at]))
            ++at;
        while (at < size && units[at] == u'”')
            ++at;
        pieces.append({start, at - start});
        start = at;
    }
    if (start < size)
        pieces.append({start, size - start});
    return pieces;
}

QList<std::pair<qsizetype, qsizetype>> BookDataParser::splitByForceCutLength(QStringView text,
                                                                             qsizetype cutLength)
{
    Pieces cuts;
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = qMin(start + cutLength, text.size());
        if (end < text.size() && end - start > 1 && text[end - 1].isHighSurrogate()
            && text[end].isLowSurrogate())
            --end;
        cuts.append({start, end - start});
        start = end;
    }
    return cuts;
}

QCoro::Task<QString> BookDataParser::convertGBKToUTF8(QByteArray bytes)
{
    auto text = std::make_shared<QString>();
    const std::function<void()> job = [bytes, text] { *text = TextDecoder::gbk(bytes); };
    co_await BookWork::run(job);
    co_return *text;
}
