/*
 * Moves preference saving onto a worker thread. `submit` stores the newest job under the mutex,
 * folding any still-waiting job into it, and returns a ticket. `run` takes that job, folds in what
 * a failed job left, and calls `write` outside the lock. `write` puts the value files in place,
 * syncs their folder, writes the main file through `writeMain`, and only then deletes the value
 * files of removed keys. Results collect in `_pending`, and `deliver` hands them to the callbacks
 * on the owner's thread, from a posted task, from `waitFor` or from the destructor.
 */
#include "framework/core/PreferencesWriter.h"

#include "framework/utils/FileUtil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// Whether the file at `path` holds exactly `bytes`.
bool holds(const QString &path, const QByteArray &bytes)
{
    // A missing file or one of another size fails before anything is read; otherwise the file is
    // compared in pieces of 1 << 20 = 1,048,576 bytes, so a large value is never held twice over.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() != bytes.size())
        return false;
    constexpr qint64 kPiece = 1 << 20;
    QByteArray piece;
    for (qint64 at = 0; at < bytes.size(); at += kPiece) {
        piece = file.read(kPiece);
        // An empty piece means a read error or a file that shrank since the size check, and a
        // piece running past `bytes` means it grew; either way the file counts as different.
        if (piece.isEmpty() || at + piece.size() > bytes.size()
            || QByteArrayView(piece) != QByteArrayView(bytes).sliced(at, piece.size()))
            return false;
    }
    // Once exactly `bytes.size()` bytes matched, this rejects a file that grew meanwhile; for
    // empty `bytes` the loop never runs and an empty file passes here.
    return file.atEnd();
}

} // namespace

// `_thread` is declared last, so `run` starts only after every other member, callbacks and
// `_delivery` included, is built.
PreferencesWriter::PreferencesWriter(QString path, QString valueFolder,
                                     std::function<void(const QString &)> log,
                                     std::function<void(const QString &, const QString &)> failed,
                                     std::function<void(const QList<std::pair<QString, quint64>> &)> written,
                                     std::function<void(const QStringList &, const NotRemoved &)> removed)
    : _path(std::move(path)), _valueFolder(std::move(valueFolder)), _log(std::move(log)),
      _failed(std::move(failed)), _written(std::move(written)), _removed(std::move(removed)),
      _thread([this] { run(); })
{
}

PreferencesWriter::~PreferencesWriter()
{
    {
        std::lock_guard lock(_mutex);
        // Set under the lock, so `run`'s wait either sees it at its check or is woken by the
        // notify that follows.
        _stopping = true;
    }
    _wake.notify_all();
    // `run` returns only when nothing waits, so the join lets the write under way and the queued
    // one finish first.
    _thread.join();
    // Hands over what the last jobs left in `_pending` on this thread; a delivery task posted
    // earlier then finds `_pending` empty.
    deliver();
}

quint64 PreferencesWriter::submit(Job job)
{
    std::lock_guard lock(_mutex);
    // A job still waiting is merged, not replaced, so its value files are still written; its own
    // ticket is never marked done on its own.
    if (_waiting)
        absorb(job, std::move(*_waiting));
    _waiting = std::move(job);
    // Example: A gets ticket 1 and still waits, B arrives, absorbs A and gets ticket 2;
    // `waitFor(1)` returns once job 2 is done, since `_doneTicket` reaches 2.
    _waitingTicket = ++_lastTicket;
    _wake.notify_all();
    return _waitingTicket;
}

void PreferencesWriter::absorb(Job &newer, Job older)
{
    // Per file name the newer entry wins. Example: older {a: text1, b: delete} under newer {a:
    // text2} gives {a: text2, b: delete}.
    for (auto it = older.files.begin(); it != older.files.end(); ++it) {
        if (!newer.files.contains(it.key()))
            newer.files.insert(it.key(), std::move(it.value()));
    }
    // A job that touches only value files keeps the older job's main-file write instead of
    // dropping it.
    if (!newer.encode)
        newer.encode = std::move(older.encode);
}

