#include "framework/utils/FileUtil.h"

#include "embedding/PrivatePaths.h"
#include "framework/utils/Console.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace {

// Copies one regular file; the target is replaced only by a complete copy.
bool copyFile(const QString &source, const QString &target)
{
    const QFileInfo sourceInfo(source);
    if (!sourceInfo.isFile())
        return false;
    const QFileInfo targetInfo(target);
    if (targetInfo.isSymLink() || (targetInfo.exists() && !targetInfo.isFile()))
        return false;
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    QByteArray buffer;
    constexpr qint64 chunk = 1 << 20;
    while (true) {
        buffer = in.read(chunk);
        if (buffer.isEmpty()) {
            if (in.error() != QFileDevice::NoError || !in.atEnd()) {
                out.cancelWriting();
                out.commit();
                return false;
            }
            break;
        }
        if (!FileUtil::writeWhole(out, buffer)) {
            out.cancelWriting();
            out.commit();
            return false;
        }
    }
    if (!out.commit())
        return false;
    // As a plain copy would: the source's permission bits (best effort).
    QFile::setPermissions(target, sourceInfo.permissions());
    return true;
}

bool copyTree(const QString &source, const QString &target)
{
    const QDir sourceDir(source);
    const QFileInfoList entries = sourceDir.entryInfoList(
        QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
    const QDir targetDir(target);
    for (const QFileInfo &entry : entries) {
        const QString name = entry.fileName();
        const QString to = targetDir.filePath(name);
        if (entry.isSymLink()) {
            Console::log(QStringLiteral("[FileUtil] skipped the symbolic link ")
                         + entry.filePath());
            continue;
        }
        if (entry.isDir()) {
            const QFileInfo toInfo(to);
            if (toInfo.isSymLink())
                return false;
            if (!toInfo.isDir() && !targetDir.mkdir(name))
                return false;
            if (!copyTree(entry.filePath(), to))
                return false;
        } else if (entry.isFile()) {
            if (!copyFile(entry.filePath(), to))
                return false;
        }
        // Anything else (a socket, a device, a pipe) is skipped.
    }
    return true;
}

} // namespace

bool FileUtil::copy(const QString &source, const QString &target)
{
    if (copyFile(source, target))
        return true;
    return copyDirectory(source, target);
}

bool FileUtil::copyDirectory(const QString &source, const QString &target)
{
    const QFileInfo sourceInfo(source);
    const QFileInfo targetInfo(target);
    if (!sourceInfo.isDir() || !targetInfo.isDir())
        return false;
    // A target inside the source would grow while it is copied.
    const QString from = sourceInfo.canonicalFilePath();
    const QString to = targetInfo.canonicalFilePath();
    if (from.isEmpty() || to.isEmpty())
        return false;
    const QString inside = from.endsWith(QLatin1Char('/')) ? from : from + QLatin1Char('/');
    if (to == from || to.startsWith(inside))
        return false;
    return copyTree(source, target);
}

bool FileUtil::makePrivatePath(const QString &path)
{
    const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    return host::makePrivateFolder(QFile::encodeName(absolute).toStdString());
}

bool FileUtil::narrowToOwner(const QString &path)
{
    const std::string narrowed = host::narrowToOwner(QFile::encodeName(path).toStdString());
    if (narrowed.empty())
        return false;
    Console::log(QStringLiteral("[FileUtil] narrowed the rights of ") + QFile::decodeName(narrowed.c_str()));
    return true;
}

bool FileUtil::writeWhole(QFileDevice &file, const QByteArray &bytes)
{
    qint64 done = 0;
    while (done < bytes.size()) {
        const qint64 written = file.write(bytes.constData() + done, bytes.size() - done);
        if (written <= 0)
            return false;
        done += written;
    }
    return file.flush();
}

bool FileUtil::writeAll(int fd, const void *data, qint64 bytes)
{
    const auto *at = static_cast<const char *>(data);
    while (bytes > 0) {
        const ssize_t written = ::write(fd, at, size_t(bytes));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            // Nothing written without an error: the disk is full.
            if (written == 0)
                errno = ENOSPC;
            return false;
        }
        at += written;
        bytes -= written;
    }
    return true;
}

bool FileUtil::replaceFile(const QString &path, const QByteArray &bytes)
{
    return replaceFile(path, bytes, Replace());
}

bool FileUtil::replaceFile(const QString &path, const QByteArray &bytes, const Replace &how)
{
    const QByteArray target = QFile::encodeName(path);
    const QByteArray temporary = target + ".tmp";
    const auto writeTemporary = [&] {
        const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0)
            return false;
        const bool written = writeAll(fd, bytes.constData(), bytes.size())
            && (!how.sync || ::fsync(fd) == 0);
        const int error = errno;
        if (::close(fd) != 0 || !written) {
            if (!written)
                errno = error;
            return false;
        }
        return true;
    };
    bool written = writeTemporary();
    if (!written && errno == ENOENT && makePrivatePath(QFileInfo(path).absolutePath()))
        written = writeTemporary();
    if (written && how.beforeRename && !how.beforeRename()) {
        written = false;
        errno = ECANCELED;
    }
    if (written && std::rename(temporary.constData(), target.constData()) == 0)
        return true;
    const int error = errno;
    ::unlink(temporary.constData());
    errno = error;
    return false;
}

bool FileUtil::syncFolder(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    const int error = errno;
    ::close(fd);
    errno = error;
    return synced;
}

bool FileUtil::overwriteFile(const QString &path, const QByteArray &bytes)
{
    // Only a file of the same size is written in place: one write then replaces all of its old
    // bytes, and a kill can never leave a new start before an old tail. A missing file or one of
    // another size is replaced whole.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CLOEXEC);
    struct stat info {};
    if (fd < 0 || ::fstat(fd, &info) != 0 || info.st_size != bytes.size()) {
        if (fd >= 0)
            ::close(fd);
        return replaceFile(path, bytes);
    }
    qint64 done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pwrite(fd, bytes.constData() + done, size_t(bytes.size() - done), off_t(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = ENOSPC;
            break;
        }
        done += n;
    }
    const bool written = done == bytes.size();
    const int error = errno;
    if (::close(fd) != 0 && written)
        return false;
    errno = error;
    return written;
}
