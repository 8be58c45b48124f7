#include "business/home/main/base/model/BookDataParser.h"

#include "business/home/main/base/model/BookText.h"
#include "business/home/main/base/model/BookTextCache.h"
#include "business/home/main/base/model/BookWork.h"
#include "business/home/main/base/model/TextDecoder.h"
#include "business/index/Index.h"

#include <QtConcurrent>

namespace {

using Pieces = QList<std::pair<qsizetype, qsizetype>>;

using Source = std::shared_ptr<const SentenceDataModel::Source>;

bool isSentenceEnd(char16_t c)
{
    switch (c) {
    case u'.': case u'!': case u'?': case u'~': case u';':
    case u'。': case u'！': case u'？': case u'；':
        return true;
    default:
        return false;
    }
}

// The sentence-end rule scanned by hand: a run of sentence ends, then any closing quotes. Calls
// `piece(offset, length)` for each piece of `text`, the rest after the last end included.
template <typename Piece>
void scanSentences(QStringView text, Piece &&piece)
{
    const qsizetype size = text.size();
    const char16_t *units = text.utf16();
    qsizetype start = 0;
    qsizetype at = 0;
    while (at < size) {
        if (!isSentenceEnd(units[at])) {
            ++at;
            continue;
        }
        while (at < size && isSentenceEnd(units[at]))
            ++at;
        while (at < size && units[at] == u'”')
            ++at;
        piece(start, at - start);
        start = at;
    }
    if (start < size)
        piece(start, size - start);
}

// One chapter's paragraphs and sentences as offsets into the text, found before any object is
// made. Kept per worker and cleared per chapter, so its arrays are allocated only while they grow.
struct ChapterBounds {
    // Each sentence's place in the text, in reading order.
    std::vector<std::pair<qsizetype, qsizetype>> sentences;
    // Per paragraph the index of its first sentence, and one more entry: the end.
    std::vector<qsizetype> firstSentence;
    // A long line's pieces and their groups, while it is cut into paragraphs.
    std::vector<std::pair<qsizetype, qsizetype>> pieces;
    std::vector<std::pair<qsizetype, qsizetype>> groups;

    void clear()
    {
        sentences.clear();
        firstSentence.clear();
        pieces.clear();
        groups.clear();
    }

    void addParagraph(QStringView whole, qsizetype start, qsizetype length)
    {
        firstSentence.push_back(qsizetype(sentences.size()));
        if (length <= 0)
            return;
        scanSentences(whole.mid(start, length), [&](qsizetype offset, qsizetype pieceLength) {
            sentences.emplace_back(start + offset, pieceLength);
        });
    }

    // Paragraphs of at most `kParagraphLength` units made of whole sentences (unless one sentence
    // alone is longer), or of forced cuts when the line has no sentence end before its end.
    void addLongLine(QStringView whole, qsizetype lineStart, qsizetype lineLength)
    {
        const QStringView line = whole.mid(lineStart, lineLength);
        pieces.clear();
        scanSentences(line, [&](qsizetype offset, qsizetype length) { pieces.emplace_back(offset, length); });
        if (pieces.size() == 1) {
            pieces.clear();
            for (const auto &cut : BookDataParser::splitByForceCutLength(line, BookDataParser::kParagraphLength))
                pieces.push_back(cut);
        }
        groups.assign(1, {0, 0});
        for (const auto &[offset, length] : pieces) {
            if (groups.back().second + length > BookDataParser::kParagraphLength)
                groups.emplace_back(offset, 0);
            groups.back().second += length;
        }
        for (const auto &[offset, length] : groups)
            addParagraph(whole, lineStart + offset, length);
    }

    // Lines of [start, end) as paragraphs, each trimmed; blank lines give none.
    void addLines(QStringView whole, qsizetype start, qsizetype end)
    {
        qsizetype lineStart = start;
        while (lineStart < end) {
            qsizetype lineEnd = whole.indexOf(u'\n', lineStart);
            if (lineEnd < 0 || lineEnd > end)
                lineEnd = end;
            const QStringView line = BookText::trimmed(whole.mid(lineStart, lineEnd - lineStart));
            if (!line.isEmpty()) {
                const qsizetype offset = line.data() - whole.data();
                if (line.size() >= BookDataParser::kParagraphLength)
                    addLongLine(whole, offset, line.size());
                else
                    addParagraph(whole, offset, line.size());
            }
            lineStart = lineEnd + 1;
        }
        firstSentence.push_back(qsizetype(sentences.size()));
    }