bool PreferencesWriter::waitFor(quint64 ticket)
{
    bool ok = true;
    {
        std::unique_lock lock(_mutex);
        // Waits on `_doneTicket >= ticket`, not equality, because an absorbed job finishes under a
        // later ticket.
        _wake.wait(lock, [&] { return _doneTicket >= ticket; });
        // `_lastOk` belongs to the newest finished job, which may be later than the one asked for.
        ok = _lastOk;
    }
    // Called after the lock is released, so a callback that calls `lastFailed` or `submit` does
    // not block on the non-recursive mutex.
    deliver();
    return ok;
}

quint64 PreferencesWriter::lastTicket() const
{
    std::lock_guard lock(_mutex);
    return _lastTicket;
}

bool PreferencesWriter::lastFailed() const
{
    std::lock_guard lock(_mutex);
    return !_lastOk;
}

int PreferencesWriter::writes() const
{
    std::lock_guard lock(_mutex);
    return _writes;
}

int PreferencesWriter::valueFileWrites() const
{
    std::lock_guard lock(_mutex);
    return _valueFileWrites;
}

void PreferencesWriter::run()
{
    std::unique_lock lock(_mutex);
    for (;;) {
        // When a job waits and stopping is set together, the job is written first; only an empty
        // queue ends the loop.
        _wake.wait(lock, [this] { return _waiting.has_value() || _stopping; });
        if (!_waiting)
            return;
        std::optional<Job> job = std::move(_waiting);
        _waiting.reset();
        // What a failed job left goes under the new job: its newer files win and the older
        // unfinished ones are retried.
        if (_left) {
            absorb(*job, std::move(*_left));
            _left.reset();
        }
        // Read under the lock; a `submit` during the write changes `_waitingTicket`, and reading
        // it afterwards would mark that newer job done.
        const quint64 ticket = _waitingTicket;
        const bool writesMain = bool(job->encode);
        // The lock is released for encoding and disk I/O so `submit` and the getters do not wait
        // on them.
        lock.unlock();

        Outcome outcome;
        Failure failure;
        Job left;
        const bool ok = write(*job, outcome, failure, left);
        // The job's shared data is let go here, not under the lock.
        job.reset();

        lock.lock();
        _doneTicket = ticket;
        _lastOk = ok;
        // `_writes` counts only successful jobs that wrote a main file; value files count even on
        // failure, since those in `outcome.written` did reach the disk.
        if (ok && writesMain)
            ++_writes;
        _valueFileWrites += int(outcome.written.size());
        // `_left` is empty after a success, as it was reset when absorbed; nothing retries it
        // until another `submit`.
        if (!ok)
            _left = std::move(left);
        const auto any = [](const Outcome &o) {
            return !o.log.isEmpty() || !o.written.isEmpty() || !o.removed.isEmpty() || !o.notRemoved.isEmpty();
        };
        if (any(outcome) || !ok) {
            // One delivery is on its way while anything waits for it.
            const bool posted = any(_pending) || _pendingFailure;
            _pending.log += outcome.log;
            _pending.written += outcome.written;
            _pending.removed += outcome.removed;
            // These keep each file's latest result only: a removal now clears an older not-removed
            // entry, and a failed removal now clears an older removal.
            for (const QString &name : std::as_const(outcome.removed))
                _pending.notRemoved.remove(name);
            for (auto it = outcome.notRemoved.cbegin(); it != outcome.notRemoved.cend(); ++it) {
                _pending.removed.removeAll(it.key());
                _pending.notRemoved.insert(it.key(), it.value());
            }
            if (!ok)
                _pendingFailure = failure;
            if (!posted)
                _delivery.post([this] { deliver(); });
        }
        // Wakes `waitFor` callers; it also wakes this thread's own wait, which re-checks its
        // condition.
        _wake.notify_all();
    }
}

