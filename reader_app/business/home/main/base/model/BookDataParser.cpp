#include "business/home/main/base/model/BookDataParser.h"

#include "business/home/main/base/model/BookText.h"
#include "business/home/main/base/model/BookTextCache.h"
#include "business/home/main/base/model/BookWork.h"
#include "business/home/main/base/model/TextDecoder.h"
#include "framework/utils/HeapTrim.h"
#include "framework/utils/LargeText.h"
#include "framework/utils/Workers.h"

#include <bit>
#include <limits>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

using Pieces = QList<std::pair<qsizetype, qsizetype>>;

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

#ifdef __SSE2__
// Eight units of `units` from `at`, each all ones where it is one of `marks`.
template <size_t N>
__m128i matchBlock(const char16_t *units, qsizetype at, const __m128i (&marks)[N])
{
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i *>(units + at));
    __m128i found = _mm_cmpeq_epi16(block, marks[0]);
    for (size_t m = 1; m < N; ++m)
        found = _mm_or_si128(found, _mm_cmpeq_epi16(block, marks[m]));
    return found;
}
#endif

// The first line feed in [at, end), or `end`.
Q_ALWAYS_INLINE qsizetype findLineFeed(const char16_t *units, qsizetype at, qsizetype end)
{
#ifdef __SSE2__
    const __m128i lineFeed[] = {_mm_set1_epi16(short(u'\n'))};
    for (; at + 8 <= end; at += 8) {
        if (const int mask = _mm_movemask_epi8(matchBlock(units, at, lineFeed)))
            return at + std::countr_zero(unsigned(mask)) / 2;
    }
#endif
    while (at < end && units[at] != u'\n')
        ++at;
    return at;
}

// The first sentence end in [at, end), or `end`. Books are mostly ideographs between sentence
// ends, so eight units are tested at once where the processor allows.
Q_ALWAYS_INLINE qsizetype findSentenceEnd(const char16_t *units, qsizetype at, qsizetype end)
{
#ifdef __SSE2__
    const __m128i ends[] = {
        _mm_set1_epi16(short(u'.')), _mm_set1_epi16(short(u'!')), _mm_set1_epi16(short(u'?')),
        _mm_set1_epi16(short(u'~')), _mm_set1_epi16(short(u';')), _mm_set1_epi16(short(u'。')),
        _mm_set1_epi16(short(u'！')), _mm_set1_epi16(short(u'？')), _mm_set1_epi16(short(u'；')),
    };
    for (; at + 8 <= end; at += 8) {
        if (const int mask = _mm_movemask_epi8(matchBlock(units, at, ends)))
            return at + std::countr_zero(unsigned(mask)) / 2;
    }
#endif
    while (at < end && !isSentenceEnd(units[at]))
        ++at;
    return at;
}

// The sentence-end rule scanned by hand: a run of sentence ends, then any closing quotes. Calls
// `piece(start, length)` for each piece of [start, end), the rest after the last end included.
template <typename Piece>
void scanSentences(const char16_t *units, qsizetype start, qsizetype end, Piece &&piece)
{
    qsizetype at = start;
    while ((at = findSentenceEnd(units, at, end)) < end) {
        ++at;
        // Mostly one end and then the next sentence: that case without the loops' branches.
        if (at < end && (isSentenceEnd(units[at]) || units[at] == u'”')) {
            while (at < end && isSentenceEnd(units[at]))
                ++at;
            while (at < end && units[at] == u'”')
                ++at;
        }
        piece(start, at - start);
        start = at;
    }
    if (start < end)
        piece(start, end - start);
}

// A large book has hundreds of thousands of paragraphs.
static_assert(sizeof(void *) != 8 || sizeof(ParagraphDataModel) == 40);

// Places for the paragraphs of many chapters in one piece of memory, which takes huge pages when
// large: a book's paragraphs are tens of megabytes written at once, and fresh memory faulted in
// page by page costs more than making them. The memory goes with the last chapter.
class ParagraphSlab {
public:
    explicit ParagraphSlab(qsizetype count) : _count(count)
    {
        if (bytes() >= kLarge)
            _places = static_cast<ParagraphDataModel *>(LargeText::allocatePages(bytes()));
        if (!_places)
            _places = static_cast<ParagraphDataModel *>(::operator new(size_t(bytes())));
        else
            _pages = true;
    }
    ~ParagraphSlab()
    {
        if (_pages)
            LargeText::freePages(_places, bytes());
        else
            ::operator delete(_places);
    }
    ParagraphSlab(const ParagraphSlab &) = delete;
    ParagraphSlab &operator=(const ParagraphSlab &) = delete;

    // The next `count` places, unconstructed.
    ParagraphDataModel *take(qsizetype count)
    {
        Q_ASSERT(_used + count <= _count);
        ParagraphDataModel *places = _places + _used;
        _used += count;
        return places;
    }

private:
    static constexpr qsizetype kLarge = 4 * 1024 * 1024;