    // The paragraph objects, all of the chapter's in one allocation that each paragraph's
    // pointer shares.
    QList<std::shared_ptr<ParagraphDataModel>> paragraphs(const Source &source) const
    {
        const qsizetype count = qsizetype(firstSentence.size()) - 1;
        QList<std::shared_ptr<ParagraphDataModel>> list;
        if (count <= 0)
            return list;
        auto block = std::make_shared<std::vector<ParagraphDataModel>>(size_t(count));
        list.reserve(count);
        for (qsizetype p = 0; p < count; ++p) {
            ParagraphDataModel &paragraph = (*block)[size_t(p)];
            const qsizetype first = firstSentence[size_t(p)];
            const qsizetype last = firstSentence[size_t(p) + 1];
            paragraph.sentenceList.reserve(last - first);
            for (qsizetype k = first; k < last; ++k) {
                const auto &[start, length] = sentences[size_t(k)];
                paragraph.sentenceList.emplaceBack(source, int(p), int(k - first), start, length);
            }
            list.append(std::shared_ptr<ParagraphDataModel>(block, &paragraph));
        }
        return list;
    }
};

std::shared_ptr<ChapterDataModel> chapterData(const std::shared_ptr<ChapterInfoModel> &chapter,
                                              const std::shared_ptr<const QString> &text,
                                              ChapterBounds &bounds)
{
    if (!chapter->locationStart || !chapter->locationEnd
        || *chapter->locationStart >= *chapter->locationEnd || !text || text->isEmpty())
        return nullptr;
    // A stale record may reach past a text that changed since; keep to the text.
    const qsizetype start = qBound<qsizetype>(0, *chapter->locationStart, text->size());
    const qsizetype end = qBound<qsizetype>(start, *chapter->locationEnd + 1, text->size());
    bounds.clear();
    bounds.addLines(QStringView(*text), start, end);
    auto data = std::make_shared<ChapterDataModel>();
    data->paragraphList = bounds.paragraphs(
        std::make_shared<const SentenceDataModel::Source>(SentenceDataModel::Source{chapter, text}));
    return data;
}

struct Tree {
    std::shared_ptr<BookDataModel> book;
    // The chapter records it was built from, and per record the paragraph count to write back
    // (-1: left out of the tree).
    BookInfoModel::ChapterList infos;
    QList<qsizetype> paragraphCounts;
    // The record's chapter list text with those counts, made on the worker: the book list saves
    // the record right after an opening, and encoding thousands of chapters there would stall
    // the UI thread.
    std::optional<BookInfoModel::ChapterListText> chapterText;
};

void prepareChapterText(Tree &tree, const BookInfoModel::ChapterList &infos)
{
    QList<std::optional<ChapterInfoModel>> chapters;
    chapters.reserve(infos.size());
    for (qsizetype c = 0; c < infos.size(); ++c) {
        if (!infos[c]) {
            chapters.append(std::nullopt);
            continue;
        }
        ChapterInfoModel chapter = *infos[c];
        if (tree.paragraphCounts[c] >= 0)
            chapter.paragraphLength = tree.paragraphCounts[c];
        chapters.append(std::move(chapter));
    }
    tree.chapterText = BookInfoModel::chapterListTextOf(std::move(chapters));
}

// Chapters are independent, so a large book is built in two halves of about equal text, the
// first on the other worker; numbering across the book follows in order.
constexpr qsizetype kParallelUnits = 4 * 1024 * 1024;

QList<std::shared_ptr<ChapterDataModel>> buildChapters(const BookInfoModel::ChapterList &infos,
                                                       const std::shared_ptr<const QString> &text)
{
    QList<std::shared_ptr<ChapterDataModel>> built(infos.size());
    const auto buildRange = [&](qsizetype from, qsizetype to) {
        ChapterBounds bounds;
        for (qsizetype c = from; c < to; ++c) {
            if (infos[c])
                built[c] = chapterData(infos[c], text, bounds);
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
    tree.infos = infos;
    prepareChapterText(tree, infos);
    return tree;
}

// On the calling thread. The record's list may have been replaced meanwhile; the counts go to
// the list the tree was built from, and the prepared text is used only while it matches.
void writeParagraphCounts(const BookInfoModel &bookInfo, Tree &tree)
{
    for (qsizetype c = 0; c < tree.paragraphCounts.size(); ++c) {
        if (tree.paragraphCounts[c] >= 0)
            tree.infos.at(c)->paragraphLength = tree.paragraphCounts[c];
    }
    if (tree.chapterText)
        bookInfo.keepChapterListText(std::move(*tree.chapterText));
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
        *tree = buildTree(bookInfo, BookTextCache::read(path));
    };
    co_await BookWork::run(job);
    if (!tree->book)
        co_return {};
    writeParagraphCounts(*bookInfo, *tree);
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
    writeParagraphCounts(*bookInfo, *tree);
    co_return tree->book;
}

std::shared_ptr<BookDataModel>
BookDataParser::generateBookDataModel(const std::shared_ptr<BookInfoModel> &bookInfo,
                                      std::shared_ptr<const QString> text)
{
    Tree tree = buildTree(bookInfo, text);
    if (tree.book)
        writeParagraphCounts(*bookInfo, tree);
    return tree.book;
}

std::shared_ptr<ChapterDataModel>
BookDataParser::generateChapterDataModel(const std::shared_ptr<ChapterInfoModel> &chapter,
                                         const std::shared_ptr<const QString> &text)
{
    ChapterBounds bounds;
    return chapterData(chapter, text, bounds);
}

QList<std::pair<qsizetype, qsizetype>> BookDataParser::splitBySpaceOrFullStop(QStringView text)
{
    Pieces pieces;
    scanSentences(text, [&](qsizetype offset, qsizetype length) { pieces.append({offset, length}); });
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