void PreferencesWriter::deliver()
{
    Outcome done;
    std::optional<Failure> failure;
    {
        std::lock_guard lock(_mutex);
        // Takes all pending results in one swap, so a result `run` adds afterwards goes into the
        // next delivery, not this one.
        std::swap(done, _pending);
        failure.swap(_pendingFailure);
    }
    // Log lines go out first, then the written files, the removals and the failure, each callback
    // only when it is set and has something.
    for (const QString &line : std::as_const(done.log))
        _log(line);
    if (!done.written.isEmpty() && _written)
        _written(done.written);
    if ((!done.removed.isEmpty() || !done.notRemoved.isEmpty()) && _removed)
        _removed(done.removed, done.notRemoved);
    if (failure && _failed)
        _failed(failure->file, failure->reason);
}

bool PreferencesWriter::write(Job &job, Outcome &outcome, Failure &failure, Job &left) const
{
    QStringList &log = outcome.log;
    QList<std::pair<QString, quint64>> &written = outcome.written;
    // Reads `errno` when called, so it must run straight after the failing call, before anything
    // else sets `errno`.
    const auto systemReason = [] { return QString::fromLocal8Bit(std::strerror(errno)); };
    bool folderChanged = false;
    // First pass writes content only; deletions wait until the main file no longer names them.
    for (auto it = job.files.begin(); it != job.files.end(); ++it) {
        if (it->removes())
            continue;
        const QString path = _valueFolder + QLatin1Char('/') + it.key();
        FileUtil::Replace how;
        how.sync = true;
        // Given to `replaceFile` as its `beforeRename`: it runs the test hook with the file name
        // and answers `!job.abandon`.
        how.beforeRename = [&] {
            if (job.beforeValueFileCommit)
                job.beforeValueFileCommit(it.key());
            return !job.abandon;
        };
        // `utf8` wins over `text`; an entry that does not remove has one of them, so `text` is
        // dereferenced only when `utf8` is absent.
        const QByteArray bytes = it->utf8 ? *it->utf8 : it->text->toUtf8();
        // A value saved again unchanged (a book's description after each opening) costs a read.
        if (holds(path, bytes)) {
            // An unchanged file is still reported with its generation, but it leaves
            // `folderChanged` false, so a job of unchanged files skips the folder sync.
            written.append({it->key, it->generation});
            continue;
        }
        if (!FileUtil::makePrivatePath(_valueFolder) || !FileUtil::replaceFile(path, bytes, how)) {
            failure = {path, systemReason()};
            log.append(QStringLiteral("could not write %1 (%2)").arg(path, failure.reason));
            // This file and the rest are still to do, and the main file, which may name them.
            left.encode = job.encode;
            for (auto rest = it; rest != job.files.end(); ++rest)
                left.files.insert(rest.key(), rest.value());
            // Deletions are carried from the whole job, those before `it` too. Files written
            // before `it` are not carried: they are already in `written`.
            for (auto rest = job.files.begin(); rest != job.files.end(); ++rest) {
                if (rest->removes())
                    left.files.insert(rest.key(), rest.value());
            }
            return false;
        }
        written.append({it->key, it->generation});
        folderChanged = true;
    }
    // Used once every value file is in place: only the main file and the deletions are left for
    // the next job.
    const auto keepDeletions = [&] {
        left.encode = job.encode;
        for (auto it = job.files.begin(); it != job.files.end(); ++it) {
            if (it->removes())
                left.files.insert(it.key(), it.value());
        }
    };
    // The folder sync makes the renames durable before the main file names the new files.
    if (folderChanged && !FileUtil::syncFolder(_valueFolder)) {
        failure = {_valueFolder, systemReason()};
        log.append(QStringLiteral("could not sync the folder %1 (%2)").arg(_valueFolder, failure.reason));
        keepDeletions();
        return false;
    }
    if (job.encode && !writeMain(job, log, failure)) {
        keepDeletions();
        return false;
    }
    // The main file names them no longer.
    bool removed = false;
    for (auto it = job.files.begin(); it != job.files.end(); ++it) {
        if (!it->removes())
            continue;
        const QString path = _valueFolder + QLatin1Char('/') + it.key();
        // `unlink` is called directly so its `errno` can be read: ENOENT counts as removed, since
        // the file is gone either way.
        if (::unlink(QFile::encodeName(path).constData()) == 0) {
            removed = true;
            outcome.removed.append(it.key());
        } else if (errno == ENOENT) {
            outcome.removed.append(it.key());
        } else {
            const QString reason = systemReason();
            outcome.notRemoved.insert(it.key(), reason);
            log.append(QStringLiteral("could not remove %1 (%2)").arg(path, reason));
        }
    }
    // The sync's result is not checked; the main file is already in place.
    if (removed)
        FileUtil::syncFolder(_valueFolder);
    // True even when some deletions failed; those are returned in `notRemoved`.
    return true;
}

