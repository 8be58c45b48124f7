#pragma once

#include <QString>

class BookInfoModel;

// The reading and speech position of each book, kept beside the preference file as one small
// file per book ("positions/<hash>.json"), so a position save writes a few hundred bytes instead
// of the book's whole description and the whole store. The description in the store keeps the
// positions it had when it was last written; the record is written with every description write
// and every position save, so it is never older, and it wins when a book is read back.
class BookPositions {
public:
    // Writes `book`'s positions, in place when the record fits one disk sector (a kill or a
    // power cut leaves the old record or the new one whole), else through a temporary file
    // renamed over it; answers the record's bytes, 0 when it could not be written.
    static qint64 save(const BookInfoModel &book);
    // Puts the recorded positions into `book`; a missing or unreadable record changes nothing.
    static void apply(BookInfoModel &book);
    static void remove(const QString &name);
    // The record's file for the book named `name`.
    static QString filePath(const QString &name);
    // The folder of the records.
    static QString folderPath();
    // Whether records can be written now: their folder, or the one it would be made in, takes
    // changes (not so on a read-only file system or without the right to).
    static bool writable();
};
