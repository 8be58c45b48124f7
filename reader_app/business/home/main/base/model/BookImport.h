#pragma once

#include "business/home/main/base/model/BookInfoModel.h"
#include "business/home/main/base/model/CopyStamp.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

// The work of bringing one book file into the documents folder, off the UI thread: the source is
// read in pieces and decoded once, its copy is written under a temporary name on a second worker
// while the text is decoded and divided, and the decoded text is kept for the first opening. Nothing gets a book's name
// until `finish`, which the importer calls once the book's record is stored; a kill at any moment
// leaves either a recorded book or a temporary file that `removeLeftovers` deals with at start.
class BookImport {
public:
    struct Result {
        std::shared_ptr<BookInfoModel> book;
        std::shared_ptr<const QString> text;
        // Each temporary file with its final name.
        QList<std::pair<QString, QString>> files;
        // Why a text file was not UTF-8, when it was read as GBK.
        QString utf8Error;
        // The text holds nothing but white space: an empty book, no book.
        bool blank = false;
    };

    // What every temporary file's name starts with.
    static const QString &temporaryPrefix();
    // The temporary name of the file to be stored at `finalPath`, beside it: of one length
    // whatever the final name's, so a name that fits the folder never fails as a temporary.
    static QString temporaryPath(const QString &finalPath);
    // Every file an import to `targetPath` names: the copy, and an EPUB's extracted text.
    static QStringList storedPaths(const QString &targetPath);

    // The longest file name, in bytes, that `folder` takes.
    static qsizetype nameLimit(const QString &folder);
    // The name a book file called `fileName` is stored under: its own, or with " (n)" before the
    // extension for n > 0. Where that name or a file named after it (an EPUB's text) would pass
    // `limit` bytes, the part before the extension is cut on a character boundary and ends in
    // "…" and a hash of `fileName`: the same file name is always stored under the same name, and
    // two long names that start alike are not.
    static QString storedName(const QString &fileName, int n, qsizetype limit);

    // Reads `sourcePath` (".txt": UTF-8, else GBK; ".epub") and describes it as stored at
    // `targetPath`. On the calling thread; the copy is written on another worker of the pool.
    // Throws a `BookError`; then no temporary file is left. The book is null for a blank text
    // (`blank`) and for any other kind of file.
    static Result run(const QString &sourcePath, const QString &targetPath);
    // Gives the temporary files their final names, never over an existing file but those of
    // `replacing` (a listed book's own text, written anew with the copy put back), which are
    // replaced whole; on failure the files are left under their temporary names (a file that
    // cannot go back is removed) and the reason is thrown as a `BookError`.
    static void finish(const Result &result, const QStringList &replacing = {});
    // Moves a book not yet finished to `targetPath` (a free name, of the same kind of file): its
    // temporary files take the temporary names of that target, and its record the files and, where
    // it was named after its file, the name. On failure the files are where they were and the
    // reason is thrown as a `BookError`.
    static void retarget(Result &result, const QString &targetPath);
    // Tests only: runs before each file of `finish` takes its final name, with that name (a test
    // holds an import between two namings with it).
    static void setBeforeNamingForTest(std::function<void(const QString &finalPath)> hook);
    static void discard(const Result &result);

    // What a regular file (not a link) was when it was read.
    struct FileState {
        quint64 device = 0;
        quint64 inode = 0;
        qint64 bytes = 0;
        qint64 modifiedNs = 0;
        quint32 mode = 0;
        bool operator==(const FileState &) const = default;
    };
    // None for a link, for anything but a regular file, and for a path that cannot be stat'ed.
    static std::optional<FileState> fileState(const QString &path);
    // Stores a book's copy read as GBK as the import stores one, its UTF-8 form, in place of the
    // file at `path`: written whole and synced under a temporary name beside it, then renamed over
    // it, only while `path` is still the file `read` describes. Answers the stamp of the copy as
    // written; none, with the old copy left whole and the reason logged, when it was not stored.
    static std::optional<CopyStamp> storeAsUtf8(const QString &path, QStringView text, const FileState &read);
    // What the stored records say of the files imports name.
    struct Records {
        // The files the listed books record.
        QStringList listed;
        // Files only a description of no listed book records (one no entry names).
        QStringList unlisted;
        // Why some record that could name a file was not read; empty when every one was.
        QString unread;
    };
    // In `folder`: a temporary file of a path a listed book records gets that name when it is free,
    // as its import meant. One that another record names, or that a record not read may name,
    // stays (and is logged) for a start that can tell; every other one is removed. `records` is
    // asked only when there is a temporary file; the temporary names in `running` are a running
    // import's, left alone.
    static void removeLeftovers(const QString &folder, const std::function<Records()> &records,
                                const QSet<QString> &running = {});
};
