#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The book files later launches handed over. Each is a request kept in the preference store from
// its arrival until its import has an outcome the user was told of (the book listed, a refusal
// shown, the overwrite question answered), so a quit or a kill before then loses none: the next
// start imports what is still there. A file whose request is open is asked for once however often
// it is handed over meanwhile. While no view model can import them, the files wait here.
class LaunchRequests {
public:
    static const QString kStoreKey;
    // Beside the requests: for each whose import reached its book's record, the file and the copy
    // that record names, one after the other.
    static const QString kCopiesKey;

    // Keeps each of `paths` whose request is not open yet in the store, on the disk before
    // anything else; answers those, in order. `onDisk`: whether every one of `paths` is asked for
    // in the store's file now.
    static QStringList open(const QStringList &paths, bool *onDisk = nullptr);
    // The request of `path` has its outcome; it leaves the store with the next write.
    static void close(const QString &path);
    static bool isOpen(const QString &path);
    // The import of `path` stores its book next, whose copy is `copy`; in the store with its next
    // write, which the import makes before the book's description is written. A run killed after
    // the description was written finds the book by that copy and does not import it again.
    static void recordCopy(const QString &path, const QString &copy);
    static std::optional<QString> recordedCopy(const QString &path);

    // Files whose open requests wait for a view model that can import them.
    static void wait(const QStringList &paths);
    // Takes the waiting files: at the run's first use, those a run that ended left open come
    // first.
    static QStringList takeWaiting();
    static bool anyWaiting();

    // Tests only: forgets what this run took, as a new start would.
    static void resetForTest();
};
