#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

class QFileDevice;

// Copies of a file or a directory tree, and private folders. Synchronous; never throws and never
// deletes anything. Symbolic links inside a copied tree are skipped, never followed, and an
// existing link at a target path is never written through.
class FileUtil {
public:
    // Copies the file at `source` to `target`, replacing a file already there atomically (the
    // old content stays whole if the copy fails); when `source` is not a readable file, copies
    // the entries of the directory `source` into the existing directory `target` instead.
    // Answers true only when everything was copied.
    static bool copy(const QString &source, const QString &target);
    // Copies the entries of the directory `source` into the existing directory `target`,
    // recursively, in name order; stops at the first entry that fails. Entries that are neither
    // files nor directories, and symbolic links, are skipped. Refuses (false) when `target` is
    // `source` or lies inside it. Answers true only when every file and directory was copied.
    static bool copyDirectory(const QString &source, const QString &target);
    // Makes the folder `path` with every missing folder above it, each made readable by the
    // user only (0700) from the start; folders already there keep their permissions. Answers
    // whether the folder exists afterwards.
    static bool makePrivatePath(const QString &path);
    // Takes the group's and others' rights from a folder or file of ours that has them (an
    // earlier version made some so) and logs what changed; answers whether anything did. On the
    // UI thread: it logs.
    static bool narrowToOwner(const QString &path);
    // Writes all of `bytes` into the open `file` and flushes them; false with the file's error
    // string naming the cause (a full disk says so) when any part did not reach the file.
    static bool writeWhole(QFileDevice &file, const QByteArray &bytes);
    // Writes all `bytes` at `data` to the descriptor `fd`, again after an interruption; false
    // with errno naming the cause when any part did not reach it.
    static bool writeAll(int fd, const void *data, qint64 bytes);
    // Writes `bytes` to a new file beside `path` (0600) and renames it over `path`, so a reader
    // or a killed process finds the old content or the new one whole. Not synced: the page
    // cache outlives a killed process, and a sync per save would stall the caller. Makes the
    // missing folders (0700). False with errno naming the cause when it could not be written.
    static bool replaceFile(const QString &path, const QByteArray &bytes);
    // How `replaceFile` may also write.
    struct Replace {
        // The new content reaches the disk before the rename, so that after a power cut the
        // file holds the old content or the new one whole, once its folder is synced too.
        bool sync = false;
        // Runs between the write and the rename; false abandons the write, as a crash there
        // would (tests), with errno ECANCELED.
        std::function<bool()> beforeRename;
    };
    static bool replaceFile(const QString &path, const QByteArray &bytes, const Replace &how);
    // Syncs the folder's entries (the names made, renamed or removed in it) to the disk.
    static bool syncFolder(const QString &path);
    // Writes `bytes` over the file at `path` in place when it has their size, else as
    // `replaceFile` does. For a small fixed-size record saved very often: the same page of the
    // page cache is dirtied again instead of a new file per save. False with errno naming the
    // cause when it could not be written.
    static bool overwriteFile(const QString &path, const QByteArray &bytes);
};