    qsizetype bytes() const { return qMax<qsizetype>(1, _count) * qsizetype(sizeof(ParagraphDataModel)); }

    ParagraphDataModel *_places = nullptr;
    bool _pages = false;
    qsizetype _count;
    qsizetype _used = 0;
};

// One chapter's paragraphs in a slab; each paragraph's pointer shares it.
struct ChapterParagraphs {
    std::shared_ptr<ParagraphSlab> slab;
    ParagraphDataModel *first = nullptr;
    qsizetype count = 0;

    ~ChapterParagraphs() { std::destroy_n(first, count); }
};

struct Span {
    qsizetype start;
    qsizetype length;
};

// One chapter's paragraphs and sentences as offsets into the text, found in one pass over it
// before any object is made. Kept per worker and cleared per chapter, so its arrays are
// allocated only while they grow.
struct ChapterBounds {
    // Each sentence's place in the text, in reading order.
    std::vector<Span> sentences;
    // Per paragraph the index of its first sentence, and one more entry: the end.
    std::vector<qsizetype> firstSentence;
    // A long line's pieces and their groups, while it is cut into paragraphs.
    std::vector<Span> pieces;
    std::vector<Span> groups;

    qsizetype paragraphCount() const { return qsizetype(firstSentence.size()) - 1; }

    void endParagraph() { firstSentence.push_back(qsizetype(sentences.size())); }

    // Paragraphs of at most `kParagraphLength` units made of whole sentences (unless one sentence
    // alone is longer), or of forced cuts when the line has no sentence end before its end. The
    // line's sentences are already in `sentences` from `firstOfLine` on.
    void cutLongLine(QStringView line, qsizetype lineStart, size_t firstOfLine)
    {
        pieces.assign(sentences.begin() + qsizetype(firstOfLine), sentences.end());
        sentences.resize(firstOfLine);
        if (pieces.size() == 1) {
            // The line's only sentence end closes it, so every cut is a sentence of its own.
            pieces.clear();
            for (const auto &[offset, length] :
                 BookDataParser::splitByForceCutLength(line, BookDataParser::kParagraphLength))
                pieces.push_back({lineStart + offset, length});
        }
        // The first group may stay empty: an empty paragraph when the first piece is too long.
        groups.assign(1, {lineStart, 0});
        for (const Span &piece : pieces) {
            if (groups.back().length + piece.length > BookDataParser::kParagraphLength)
                groups.push_back({piece.start, 0});
            groups.back().length += piece.length;
        }
        // A group holds whole pieces, and a piece scanned alone is the same piece.
        auto piece = pieces.cbegin();
        for (const Span &group : groups) {
            for (; piece != pieces.cend() && piece->start < group.start + group.length; ++piece)
                sentences.push_back(*piece);
            endParagraph();
        }
    }

    void addSentences(const char16_t *units, qsizetype start, qsizetype end)
    {
        scanSentences(units, start, end,
                      [this](qsizetype offset, qsizetype length) { sentences.push_back({offset, length}); });
    }

    // The lines of [start, end) as paragraphs, each trimmed; blank lines give none. Only
    // counting, a line short of a long one needs no sentences.
    void addLines(const char16_t *units, qsizetype start, qsizetype end, bool withSentences)
    {
        qsizetype lineStart = start;
        while (lineStart < end) {
            const qsizetype lineEnd = findLineFeed(units, lineStart, end);
            qsizetype first = lineStart;
            qsizetype last = lineEnd;
            while (first < last && BookText::isSpace(units[first]))
                ++first;
            while (last > first && BookText::isSpace(units[last - 1]))
                --last;
            if (last - first >= BookDataParser::kParagraphLength) {
                const size_t firstOfLine = sentences.size();
                addSentences(units, first, last);
                cutLongLine(QStringView(units + first, last - first), first, firstOfLine);
            } else if (last > first) {
                if (withSentences)
                    addSentences(units, first, last);
                endParagraph();
            }
            lineStart = lineEnd + 1;
        }
    }

    // The chapter's bounds; false, with none, when the chapter is null, its range unset or
    // shorter than two units, or the text empty.
    bool scan(const ChapterInfoModel *chapter, const QString &text, bool withSentences = true)
    {
        sentences.clear();
        firstSentence.assign(1, 0);
        if (!chapter || !chapter->locationStart || !chapter->locationEnd
            || *chapter->locationStart >= *chapter->locationEnd || text.isEmpty())
            return false;
        // A stale record may reach past a text that changed since; keep to the text.
        const qsizetype start = qBound<qsizetype>(0, *chapter->locationStart, text.size());
        const qsizetype end = qBound<qsizetype>(start, *chapter->locationEnd + 1, text.size());
        addLines(QStringView(text).utf16(), start, end, withSentences);
        return true;
    }