bool PreferencesWriter::writeMain(const Job &job, QStringList &log, Failure &failure) const
{
    // `encode` runs here, on the writer's thread.
    const QByteArray bytes = job.encode();
    const auto fail = [&](const QString &why) {
        failure = {_path, why};
        log.append(QStringLiteral("could not write %1 (%2)").arg(_path, why));
        return false;
    };

    const QFileInfo info(_path);
    const QString folder = info.absolutePath();
    // A failure here names the folder, not the main file.
    if (!FileUtil::makePrivatePath(folder)) {
        failure = {folder, QString::fromLocal8Bit(std::strerror(errno))};
        log.append(QStringLiteral("could not create the folder %1 (%2)").arg(folder, failure.reason));
        return false;
    }

    constexpr QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    QSaveFile file(_path);
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly))
        return fail(file.errorString());
    // The temporary file is private before any byte goes into it; the rename keeps that.
    file.setPermissions(ownerOnly);
    // A full disk shows as a short write or a failed flush, and only the next call names it;
    // commit() alone would put a cut file in place of the whole one.
    if (!FileUtil::writeWhole(file, bytes)) {
        // The reason is read before `cancelWriting`; cancel followed by `commit` discards the
        // temporary file and leaves the existing main file as it was.
        const QString why = file.errorString();
        file.cancelWriting();
        file.commit();
        return fail(why);
    }
    if (job.beforeCommit)
        job.beforeCommit(bytes);
    // Cancelled, `commit` drops the temporary file and returns false, so the test sees a failed
    // write.
    if (job.abandon)
        file.cancelWriting();
    // QSaveFile syncs the file before the rename; the folder holds the new name after it.
    if (!file.commit())
        return fail(file.errorString());
    FileUtil::syncFolder(folder);
    // The bits for others and the group (the "User" flags only mirror the owner's).
    constexpr QFileDevice::Permissions shared = QFileDevice::ReadGroup | QFileDevice::WriteGroup
        | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::WriteOther
        | QFileDevice::ExeOther;
    // Any group or other bit the committed file carries is cleared, leaving read and write for its
    // owner only.
    if (QFile::permissions(_path) & shared)
        QFile::setPermissions(_path, ownerOnly);
    return true;
}

void PreferencesWriter::removeLeftovers(const QString &path, const std::function<void(const QString &)> &log)
{
    const QFileInfo main(path);
    const QDir folder = main.absoluteDir();
    // QSaveFile's name for the file it writes, linked there just before its rename.
    const QRegularExpression form(
        QRegularExpression::anchoredPattern(QRegularExpression::escape(main.fileName()) + QStringLiteral("\\.[A-Za-z]{6}")));
    // The wildcard takes any six characters and the pattern narrows it to six ASCII letters:
    // "settings.AbCdEf" goes, "settings.ab1def" stays. Hidden and System let dot-names and
    // dangling links be listed at all.
    const QStringList names = folder.entryList({main.fileName() + QStringLiteral(".??????")},
                                               QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : names) {
        const QString file = folder.filePath(name);
        const QByteArray native = QFile::encodeName(file);
        struct stat info {};
        // A link of that name is not a write's: it and what it leads to stay.
        if (!form.match(name).hasMatch() || ::lstat(native.constData(), &info) != 0 || !S_ISREG(info.st_mode))
            continue;
        // A failed removal is logged with its reason and the other files are still tried.
        if (::unlink(native.constData()) == 0)
            log(QStringLiteral("removed %1, left by a write of %2 cut short").arg(file, path));
        else
            log(QStringLiteral("could not remove %1, left by a write of %2 cut short (%3)")
                    .arg(file, path, QString::fromLocal8Bit(std::strerror(errno))));
    }
}
