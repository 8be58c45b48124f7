#include "framework/core/PreferencesWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

PreferencesWriter::PreferencesWriter(QString path, std::function<void(const QString &)> log)
    : _path(std::move(path)), _log(std::move(log)), _thread([this] { run(); })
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
        const bool ok = write(*job, log);
        // The job's shared data is let go here, not under the lock.
        job.reset();

        lock.lock();
        _doneTicket = ticket;
        _lastOk = ok;
        if (ok)
            ++_writes;
        if (!log.isEmpty()) {
            const bool posted = !_pendingLog.isEmpty();
            _pendingLog += log;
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
    {
        std::lock_guard lock(_mutex);
        lines.swap(_pendingLog);
    }
    for (const QString &line : std::as_const(lines))
        _log(line);
}

bool PreferencesWriter::write(const Job &job, QStringList &log) const
{
    const QByteArray bytes = job.encode();

    const QFileInfo info(_path);
    const QString folder = info.absolutePath();
    if (!QFileInfo(folder).isDir()) {
        if (!QDir().mkpath(folder)) {
            log.append(QStringLiteral("could not create the folder %1").arg(folder));
            return false;
        }
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                          | QFileDevice::ExeOwner);
    }

    constexpr QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    QSaveFile file(_path);
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly)) {
        log.append(QStringLiteral("could not write %1 (%2)").arg(_path, file.errorString()));
        return false;
    }
    // The temporary file is private before any byte goes into it; the rename keeps that.
    file.setPermissions(ownerOnly);
    if (file.write(bytes) != bytes.size()) {
        log.append(QStringLiteral("could not write %1 (%2)").arg(_path, file.errorString()));
        file.cancelWriting();
        file.commit();
        return false;
    }
    if (job.beforeCommit)
        job.beforeCommit(bytes);
    if (job.abandon)
        file.cancelWriting();
    if (!file.commit()) {
        log.append(QStringLiteral("could not write %1 (%2)").arg(_path, file.errorString()));
        return false;
    }
    // The bits for others and the group (the "User" flags only mirror the owner's).
    constexpr QFileDevice::Permissions shared = QFileDevice::ReadGroup | QFileDevice::WriteGroup
        | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::WriteOther
        | QFileDevice::ExeOther;
    if (QFile::permissions(_path) & shared)
        QFile::setPermissions(_path, ownerOnly);
    return true;
}
