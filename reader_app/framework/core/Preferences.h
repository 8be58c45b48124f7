#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

// The key-value preference store: strings, string lists, 64-bit integers, doubles and booleans,
// kept in memory and written atomically to one JSON file; a book's description, which grows with
// its chapters, is kept in a file of its own beside it and read from there when asked for, so a
// write costs what changed. A change is seen by every reader at once; the files are encoded and
// written on a thread of its own (PreferencesWriter). A burst of
// changes on one turn of the event loop is handed to it as one snapshot on the next turn, and a
// snapshot still waiting is replaced by a newer one, so the writer never falls behind the UI.
// `flush` and the destructor wait until the file holds the present state. A file that cannot be
// read is kept aside (and logged) and the store starts empty, telling so through
// `damagedAtStart`; the value files stay for the caller to take back, and the damaged file stays
// in place until the caller has done so (`finishRecovery`). Value files beside a main file that
// names none of them (deleted, or never written again) are offered back the same way
// (`orphanedValuesAtStart`), and so are those a main file naming others leaves out (an older copy
// restored), without holding the writes back. The store itself is used from the UI thread only.
class Preferences {
public:
    // The store of the running application, in the user's config folder
    // (QStandardPaths::AppConfigLocation + "/preferences.json"); made at its first use.
    static Preferences &instance();
    // Points the application's store at another file (tests); flushes the previous one. The
    // object `instance` answers stays the same, so references to it remain valid.
    static void useFile(const QString &path);

    explicit Preferences(QString filePath);
    ~Preferences();
    Preferences(const Preferences &) = delete;
    Preferences &operator=(const Preferences &) = delete;

    // A getter answers nothing when the key is missing or holds a value of another type.
    std::optional<QString> getString(const QString &key) const;
    // The same string as UTF-8; a value kept in a file of its own is answered as the file's bytes,
    // never decoded to text and back (a large book's description is tens of megabytes).
    std::optional<QByteArray> getUtf8(const QString &key) const;
    std::optional<QStringList> getStringList(const QString &key) const;
    std::optional<qint64> getInt(const QString &key) const;
    std::optional<double> getDouble(const QString &key) const;
    std::optional<bool> getBool(const QString &key) const;
    bool contains(const QString &key) const;
    // In key order.
    QStringList keys() const;
    // The file that holds the key's value when it is kept in a file of its own; else empty.
    QString valueFilePath(const QString &key) const;
    // Whether the main file names the key's own file and nothing is there (deleted since: a main
    // file restored from before a removal names it still). A file there that cannot be read is
    // not missing.
    bool valueFileMissing(const QString &key) const;

    // Set when this start found the main file unreadable as a whole (it does not parse, lacks
    // the version or the entries, or cannot be read at all): why, and the second name it is
    // kept under, which holds it once the main file is written again (empty when none could be
    // made: the store then never writes). The store then started empty, its value files kept.
    struct Damage {
        QString reason;
        QString movedAside;
    };
    const std::optional<Damage> &damagedAtStart() const;
    // Set when this start found value files that no entry names beside a main file that names
    // no value file at all, or beside no main file: the entries that named them are gone (the
    // file deleted, or written again by a start that could not take them back). They are offered
    // back as after damage; the main file, or its absence, stays as it is until `finishRecovery`.
    bool orphanedValuesAtStart() const;
    // From a start that offers the value files back until `finishRecovery`: the caller has yet to
    // take back what it needs. Damaged or orphaned, or beside a main file that names other value
    // files (neither of the two; writes are not held then, the files that are not taken back
    // stay).
    bool awaitsRecovery() const;
    // After a damaged or orphaned start nothing is written, and the main file stays as it is,
    // until the caller has taken back what it needs from the value files and calls this; `flush`
    // answers false meanwhile. A start cut short before then finds the same state again, so the
    // value files are taken back whatever moment it was stopped at. Does nothing on other starts.
    void finishRecovery();
    // The files of the value folder that no entry named at start and none has taken since. They
    // are kept: a value file is deleted only to end a removal this store made.
    QStringList unnamedValueFiles() const;
    // Why the file that held `key`'s value, removed since, is still on the disk after the write
    // that was to delete it (the system's words, "Permission denied"). It stays listed as removed
    // and each start tries again. None once it is gone, while its deletion waits for the main
    // file's write, or when the key holds a value again.
    std::optional<QString> removalFailure(const QString &key) const;
    // Gives `key`, which holds nothing, its value back from `file`, one of the unnamed value
    // files; only the key's own file can be taken. The main file names it from its next write.
    bool adoptValueFile(const QString &file, const QString &key);

    // Each setter replaces the key's value whatever its earlier type.
    void setString(const QString &key, const QString &value);
    // The same string given as UTF-8: a value kept in a file of its own is held and written as
    // these bytes, never as a text of twice their size nor encoded again.
    void setUtf8(const QString &key, const QByteArray &value);
    void setStringList(const QString &key, const QStringList &value);
    void setInt(const QString &key, qint64 value);
    void setDouble(const QString &key, double value);
    void setBool(const QString &key, bool value);
    void remove(const QString &key);

    // Removes the temporary files that writes of the main file, cut short by a kill, left beside
    // it. Only for a process that holds the config folder's instance lock, so that no other run
    // writes there; this store's own write under way is waited for.
    void removeLeftoverWrites();

    // Writes pending changes now and waits for the writer; answers whether the file is up to date.
    bool flush();
    // Writes the present state now even when nothing changed since the last write, and waits:
    // answers whether the store can be saved at all (before something is stored that a restart
    // must find).
    bool saveNow();
    // Why the store's changes cannot be saved.
    struct Failure {
        enum class Kind {
            // A write failed; what it held is written with the next change, or by `flush`.
            writeFailed,
            // The main file cannot be read: nothing is written, so it is never overwritten.
            unreadable,
            // The main file is damaged and no second name or copy of it could be made: nothing
            // is written, so it is never overwritten.
            notKeptAside,
            // No config folder is known: nothing is written.
            noFolder,
        };
        Kind kind = Kind::writeFailed;
        // The file that could not be written or read; empty for `noFolder`.
        QString file;
        // As the system words it ("No space left on device"); empty for `noFolder`.
        QString reason;
    };
    // Called once, on the UI thread, when the store first finds that its changes cannot be saved
    // (a folder that cannot be written, a full disk, a file it could not read). Kept when
    // `useFile` points elsewhere.
    void setFailureNotice(std::function<void(const Failure &failure)> notice);
    const QString &filePath() const;

    // How many times this store has written its file (tests observe the coalescing with it); a
    // write still running is not counted yet. The same for the files of values kept apart.
    int writeCount() const;
    int valueFileWriteCount() const;
    // How many writes were handed to the writer so far, finished or not (tests see with it
    // whether a write was started).
    int writesHandedOver() const;
    // Tests only: while set, every write is abandoned just before its commit, as a crash at
    // that moment would leave it (the file keeps its previous content; `flush` answers false).
    void setAbandonWritesForTest(bool abandon);
    // Tests only: runs on the writer's thread before each commit, with the bytes being written
    // (a test holds a write in progress with it).
    void setBeforeCommitForTest(std::function<void(const QByteArray &)> hook);
    // Tests only: runs on the writer's thread before a value's own file is renamed into place,
    // with its file name.
    void setBeforeValueFileCommitForTest(std::function<void(const QString &fileName)> hook);

private:
    struct Data;
    std::unique_ptr<Data> _d;
};
