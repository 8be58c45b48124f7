#pragma once

#include "business/home/main/base/model/CopyStamp.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

class BookDataModel;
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
        // A file cannot be stat'ed: the opening goes on and fails, or not, as it would.
        unknown,
    };
    // The record's files against its stamps; `now` gets their stamps when all could be taken.
    static Files check(const BookInfoModel &book, std::optional<QList<CopyStamp>> *now = nullptr);

    // Divides the book's copy again by the rule it was last divided by (the custom expression
    // when that rule is the one chosen, else the built-in rules) and puts the new chapters,
    // length, size and stamps into the record, whose name, place, filters and rules stay. An
    // EPUB's text is written anew only where `mayWriteText`. Answers the text the chapters were
    // cut from; throws `FileManageInterface::OpeningFailed` with what the user is told.
    static QCoro::Task<std::shared_ptr<const QString>> divide(std::shared_ptr<BookInfoModel> book,
                                                              bool mayWriteText);

    // Moves the reading and the speech place of the tree's record each to the nearest place at or
    // before it that the tree has (past a chapter's end its last sentence, past the book's end the
    // book's last sentence), and the progress with them. A place not set stays unset.
    static void keepPlaces(const BookDataModel &tree);

    // What the user is told of a book divided again.
    static QString dividedText(const BookInfoModel &book);
};
