#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

// Writes the preference store's file on a thread of its own, so that neither encoding nor disk
// I/O runs on the UI thread. Writes run one at a time and in the order handed over; a job handed
// over while an earlier one still waits replaces it, since only the newest state matters. Each
// write is atomic (QSaveFile) and leaves the file readable by its owner only.
//
// Made, fed and destroyed on one thread (the store's); log lines of failed writes are handed back
// to that thread's event loop, or logged by `waitFor`, whichever comes first.
class PreferencesWriter {
public:
    struct Job {
        // Runs on the writer's thread: it may only read what it owns (implicitly shared copies).
        std::function<QByteArray()> encode;
        // Tests: abandon the write just before its commit, as a crash there would.
        bool abandon = false;
        // Tests: runs on the writer's thread with the bytes about to be written.
        std::function<void(const QByteArray &)> beforeCommit;
    };

    // `log` and `failed` (with the reason of a failed write, such as "No space left on device")
    // are called on the owner's thread.
    PreferencesWriter(QString path, std::function<void(const QString &)> log,
                      std::function<void(const QString &)> failed = {});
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
    // Successful writes so far.
    int writes() const;

private:
    void run();
    // Answers whether the file now holds the job's bytes; failures are added to `log`, and the
    // reason to `reason`.
    bool write(const Job &job, QStringList &log, QString &reason) const;
    void deliverLog();

    const QString _path;
    const std::function<void(const QString &)> _log;
    const std::function<void(const QString &)> _failed;
    // Lives on the owner's thread; receives the log deliveries, which die with it.
    QObject _context;

    mutable std::mutex _mutex;
    std::condition_variable _wake;
    std::optional<Job> _waiting;
    quint64 _waitingTicket = 0;
    quint64 _lastTicket = 0;
    quint64 _doneTicket = 0;
    bool _lastOk = true;
    bool _stopping = false;
    int _writes = 0;
    QStringList _pendingLog;
    std::optional<QString> _pendingFailure;
    std::thread _thread;
};
