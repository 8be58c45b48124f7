#include "framework/core/PreferencesWriter.h"

#include "framework/utils/FileUtil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

PreferencesWriter::PreferencesWriter(QString path, std::function<void(const QString &)> log,
                                     std::function<void(const QString &)> failed)
    : _path(std::move(path)), _log(std::move(log)), _failed(std::move(failed)), _thread([this] { run(); })
{
}

PreferencesWriter::~PreferencesWriter()
{
    {
        std::lock_guard lock(_mutex);
        _stopping = true;
    }
    _wake.notify_all();
    _thread.join();
    deliverLog();
}

quint64 PreferencesWriter::submit(Job job)
{
    std::lock_guard lock(_mutex);
    _waiting = std::move(job);
    _waitingTicket = ++_lastTicket;
    _wake.notify_all();
    return _waitingTicket;
}

bool PreferencesWriter::waitFor(quint64 ticket)
{
    bool ok = true;
    {
        std::unique_lock lock(_mutex);
        _wake.wait(lock, [&] { return _doneTicket >= ticket; });
        ok = _lastOk;
    }
    deliverLog();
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

void PreferencesWriter::run()
{
    std::unique_lock lock(_mutex);
    for (;;) {
        _wake.wait(lock, [this] { return _waiting.has_value() || _stopping; });
        if (!_waiting)
            return;
        std::optional<Job> job = std::move(_waiting);
        _waiting.reset();
        const quint64 ticket = _waitingTicket;
        lock.unlock();

        QStringList log;
        QString reason;
        const bool ok = write(*job, log, reason);
        // The job's shared data is let go here, not under the lock.
        job.reset();

        lock.lock();
        _doneTicket = ticket;
        _lastOk = ok;
        if (ok)
            ++_writes;
        if (!log.isEmpty() || !ok) {
            // One delivery is on its way while anything waits for it.
            const bool posted = !_pendingLog.isEmpty() || _pendingFailure;
            _pendingLog += log;
            if (!ok)
                _pendingFailure = reason;
            if (!posted)
                QMetaObject::invokeMethod(
                    &_context, [this] { deliverLog(); }, Qt::QueuedConnection);
        }
        _wake.notify_all();
    }
}

void PreferencesWriter::deliverLog()
{
    QStringList lines;
    std::optional<QString> failure;
    {
        std::lock_guard lock(_mutex);
        lines.swap(_pendingLog);
        failure.swap(_pendingFailure);
    }
    for (const QString &line : std::as_const(lines))
        _log(line);
    if (failure && _failed)
        _failed(*failure);
}

bool PreferencesWriter::write(const Job &job, QStringList &log, QString &reason) const
{
    const QByteArray bytes = job.encode();
    const auto fail = [&](const QString &why) {
        reason = why;
        log.append(QStringLiteral("could not write %1 (%2)").arg(_path, why));
        return false;
    };

    const QFileInfo info(_path);
    const QString folder = info.absolutePath();
    if (!FileUtil::makePrivatePath(folder)) {
        reason = QStringLiteral("cannot create the folder %1").arg(folder);
        log.append(QStringLiteral("could not create the folder %1").arg(folder));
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
        const QString why = file.errorString();
        file.cancelWriting();
        file.commit();
        return fail(why);
    }
    if (job.beforeCommit)
        job.beforeCommit(bytes);
    if (job.abandon)
        file.cancelWriting();
    if (!file.commit())
        return fail(file.errorString());
    // The bits for others and the group (the "User" flags only mirror the owner's).
    constexpr QFileDevice::Permissions shared = QFileDevice::ReadGroup | QFileDevice::WriteGroup
        | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::WriteOther
        | QFileDevice::ExeOther;
    if (QFile::permissions(_path) & shared)
        QFile::setPermissions(_path, ownerOnly);
    return true;
}