    // Where each paragraph's first sentence starts; an empty paragraph takes the next one's
    // start, and one at the end a start past every sentence.
    std::vector<qint32> paragraphStarts() const
    {
        std::vector<qint32> starts(static_cast<size_t>(paragraphCount()));
        qint32 next = std::numeric_limits<qint32>::max();
        for (size_t p = starts.size(); p-- > 0;) {
            if (firstSentence[p] < firstSentence[p + 1])
                next = qint32(sentences[size_t(firstSentence[p])].start);
            starts[p] = next;
        }
        return starts;
    }

    // The scanned chapter's objects, its paragraphs in places of `slab`. With `book`, the
    // book-wide list, they are numbered from `bookIndex` and take their places in it.
    std::shared_ptr<ChapterDataModel> chapterData(const std::shared_ptr<ChapterInfoModel> &chapter,
                                                  const std::shared_ptr<const QString> &text,
                                                  const std::shared_ptr<ParagraphSlab> &slab,
                                                  std::shared_ptr<ParagraphDataModel> *book,
                                                  qsizetype bookIndex) const
    {
        auto data = std::make_shared<ChapterDataModel>();
        const qsizetype count = paragraphCount();
        if (count == 0)
            return data;
        SentenceDataModel::Source source(chapter, text,
                                         book ? std::optional<int>(int(bookIndex)) : std::nullopt,
                                         paragraphStarts(), qsizetype(sentences.size()));
        auto block = std::make_shared<ChapterParagraphs>(ChapterParagraphs{slab});
        block->first = slab->take(count);
        std::uninitialized_value_construct_n(block->first, count);
        block->count = count;
        data->paragraphList.reserve(count);
        for (qsizetype p = 0; p < count; ++p) {
            ParagraphDataModel &paragraph = block->first[p];
            const int number = book ? int(bookIndex + p) : 0;
            paragraph.bookParagraphIndex = number;
            const qsizetype first = firstSentence[size_t(p)];
            const qsizetype last = firstSentence[size_t(p) + 1];
            paragraph.sentenceList.reserve(last - first);
            for (qsizetype k = first; k < last; ++k) {
                const Span &span = sentences[size_t(k)];
                paragraph.sentenceList.emplaceBack(source, int(p), int(k - first), span.start,
                                                   span.length);
            }
            data->paragraphList.append(std::shared_ptr<ParagraphDataModel>(block, &paragraph));
            if (book)
                book[bookIndex + p] = data->paragraphList.last();
        }
        return data;
    }
};

std::shared_ptr<ChapterDataModel> chapterData(const std::shared_ptr<ChapterInfoModel> &chapter,
                                              const std::shared_ptr<const QString> &text)
{
    ChapterBounds bounds;
    if (!text || !bounds.scan(chapter.get(), *text))
        return nullptr;
    const auto slab = std::make_shared<ParagraphSlab>(bounds.paragraphCount());
    return bounds.chapterData(chapter, text, slab, nullptr, 0);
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
    tree.chapterText = BookInfoModel::chapterListTextOf(infos, tree.paragraphCounts);
}

// Chapters are independent, so a large book is built in two halves of about equal text, the
// first on the other worker.
constexpr qsizetype kParallelUnits = 4 * 1024 * 1024;

// The chapters [from, to) of the book, counted first and then made: scanning is cheap beside
// making the objects, and with the counts known the objects get their final numbers at once.
struct Half {
    const BookInfoModel::ChapterList &infos;
    const std::shared_ptr<const QString> &text;
    qsizetype from;
    qsizetype to;
    ChapterBounds bounds;
    // How many paragraphs the half has, and how many of them the book-wide list takes: those
    // of chapters with an index.
    qsizetype paragraphs = 0;
    qsizetype numbered = 0;

    // Each chapter's count goes to its place in `counts`.
    void count(qsizetype *counts)
    {
        for (qsizetype c = from; c < to; ++c) {
            if (!bounds.scan(infos[c].get(), *text, false))
                continue;
            counts[c] = bounds.paragraphCount();
            paragraphs += bounds.paragraphCount();
            if (infos[c]->index)
                numbered += bounds.paragraphCount();
        }
    }

    // Numbered across the book from `bookIndex`, the places of `book` from there on filled.
    void make(std::shared_ptr<ParagraphDataModel> *book, qsizetype bookIndex,
              std::shared_ptr<ChapterDataModel> *built)
    {
        const auto slab = std::make_shared<ParagraphSlab>(paragraphs);
        for (qsizetype c = from; c < to; ++c) {
            if (!bounds.scan(infos[c].get(), *text))
                continue;
            if (!infos[c]->index) {
                built[c] = bounds.chapterData(infos[c], text, slab, nullptr, 0);
                continue;
            }
            built[c] = bounds.chapterData(infos[c], text, slab, book, bookIndex);
            bookIndex += bounds.paragraphCount();
        }
    }
};

