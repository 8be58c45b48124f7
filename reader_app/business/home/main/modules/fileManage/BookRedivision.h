#pragma once

#include "business/home/main/base/model/CopyStamp.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringView>

#include <memory>
#include <optional>

class BookDataModel;
class BookError;
class BookInfoModel;

// A book whose stored files changed outside the app since its division was made: the copy of a
// serialised novel with chapters appended, a copy replaced by another text or cut short. Told at
// each opening by a stat of the files, never a read, and divided again by the book's own rule,
// its reading and speech places kept as far as the new division has them.
//
// An EPUB book's files are its copy and the text extracted from it: a change of either is
// mended by extracting the text from the copy anew, as dividing it anew from its menu does.
class BookRedivision {
public:
    enum class Files {
        // As the division was made from them.
        unchanged,
        // A record of an earlier version, which kept no stamps: nothing tells what its division
        // was made from.
        unrecorded,
        changed,
        // An EPUB's extracted text is gone while its copy can be read: a removal killed between
        // the two deletes leaves this, and the text is extracted from the copy anew.
        textGone,
        // A file cannot be stat'ed: the opening goes on and fails, or not, as it would.
        unknown,
    };
    // One of the book's files that cannot be read, with the system's reason.
    struct Unreadable {
        QString path;
        QString reason;
        // Nothing is there (or a link to nothing).
        bool missing = false;
    };
    // The record's files against its stamps; `now` gets their stamps when all could be taken,
    // `unreadable` each file that cannot be opened for reading.
    static Files check(const BookInfoModel &book, std::optional<QList<CopyStamp>> *now = nullptr,
                       QList<Unreadable> *unreadable = nullptr);
    // Whether `text`, a file's put where `book`'s copy was, is that book's. It begins with the
    // text the book's chapters were made from (the same text, or chapters appended since), or it
    // is that text cut short: each chapter title the book recorded that it reaches is at its
    // offset, two at least. A record of an earlier version, which kept no digest of its text, is
    // judged by its titles alone, whatever the length; of a single chapter without a title it is
    // no file's: nothing tells.
    static bool isTheBook(const BookInfoModel &book, QStringView text);
    // "书籍《…》的文件无法读取: <path>（<reason>）", each file in turn.
    static QString unreadableText(const BookInfoModel &book, const QList<Unreadable> &files);

    struct Divided {
        // The text the chapters were cut from.
        std::shared_ptr<const QString> text;
        // The new division has other chapters than the record had (titles, offsets or lengths),
        // or another length: what the user is told of. Otherwise the record keeps its chapters.
        bool changed = true;
    };
    // Divides the book's copy again by the rule it was last divided by (the custom expression
    // when that rule is the one chosen, else the built-in rules) and puts the new chapters,
    // length, size and stamps into the record, whose name, place, filters and rules stay. The
    // copy is read as an import reads a file; a GBK one is stored back as UTF-8 where `ownCopy`.
    // An EPUB's text is written anew only where `mayWriteText`. Throws
    // `FileManageInterface::OpeningFailed` with what the user is told.
    static QCoro::Task<Divided> divide(std::shared_ptr<BookInfoModel> book, bool mayWriteText, bool ownCopy);

    // Moves the reading and the speech place of the tree's record each to the nearest place at or
    // before it that the tree has (past a chapter's end its last sentence, past the book's end the
    // book's last sentence). The progress is measured again where `measureAgain` or a place
    // moved. A place not set stays unset. Answers whether a place moved.
    static bool keepPlaces(const BookDataModel &tree, bool measureAgain = true);

    // What the user is told of a book divided again.
    static QString dividedText(const BookInfoModel &book);
    // Why the text at `path` could not be read or divided, in the user's words.
    static QString reason(const BookError &error, const QString &path);
};
