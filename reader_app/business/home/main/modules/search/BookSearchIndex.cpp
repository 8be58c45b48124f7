/*
 * Lays a book's paragraphs out once into runs over their shared text, then answers a keyword with
 * the sentences that wholly hold it. _build groups paragraphs whose sentences sit in order in one
 * text into segments, recording each paragraph's start in _starts, and sends the rest to _loose.
 * match searches each segment's whole text with findFrom, maps every hit through _starts and then
 * through the paragraph's sentences, and scans loose paragraphs sentence by sentence. Layout runs
 * behind a once flag, so match and size lay out first, and every later caller sees the same
 * finished or abandoned layout.
 */
#include "business/home/main/modules/search/BookSearchIndex.h"

#include "business/home/main/base/model/BookDataModel.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

// First place at or after `from` where `needle` starts in `hay`, or -1. The first code unit is
// looked for with the vectorised single-character search; most candidates end there.
qsizetype findFrom(QStringView hay, qsizetype from, QStringView needle)
{
    // The needle must not be empty; match and _matchLoose ensure a keyword of at least one unit
    // before calling.
    const qsizetype k = needle.size();
    const QChar first = needle.front();
    const qsizetype last = hay.size() - k;
    const char16_t *data = hay.utf16();
    const char16_t *rest = needle.utf16() + 1;
    const size_t restBytes = size_t(k - 1) * sizeof(char16_t);
    while (from <= last) {
        // Searching only the first last + 1 units keeps the memcmp inside hay: with hay "abcab"
        // and needle "ab", last is 3, the 'a' at 0 matches, and a search from 1 finds the 'a' at
        // 3, whose 'b' at 4 is still in hay.
        const qsizetype at = hay.first(last + 1).indexOf(first, from);
        if (at < 0)
            return -1;
        if (std::memcmp(data + at + 1, rest, restBytes) == 0)
            return at;
        from = at + 1;
    }
    return -1;
}

// How often a layout looks whether it was abandoned.
constexpr int kAbandonCheck = 4096;

} // namespace

BookSearchIndex::BookSearchIndex(std::shared_ptr<BookDataModel> book)
    : _book(std::move(book))
{
}

// std::call_once runs the layout for the first caller and blocks the others until it returns;
// beforeLayout runs inside that call, so it also delays every waiting caller.
void BookSearchIndex::ensureBuilt(const std::function<void()> &beforeLayout) const
{
    std::call_once(_built, [this, &beforeLayout] {
        if (beforeLayout)
            beforeLayout();
        _build();
    });
}

// Counts the sentences of every non-null paragraph, because _build adds a paragraph's whole list
// before it skips empty texts.
qsizetype BookSearchIndex::size() const
{
    ensureBuilt();
    return _sentences;
}

void BookSearchIndex::_build() const
{
    // Without a book the index stays empty and every match returns nothing.
    if (!_book)
        return;
    const auto &paragraphs = _book->paragraphList;
    for (int p = 0; p < paragraphs.size(); ++p) {
        // Checked at paragraph 0 and at every 4096th after it; returning here leaves the vectors
        // partly filled, and the once flag still counts the layout as done.
        if (p % kAbandonCheck == 0 && _abandoned.load(std::memory_order_relaxed))
            return;
        const ParagraphDataModel *paragraph = paragraphs.at(p).get();
        if (!paragraph)
            continue;
        const QList<SentenceDataModel> &sentences = paragraph->sentenceList;
        _sentences += sentences.size();
        // The paragraph's stretch of text: its sentences must be pieces of one text, in order.
        const QChar *base = nullptr;
        qsizetype from = -1;
        qsizetype to = -1;
        bool inOrder = true;
        for (const SentenceDataModel &sentence : sentences) {
            const QStringView text = sentence.originContent();
            if (text.isEmpty())
                continue;
            const qsizetype start = sentence.originStart();
            // This is where the shared text would begin if the sentence sits at its originStart,
            // so sentences cut from one text give the same pointer. Another base, or a start
            // before the previous sentence's end, marks the paragraph as not one ordered stretch.
            const QChar *sentenceBase = text.data() - start;
            if (!base) {
                base = sentenceBase;
                from = start;
            } else if (sentenceBase != base || start < to) {
                inOrder = false;
                break;
            }
            to = start + text.size();
        }
        // A paragraph whose sentences are all empty has nothing to find and is recorded nowhere.
        if (!base)
            continue;
        // _starts holds 32-bit offsets, so a stretch that ends beyond qint32 range is searched as
        // loose.
        if (!inOrder || to > std::numeric_limits<qint32>::max()) {
            _loose.push_back(p);
            continue;
        }
        // A stretch goes on while the paragraphs come from the same text, in order, apart.
        if (_segments.empty() || _segments.back().base != base || from < _segments.back().to) {
            // A new segment's entry range starts empty at the current end of _starts, and the
            // lines below extend it by this paragraph. A paragraph starting exactly at the
            // previous segment's end continues it, so the gaps between paragraphs become part of
            // the searched text.
            const qsizetype at = qsizetype(_starts.size());
            _segments.push_back({base, from, to, at, at});
        }
        Segment &segment = _segments.back();
        segment.to = to;
        segment.end += 1;
        _starts.push_back(qint32(from));
        _paragraphs.push_back(p);
    }
    // The layout is final here, so spare capacity is given back.
    _starts.shrink_to_fit();
    _paragraphs.shrink_to_fit();
    _segments.shrink_to_fit();
}

