#pragma once

#include "business/home/main/base/model/ChapterInfoModel.h"
#include "business/home/main/base/model/ChapterRegexModel.h"
#include "business/home/main/base/model/CopyStamp.h"
#include "business/home/main/base/model/FilterTextModel.h"
#include "business/home/main/base/model/JsonOrderedValue.h"
#include "business/home/main/base/model/TextDigest.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

// The persisted description of one imported book. Shared by reference (std::shared_ptr) between
// the book list, the reader, the text tree and the filter dialog; its chapters are shared with
// the sentences of the tree. Its JSON is a stored format: 20 keys in a fixed order, nulls written;
// a record of an earlier version lacks the last one, "textDigest", or the last two ("copyStamps"
// too), and reads with them null.
// Like the rest of the record, the stored text is made on one thread at a time.
class BookInfoModel {
public:
    using ChapterList = QList<std::shared_ptr<ChapterInfoModel>>;

    // The fields the constructor takes; every other field starts null.
    struct Init {
        std::optional<QString> name = std::nullopt;
        std::optional<QString> customName = std::nullopt;
        std::optional<QString> pathExtension = std::nullopt;
        std::optional<QStringList> localPathList = std::nullopt;
        std::optional<ChapterList> chapterList = std::nullopt;
        std::optional<qint64> chapterIndex = std::nullopt;
        std::optional<qint64> paragraphIndex = std::nullopt;
        std::optional<qint64> sentenceIndex = std::nullopt;
        std::optional<double> progress = std::nullopt;
        std::optional<QList<FilterTextModel>> filterTextList = std::nullopt;
    };

    BookInfoModel() = default;
    explicit BookInfoModel(Init init);

    std::optional<QString> name;
    std::optional<QString> customName;
    std::optional<QString> pathExtension;
    std::optional<QStringList> localPathList;
    std::optional<ChapterList> chapterList;
    std::optional<qint64> contentLength;
    std::optional<qint64> chapterIndex;
    std::optional<qint64> paragraphIndex;
    std::optional<qint64> sentenceIndex;
    std::optional<double> progress;
    std::optional<qint64> speechChapterIndex;
    std::optional<qint64> speechParagraphIndex;
    std::optional<qint64> speechSentenceIndex;
    std::optional<double> speechProgress;
    std::optional<QString> bookSize;
    std::optional<QList<FilterTextModel>> filterTextList;
    std::optional<ChapterRegexModel> chapterRegex;
    std::optional<ChapterRegexModel> customChapterRegex;
    // What the files of `localPathList` were, entry by entry, when `chapterList` was made from them.
    std::optional<QList<CopyStamp>> copyStamps;
    // What the text `chapterList` was made from was; a copy put back must begin with it.
    std::optional<TextDigest> textDigest;

    JsonOrderedValue toJson() const;
    // The stored text, the same as toJson().toJsonText(). It is kept from the last call: the
    // chapter list's part is reused while the chapters hold the same values, and the whole text
    // while the other fields do too, so that the saves of a book with thousands of chapters
    // neither encode nor copy them all again.
    QByteArray toJsonText() const;
    // The same text decoded (made anew each time: the preference store and the log take the
    // UTF-8 form).
    QString toJsonString() const;
    // Throws a `BookError` of kind typeError on a value of the wrong kind.
    static std::shared_ptr<BookInfoModel> fromJson(const QJsonObject &json);
    static std::shared_ptr<BookInfoModel> fromJsonText(const QByteArray &text);

    // The chapter at `chapterIndex`, else the first chapter; null without chapters.
    std::shared_ptr<ChapterInfoModel> currentChapterInfo() const;

    // Field by field, chapters by value.
    bool operator==(const BookInfoModel &other) const;

    // What tells one chapter list's values from another's: 128 bits of hash over every field of
    // every entry, in place of a copy of the chapters, which took as much memory as they do.
    struct ChapterValues {
        size_t first = 0;
        size_t second = 0;
        bool operator==(const ChapterValues &) const = default;
    };
    // The chapter list's JSON text and the values it was made from.
    struct ChapterListText {
        QByteArray text;
        ChapterValues values;
    };
    // The text of `chapters` with each count of `paragraphCounts` that is not negative in place
    // of its chapter's `paragraphLength` (the counts a text tree is about to write); on any
    // thread, so a large list is encoded off the UI thread.
    static ChapterListText chapterListTextOf(const ChapterList &chapters,
                                             const QList<qsizetype> &paragraphCounts = {});
    // Keeps a text made ahead; `toJsonText` uses it while the chapters hold its values.
    void keepChapterListText(ChapterListText text) const;
    // Makes and keeps the chapter list's text now, on a worker, while the record is not yet
    // shared: an import's or a new division's record is logged and stored on the UI thread
    // right after.
    void prepareChapterListText() const;
    // Lets go of the text kept from the last call of `toJsonText`: a record replaced by another
    // one of the same book is never stored again, while the old text tree holds it on.
    void forgetStoredText() const;

private:

    // The stored text as last made.
    struct StoredText {
        // The values its chapter list's part was made from.
        ChapterValues chapters;
        // Holds the chapter list's part at [from, from + length): that part alone, or the whole
        // stored text when `others` is set.
        QByteArray text;
        qsizetype from = 0;
        qsizetype length = 0;
        // The JSON of the other fields that the whole was made with.
        std::optional<QByteArray> others;
    };

    static ChapterValues chapterValuesOf(const ChapterList &chapters,
                                         const QList<qsizetype> &paragraphCounts);
    JsonOrderedValue _toJson(const JsonOrderedValue &chapters) const;
    JsonOrderedValue _chapterListJson() const;
    // Brings the kept chapter list's part up to date with `chapterList` (which is set).
    StoredText &_storedChapters() const;

    // Compared with the chapters on every use: they are changed in place through shared
    // pointers and the list is replaced whole, and neither tells the record.
    mutable std::optional<StoredText> _stored;
};
