#pragma once

#include "business/home/main/base/model/ChapterInfoModel.h"

#include <QString>
#include <QStringView>

#include <memory>
#include <optional>

// One sentence of the text tree: the unit the reader marks and speech speaks. Its original text
// is a view into the book's one shared text, so the tree holds no second copy of the book; only
// a sentence whose display text a filter replaced owns a text of its own. A book has millions of
// sentences, so the chapter and the text are reached through one pointer with a count of its
// own, shared per chapter, which also numbers the chapter's paragraphs across the book: a
// sentence is 24 bytes.
class SentenceDataModel {
    struct Shared;

public:
    // What the sentences of one chapter share: the chapter record, the book's text and the book
    // paragraph number of the chapter's first paragraph (none: the chapter's paragraphs are not
    // numbered across the book, and their sentences say 0). The references of the `sentences`
    // about to be made from it, on one thread, are counted at once.
    class Source {
    public:
        Source(std::shared_ptr<ChapterInfoModel> chapterInfo, std::shared_ptr<const QString> text,
               std::optional<int> firstBookParagraph, qsizetype sentences);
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
    // The piece [start, start + length) of the source's text.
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

    int chapterParagraphIndex = 0;
    int sentenceIndex = 0;

    int bookParagraphIndex() const;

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
    qint32 _start = 0;
    qint32 _length = 0;
    // The chapter's shared part, or a part of the sentence's own once a filter replaced its
    // display text; both are never changed once made, so copies share them.
    Shared *_shared = nullptr;
};
