#pragma once

#include "embedding/UiTaskQueue.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

// Writes the preference store's files on a thread of its own, so that neither encoding nor disk
// I/O runs on the UI thread: the main file, and the values kept in files of their own in the
// value folder. Writes run one at a time and in the order handed over; a job handed over while an
// earlier one still waits absorbs it (its main file replaces the earlier one, its value files are
// added to the earlier ones, a newer state of a file winning), since only the newest state
// matters. The parts of a failed job are carried into the next one.
//
// Within a job, the value files are written first (each beside its place, synced, renamed over
// it, then the folder synced), then the main file (QSaveFile, synced, its folder synced), and
// only then are the value files of removed keys deleted: the main file never names a file that
// is not whole on the disk, and a kill at any moment leaves at most a file that no entry names,
// which the main file lists as removed when its key was. Every file is readable by its owner
// only, and so is the value folder.
//
// Made, fed and destroyed on one thread (the store's); log lines of failed writes and the
// written value files are handed back to that thread's event loop, or by `waitFor`, whichever
// comes first. They wait under the writer's mutex, and the task that takes them crosses over
// under the task queue's: ThreadSanitizer sees both, as it sees nothing Qt's event queue orders.
class PreferencesWriter {
public:
    // One value file: the text to write (as UTF-8), or none to delete the file.
    struct ValueFile {
        QString key;
        std::optional<QString> text;
        // The store's count of changes when it took this text; handed back once written.
        quint64 generation = 0;
        // Written in place of `text` when set.
        std::optional<QByteArray> utf8 = std::nullopt;
        bool removes() const { return !text && !utf8; }
    };

    struct Job {
        // The main file's bytes; none leaves the main file as it is. Runs on the writer's thread:
        // it may only read what it owns (implicitly shared copies).
        std::function<QByteArray()> encode;
        // By file name, in the value folder.
        QMap<QString, ValueFile> files;
        // Tests: abandon each write just before its commit, as a crash there would.
        bool abandon = false;
        // Tests: run on the writer's thread with the main file's bytes about to be written, and
        // with the name of a value file about to be renamed into place.
        std::function<void(const QByteArray &)> beforeCommit;
        std::function<void(const QString &)> beforeValueFileCommit;
    };

    // The value files a job was to delete that are still there after its main file was written:
    // file name to the system's reason.
    using NotRemoved = QMap<QString, QString>;
    // `log` and `failed` (with the file of a failed write and the reason, such as "No space left
    // on device") are called on the owner's thread, `written` with the keys and generations of
    // the value files written, and `removed` with the names of the value files deleted (or found
    // gone) and those that could not be.
    PreferencesWriter(QString path, QString valueFolder, std::function<void(const QString &)> log,
                      std::function<void(const QString &file, const QString &reason)> failed = {},
                      std::function<void(const QList<std::pair<QString, quint64>> &)> written = {},
                      std::function<void(const QStringList &removed, const NotRemoved &notRemoved)> removed = {});
    // Finishes the write in progress and the one waiting, then stops the thread.
    ~PreferencesWriter();
    PreferencesWriter(const PreferencesWriter &) = delete;
    PreferencesWriter &operator=(const PreferencesWriter &) = delete;

    // Answers the job's ticket.
    quint64 submit(Job job);
    // Blocks until the job of `ticket`, or a newer one, is written; answers whether the last
    // finished write succeeded.
    bool waitFor(quint64 ticket);
    // The newest ticket handed out; 0 before the first job.
    quint64 lastTicket() const;
    // Whether the last finished write failed.
    bool lastFailed() const;
    // Successful writes of the main file so far, and of value files.
    int writes() const;
    int valueFileWrites() const;

    // Removes what writes of the main file at `path` cut short by a kill left beside it: the
    // temporary files QSaveFile names after it, "<file name>." and six letters, regular files
    // only. Only while no process writes that file, this one's writer included.
    static void removeLeftovers(const QString &path, const std::function<void(const QString &)> &log);

private:
    void run();
    // What one job did, handed back to the owner's thread.
    struct Outcome {
        QStringList log;
        QList<std::pair<QString, quint64>> written;
        QStringList removed;
        NotRemoved notRemoved;
    };
    // Why a job failed: the file that could not be written and the reason.
    struct Failure {
        QString file;
        QString reason;
    };
    // Answers whether the files now hold the job's state; failures are added to the outcome's
    // log, what failed to `failure`, and what was not done to `left`.
    bool write(Job &job, Outcome &outcome, Failure &failure, Job &left) const;
    bool writeMain(const Job &job, QStringList &log, Failure &failure) const;
    void deliver();
    // Puts `older` under `newer`: what `newer` does not change, `older` still does.
    static void absorb(Job &newer, Job older);

    const QString _path;
    const QString _valueFolder;
    const std::function<void(const QString &)> _log;
    const std::function<void(const QString &, const QString &)> _failed;
    const std::function<void(const QList<std::pair<QString, quint64>> &)> _written;
    const std::function<void(const QStringList &, const NotRemoved &)> _removed;
    // Runs the deliveries on the owner's thread; they die with it.
    host::UiTaskQueue _delivery;

    mutable std::mutex _mutex;
    std::condition_variable _wake;
    std::optional<Job> _waiting;
    // What a failed job left undone, carried into the next one.
    std::optional<Job> _left;
    quint64 _waitingTicket = 0;
    quint64 _lastTicket = 0;
    quint64 _doneTicket = 0;
    bool _lastOk = true;
    bool _stopping = false;
    int _writes = 0;
    int _valueFileWrites = 0;
    Outcome _pending;
    std::optional<Failure> _pendingFailure;
    std::thread _thread;
};
