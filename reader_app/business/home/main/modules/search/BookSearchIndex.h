#pragma once

#include <QString>
#include <QStringView>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

class BookDataModel;
class ParagraphDataModel;
class SentenceDataModel;

// Every sentence of one text tree in book order, laid out for finding a text in the whole book
// at once. Most sentences are pieces of the book's one text, so instead of asking each sentence
// the index runs one search over each stretch of text and maps every hit to the sentence that
// wholly holds it. Reads only the parsed texts, which nothing changes, so a worker may search
// while the UI thread works on the tree; the index keeps the tree alive.
class BookSearchIndex {
public:
    // Position of a sentence in the tree: its paragraph in `paragraphList`, its place in the
    // paragraph's `sentenceList`.
    struct Ref {
        int paragraph;
        int sentence;
    };

    explicit BookSearchIndex(std::shared_ptr<BookDataModel> book);

    const std::shared_ptr<BookDataModel> &book() const { return _book; }

    // Lays the sentences out; once, on first need, on whichever thread comes first.
    void ensureBuilt() const;
    // Number of sentences (all of them, also empty ones).
    qsizetype size() const;

    // The sentences whose parsed text contains `keyword` (plain, case-sensitive), as indices
    // into the sentence list, in book order. Gives up early, answering what it has, once
    // `cancelled` is set. An empty keyword finds nothing.
    std::vector<int> match(QStringView keyword, const std::atomic_bool *cancelled = nullptr) const;

    Ref ref(int index) const;

private:
    struct Segment {
        // Start of the text the sentences of the segment are pieces of.
        const QChar *base;
        qsizetype from;
        qsizetype to;
        // Sentences [first, end) of `_starts` / `_ends` / `_sentence`.
        qsizetype first;
        qsizetype end;
    };

    void _build() const;

    std::shared_ptr<BookDataModel> _book;
    mutable std::once_flag _built;
    mutable std::vector<Ref> _refs;
    // Only sentences with text appear below; `_sentence` maps them back to `_refs`.
    mutable std::vector<qsizetype> _starts;
    mutable std::vector<qsizetype> _ends;
    mutable std::vector<int> _sentence;
    mutable std::vector<Segment> _segments;
};
