#pragma once

#include "business/home/main/base/model/ChapterInfoModel.h"

#include <QString>
#include <QStringView>

#include <memory>
#include <optional>
#include <vector>

// One sentence of the text tree: the unit the reader marks and speech speaks. Its original text
// is a view into the book's one shared text, so the tree holds no second copy of the book; only
// a sentence whose display text a filter replaced owns a text of its own. A book has millions of
// sentences, so a sentence is 16 bytes: its place in the text, its length and index packed
// together, and one pointer with a count of its own to what its chapter's sentences share (the
// chapter record, the text, and where each of the chapter's paragraphs starts, from which its
// paragraph numbers follow). A sentence whose numbers do not fit has a shared part of its own.
class SentenceDataModel {
    struct Shared;

public:
    // What the sentences of one chapter share: the chapter record, the book's text, the book
    // paragraph number of the chapter's first paragraph (none: the chapter's paragraphs are not
    // numbered across the book, and their sentences say 0) and where in the text each paragraph's
    // first sentence starts (an empty paragraph: where the next one's does). The references of
    // the `sentences` about to be made from it, on one thread, are counted at once.
    class Source {
    public:
        Source(std::shared_ptr<ChapterInfoModel> chapterInfo, std::shared_ptr<const QString> text,
               std::optional<int> firstBookParagraph, std::vector<qint32> paragraphStarts,
               qsizetype sentences);
        ~Source();
        Source(const Source &) = delete;
        Source &operator=(const Source &) = delete;

    private:
        friend class SentenceDataModel;
        Shared *claim();

        Shared *_shared;
        qsizetype _unclaimed;
    };

    SentenceDataModel() = default;
    // The piece [start, start + length) of the source's text, the `sentenceIndex`th sentence of
    // the chapter's `chapterParagraphIndex`th paragraph.
    SentenceDataModel(Source &source, int chapterParagraphIndex, int sentenceIndex, qsizetype start,
                      qsizetype length);
    // A sentence with a text of its own (the reader's filtered and copied sentences).
    SentenceDataModel(std::shared_ptr<ChapterInfoModel> chapterInfo, int chapterParagraphIndex,
                      int bookParagraphIndex, int sentenceIndex, const QString &originContent);

    SentenceDataModel(const SentenceDataModel &other);
    SentenceDataModel &operator=(const SentenceDataModel &other);
    SentenceDataModel(SentenceDataModel &&other) noexcept;
    SentenceDataModel &operator=(SentenceDataModel &&other) noexcept;
    ~SentenceDataModel();

    int chapterParagraphIndex() const;
    int bookParagraphIndex() const;
    int sentenceIndex() const;

    // The chapter record that holds the sentence (the book record's own object).
    std::shared_ptr<ChapterInfoModel> chapterInfo() const;
    // The text as cut from the book; never changes.
    QStringView originContent() const;
    // The text shown and spoken: the original until a filter replaces it.
    QString content() const;
    void setContent(const QString &content);
    // Back to the original text, dropping a text of its own.
    void resetContent();
    // Where the original text lies in the source's text.
    qsizetype originStart() const { return _start; }

private:
    // The part that holds the original text and the numbers.
    const Shared *original() const;

    // The chapter's shared part, or a part of the sentence's own (its numbers did not fit, it
    // has a text of its own, or a filter replaced its display text); never changed once made, so
    // copies share them.
    Shared *_shared = nullptr;
    qint32 _start = 0;
    // The length in the low bits and the index in the paragraph above them, while they fit.
    quint32 _packed = 0;
};
