#pragma once

#include <QString>
#include <QStringView>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class BookDataModel;

// Finds a text in the parsed text of a whole tree at once. The sentences are pieces of the
// book's one text, so instead of asking each sentence the index runs one search over each
// stretch of text and maps every hit to the sentence that wholly holds it: through where each
// paragraph starts (8 bytes a paragraph), then through the paragraph's few sentences. Reads only
// the parsed texts, which nothing changes, so a worker may lay it out and search while the UI
// thread works on the tree; the index keeps the tree alive.
class BookSearchIndex {
public:
    // Position of a sentence in the tree: its paragraph in `paragraphList`, its place in the
    // paragraph's `sentenceList`.
    struct Ref {
        int paragraph;
        int sentence;
        bool operator==(const Ref &) const = default;
    };

    explicit BookSearchIndex(std::shared_ptr<BookDataModel> book);

    const std::shared_ptr<BookDataModel> &book() const { return _book; }

    // Lays the paragraphs out; once, on whichever thread comes first, while the others wait.
    // `beforeLayout` runs first when this call is the one that lays out (tests hold it there).
    void ensureBuilt(const std::function<void()> &beforeLayout = nullptr) const;
    // Nobody will search this index any more (its book was closed or replaced): a layout still
    // running stops early, so the tree it holds is freed sooner.
    void abandon() { _abandoned.store(true, std::memory_order_relaxed); }
    // Number of sentences (all of them, also empty ones).
    qsizetype size() const;

    // The sentences whose parsed text contains `keyword` (plain, case-sensitive), in book
    // order. Gives up early, answering what it has, once `cancelled` is set. An empty keyword
    // finds nothing.
    std::vector<Ref> match(QStringView keyword, const std::atomic_bool *cancelled = nullptr) const;

private:
    struct Segment {
        // Start of the text the paragraphs of the segment are pieces of.
        const QChar *base;
        qsizetype from;
        qsizetype to;
        // Paragraph entries [first, end) of `_starts` / `_paragraphs`.
        qsizetype first;
        qsizetype end;
    };

    void _build() const;
    void _matchSegment(const Segment &segment, QStringView keyword, std::vector<Ref> &found) const;
    void _matchLoose(int paragraph, QStringView keyword, std::vector<Ref> &found) const;

    std::shared_ptr<BookDataModel> _book;
    std::atomic_bool _abandoned{false};
    mutable std::once_flag _built;
    mutable qsizetype _sentences = 0;
    // Paragraphs with text whose sentences lie in order in one text: where each starts, and
    // which paragraph it is.
    mutable std::vector<qint32> _starts;
    mutable std::vector<qint32> _paragraphs;
    mutable std::vector<Segment> _segments;
    // Paragraphs whose sentences are not pieces of one text in order; searched sentence by
    // sentence, in book order among the segments.
    mutable std::vector<qint32> _loose;
};
