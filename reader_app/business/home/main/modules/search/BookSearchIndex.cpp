#include "business/home/main/modules/search/BookSearchIndex.h"

#include "business/home/main/base/model/BookDataModel.h"

#include <algorithm>
#include <cstring>

namespace {

// First place at or after `from` where `needle` starts in `hay`, or -1. The first code unit is
// looked for with the vectorised single-character search; most candidates end there.
qsizetype findFrom(QStringView hay, qsizetype from, QStringView needle)
{
    const qsizetype k = needle.size();
    const QChar first = needle.front();
    const qsizetype last = hay.size() - k;
    const char16_t *data = hay.utf16();
    const char16_t *rest = needle.utf16() + 1;
    const size_t restBytes = size_t(k - 1) * sizeof(char16_t);
    while (from <= last) {
        const qsizetype at = hay.first(last + 1).indexOf(first, from);
        if (at < 0)
            return -1;
        if (std::memcmp(data + at + 1, rest, restBytes) == 0)
            return at;
        from = at + 1;
    }
    return -1;
}

} // namespace

BookSearchIndex::BookSearchIndex(std::shared_ptr<BookDataModel> book)
    : _book(std::move(book))
{
}

void BookSearchIndex::ensureBuilt() const
{
    std::call_once(_built, [this] { _build(); });
}

qsizetype BookSearchIndex::size() const
{
    ensureBuilt();
    return qsizetype(_refs.size());
}

BookSearchIndex::Ref BookSearchIndex::ref(int index) const
{
    ensureBuilt();
    return _refs.at(size_t(index));
}

void BookSearchIndex::_build() const
{
    if (!_book)
        return;
    const auto &paragraphs = _book->paragraphList;
    for (int p = 0; p < paragraphs.size(); ++p) {
        const ParagraphDataModel *paragraph = paragraphs.at(p).get();
        if (!paragraph)
            continue;
        const QList<SentenceDataModel> &sentences = paragraph->sentenceList;
        for (int s = 0; s < sentences.size(); ++s) {
            const int index = int(_refs.size());
            _refs.push_back({p, s});
            const QStringView text = sentences.at(s).originContent();
            if (text.isEmpty())
                continue;
            // The sentence's place in the text it is a piece of (its own text: at 0).
            const qsizetype start = sentences.at(s).originStart();
            const QChar *base = text.data() - start;
            const qsizetype end = start + text.size();
            // A stretch goes on while the pieces come from the same text, in order, apart.
            if (_segments.empty() || _segments.back().base != base || start < _segments.back().to) {
                const qsizetype at = qsizetype(_starts.size());
                _segments.push_back({base, start, end, at, at});
            }
            Segment &segment = _segments.back();
            segment.to = end;
            segment.end += 1;
            _starts.push_back(start);
            _ends.push_back(end);
            _sentence.push_back(index);
        }
    }
}

std::vector<int> BookSearchIndex::match(QStringView keyword, const std::atomic_bool *cancelled) const
{
    ensureBuilt();
    std::vector<int> found;
    const qsizetype k = keyword.size();
    if (k == 0)
        return found;
    for (const Segment &segment : _segments) {
        if (cancelled && cancelled->load(std::memory_order_relaxed))
            break;
        const QStringView hay(segment.base + segment.from, segment.to - segment.from);
        const auto startsBegin = _starts.begin() + segment.first;
        const auto startsEnd = _starts.begin() + segment.end;
        qsizetype from = 0;
        while (from <= hay.size() - k) {
            const qsizetype at = findFrom(hay, from, keyword);
            if (at < 0)
                break;
            const qsizetype position = segment.from + at;
            // The last sentence that starts at or before the hit.
            const auto next = std::upper_bound(startsBegin, startsEnd, position);
            const qsizetype j = qsizetype(next - _starts.begin()) - 1;
            if (j >= segment.first && position + k <= _ends[size_t(j)]) {
                found.push_back(_sentence[size_t(j)]);
                from = _ends[size_t(j)] - segment.from;
            } else {
                // No later hit that starts inside sentence j fits in it either.
                from = next != startsEnd ? std::max(at + 1, *next - segment.from) : hay.size();
            }
        }
    }
    return found;
}