// Scans the segment's text from `from` to `to`, gaps included, and records each sentence at most
// once, in rising position. Segments are laid out in paragraph order, so their hits arrive in book
// order. p always names a non-null paragraph, because only those enter _paragraphs.
void BookSearchIndex::_matchSegment(const Segment &segment, QStringView keyword, std::vector<Ref> &found) const
{
    const qsizetype k = keyword.size();
    const QStringView hay(segment.base + segment.from, segment.to - segment.from);
    const auto startsBegin = _starts.begin() + segment.first;
    const auto startsEnd = _starts.begin() + segment.end;
    const auto &paragraphs = _book->paragraphList;
    qsizetype from = 0;
    // A keyword longer than the hay makes the bound negative, and the loop never runs.
    while (from <= hay.size() - k) {
        const qsizetype at = findFrom(hay, from, keyword);
        if (at < 0)
            break;
        const qsizetype position = segment.from + at;
        // The last paragraph that starts at or before the hit; the segment starts with one.
        const auto next = std::upper_bound(startsBegin, startsEnd, position);
        const qsizetype entry = qsizetype(next - _starts.begin()) - 1;
        const int p = _paragraphs[size_t(entry)];
        // Past the paragraph's last sentence: on to the next paragraph.
        qsizetype resume = next != startsEnd ? *next : segment.to;
        const QList<SentenceDataModel> &sentences = paragraphs.at(p)->sentenceList;
        for (int s = 0; s < sentences.size(); ++s) {
            const SentenceDataModel &sentence = sentences.at(s);
            const qsizetype length = sentence.originContent().size();
            if (length == 0)
                continue;
            const qsizetype start = sentence.originStart();
            const qsizetype end = start + length;
            if (position < start) {
                // Between two sentences.
                resume = start;
                break;
            }
            if (position >= end)
                continue;
            // With a sentence at [20, 30) and a three-unit keyword, a hit at 25 is recorded; a hit
            // at 28 ends at 31 and is not.
            if (position + k <= end)
                found.push_back({p, s});
            // A later hit that starts inside this sentence ends past it too.
            resume = end;
            break;
        }
        // Moves on to resume unless that lies behind the hit. A recorded sentence is therefore
        // never reported twice, and hits in a gap jump straight to the next sentence.
        from = std::max(at + 1, resume - segment.from);
    }
}

// Sentences shorter than the keyword are skipped, empty ones included, which also keeps findFrom's
// needle no longer than its hay.
void BookSearchIndex::_matchLoose(int paragraph, QStringView keyword, std::vector<Ref> &found) const
{
    const QList<SentenceDataModel> &sentences = _book->paragraphList.at(paragraph)->sentenceList;
    for (int s = 0; s < sentences.size(); ++s) {
        const QStringView text = sentences.at(s).originContent();
        if (text.size() >= keyword.size() && findFrom(text, 0, keyword) >= 0)
            found.push_back({paragraph, s});
    }
}

// An empty keyword still lays the index out first. Cancellation is checked only between segments;
// loose paragraphs are always searched.
std::vector<BookSearchIndex::Ref> BookSearchIndex::match(QStringView keyword, const std::atomic_bool *cancelled) const
{
    ensureBuilt();
    std::vector<Ref> found;
    if (keyword.isEmpty())
        return found;
    for (const Segment &segment : _segments) {
        if (cancelled && cancelled->load(std::memory_order_relaxed))
            break;
        _matchSegment(segment, keyword, found);
    }
    // Segment hits are already in book order, so only interleaved loose hits need the sort, by
    // paragraph and then by sentence.
    if (!_loose.empty()) {
        for (const qint32 paragraph : _loose)
            _matchLoose(paragraph, keyword, found);
        std::sort(found.begin(), found.end(), [](const Ref &a, const Ref &b) {
            return a.paragraph != b.paragraph ? a.paragraph < b.paragraph : a.sentence < b.sentence;
        });
    }
    return found;
}
