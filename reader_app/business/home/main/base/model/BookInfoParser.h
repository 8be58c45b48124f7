#pragma once

#include "business/home/main/base/model/BookInfoModel.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringView>

#include <memory>
#include <optional>

class EpubReader;

// Describes a stored book file as a `BookInfoModel`: names it, records its files and divides its
// text into chapters by the built-in chapter rules or one custom expression. Failures arrive as
// a `BookError`: a division failure carries the error map re-division shows ("章节划分失败",
// "章节划分过多，划分失败"); any other kind its own message.
class BookInfoParser {
public:
    // A custom expression may find at most this many titles.
    static constexpr qsizetype kMaxCustomMatches = 10000;

    // The built-in rules; the two plain-text ones hold real TAB characters.
    static const QString &textChapterPattern();
    static const QString &shortTextChapterPattern();
    static const QString &epubMarkerPattern();

    // By the path's ending in any letter case: ".txt", ".epub"; ".chm" and any other give null.
    // The reading and the division run on the worker pool. A text file is read as an import reads
    // one, UTF-8 else GBK; where `ownCopy` (the file is the book's own copy, `BookFiles::own`),
    // a GBK text is stored back into it as UTF-8, the form an import stores.
    static QCoro::Task<std::shared_ptr<BookInfoModel>>
    generateBookInfo(QString path, std::optional<QString> customRegex = std::nullopt, bool ownCopy = false);
    static QCoro::Task<std::shared_ptr<BookInfoModel>>
    generateTxtBookInfo(QString path, std::optional<QString> customRegex, bool ownCopy = false);
    // Also writes the extracted text, UTF-8, to the path with ".txt" appended.
    static QCoro::Task<std::shared_ptr<BookInfoModel>>
    generateEpubBookInfo(QString path, std::optional<QString> customRegex);
    static QCoro::Task<std::shared_ptr<BookInfoModel>> generateChmBookInfo(QString path);

    // The division itself, on the calling thread; throws a `BookError`.
    static BookInfoModel::ChapterList generateChapterInfo(QStringView text,
                                                          const std::optional<QString> &customRegex);
    static BookInfoModel::ChapterList
    generateEpubChapterInfo(QStringView text, const std::optional<QString> &customRegex);
    // Title matches as (start, length).
    static QList<std::pair<qsizetype, qsizetype>> defaultTextChapterRegex(QStringView text);
    static QList<std::pair<qsizetype, qsizetype>> defaultEpubChapterRegex(QStringView text);

    // A book's record with the text it was divided from.
    struct Described {
        std::shared_ptr<BookInfoModel> book;
        std::shared_ptr<const QString> text;
    };
    // `generateBookInfo` for a TXT or EPUB file, answering also the text the division was made
    // from; nothing for any other kind of file.
    static QCoro::Task<Described> describe(QString path, std::optional<QString> customRegex, bool ownCopy = false);
    // The name an import gives the EPUB at `path` (its title and author, else its file's name);
    // none when it cannot be read as an EPUB.
    static std::optional<QString> epubBookName(const QString &path);
    // Where the extracted text of the EPUB stored at `path` is kept: beside it, ".txt" appended.
    static QString epubTextPath(const QString &path);
    // An EPUB's record as stored at `path`, its text file at `epubTextPath`; writes nothing.
    static Described epubBookInfo(const QByteArray &bytes, const QString &path,
                                  const std::optional<QString> &customRegex);

    // The book's text from its content files, with table-of-contents titles wrapped in markers.
    static QString epubText(const EpubReader &reader);
    // A TXT book's record for an already decoded text: the division and the sizes.
    static std::shared_ptr<BookInfoModel> txtBookInfo(const QString &path, QStringView text,
                                                      qint64 fileBytes,
                                                      const std::optional<QString> &customRegex);
};

namespace book_info_parser {
// The plain text of an HTML document's body.
QString parseHtmlString(const QString &html);
} // namespace book_info_parser