// The book-wide list with room for `count` paragraphs, all null.
QList<std::shared_ptr<ParagraphDataModel>> bookParagraphs(qsizetype count)
{
    QList<std::shared_ptr<ParagraphDataModel>> paragraphs;
    paragraphs.reserve(count);
    LargeText::adviseHugePages(paragraphs.data(), count * qsizetype(sizeof(paragraphs.first())));
    paragraphs.resize(count);
    return paragraphs;
}

// A tree goes on a book worker, wherever its last holder lets go of it: a large book's is
// hundreds of thousands of objects, long to destroy on the UI thread.
std::shared_ptr<BookDataModel> disposedOnWorkers(BookDataModel *tree)
{
    return std::shared_ptr<BookDataModel>(tree, [](BookDataModel *done) {
        BookWork::dispose([done] { delete done; });
    });
}

// The chapters in record order (null where a chapter yields none) and the book-wide paragraph
// list, numbered in order. The paragraph counts go to `counts` before any object is made, and
// `meanwhile` runs on the calling thread while the other worker may still be making objects.
std::pair<QList<std::shared_ptr<ChapterDataModel>>, QList<std::shared_ptr<ParagraphDataModel>>>
buildChapters(const BookInfoModel::ChapterList &infos, const std::shared_ptr<const QString> &text,
              QList<qsizetype> &counts, const std::function<void()> &meanwhile)
{
    counts.fill(-1, infos.size());
    // Both workers write into these lists, each at its own places, so neither may reallocate.
    qsizetype *countOf = counts.data();
    QList<std::shared_ptr<ChapterDataModel>> built(infos.size());
    std::shared_ptr<ChapterDataModel> *chapterOf = built.data();
    qsizetype middle = 0;
    if (text->size() >= kParallelUnits && infos.size() > 1) {
        while (middle < infos.size()
               && (!infos[middle] || infos[middle]->locationStart.value_or(0) < text->size() / 2))
            ++middle;
    }
    if (middle == 0 || middle == infos.size()) {
        Half whole{infos, text, 0, infos.size(), {}};
        whole.count(countOf);
        QList<std::shared_ptr<ParagraphDataModel>> paragraphs = bookParagraphs(whole.numbered);
        whole.make(paragraphs.data(), 0, chapterOf);
        meanwhile();
        return {std::move(built), std::move(paragraphs)};
    }
    Half first{infos, text, 0, middle, {}};
    Half second{infos, text, middle, infos.size(), {}};
    // The second half's numbers start after the first half's paragraphs. The other worker reads
    // the halves and writes into `built`: each worker is joined before they go.
    Alongside firstCounted([&first, countOf] { first.count(countOf); });
    second.count(countOf);
    firstCounted.wait();
    QList<std::shared_ptr<ParagraphDataModel>> paragraphs = bookParagraphs(first.numbered + second.numbered);
    std::shared_ptr<ParagraphDataModel> *book = paragraphs.data();
    Alongside firstMade([&first, chapterOf, book] { first.make(book, 0, chapterOf); });
    second.make(book, first.numbered, chapterOf);
    meanwhile();
    firstMade.wait();
    return {std::move(built), std::move(paragraphs)};
}

Tree buildTree(const std::shared_ptr<BookInfoModel> &bookInfo,
               const std::shared_ptr<const QString> &text)
{
    Tree tree;
    if (text->isEmpty())
        return tree;
    const BookInfoModel::ChapterList infos =
        bookInfo->chapterList ? *bookInfo->chapterList : BookInfoModel::ChapterList();
    auto [built, paragraphs] = buildChapters(infos, text, tree.paragraphCounts,
                                             [&] { prepareChapterText(tree, infos); });
    QList<std::shared_ptr<ChapterDataModel>> chapters;
    for (qsizetype c = 0; c < infos.size(); ++c) {
        if (built[c] && infos[c]->index)
            chapters.append(std::move(built[c]));
    }
    tree.book = disposedOnWorkers(new BookDataModel(bookInfo, std::move(chapters), std::move(paragraphs)));
    tree.infos = infos;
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
        // What was let go of before (a record and rows replaced on the UI thread, whose heap the
        // workers do not use) goes back to the system before the tree takes its own.
        trimHeap();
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
    return chapterData(chapter, text);
}

QList<std::pair<qsizetype, qsizetype>> BookDataParser::splitBySpaceOrFullStop(QStringView text)
{
    Pieces pieces;
    scanSentences(text.utf16(), 0, text.size(),
                  [&](qsizetype offset, qsizetype length) { pieces.append({offset, length}); });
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
