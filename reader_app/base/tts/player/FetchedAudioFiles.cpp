#include "base/tts/player/FetchedAudioFiles.h"

#include "framework/utils/Console.h"
#include "framework/utils/FileUtil.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kNamePrefix = QStringLiteral("fetched-");
// A name another start removed between its making and its lock is given up for a new one.
constexpr int kCreateAttempts = 4;

std::function<void(QTemporaryFile &)> &beforeLock()
{
    static std::function<void(QTemporaryFile &)> hook;
    return hook;
}

// `path` still names the file open as `fd`, not a newer one of the same name.
bool namesOpenFile(const QByteArray &path, int fd)
{
    struct stat named {};
    struct stat open {};
    return ::lstat(path.constData(), &named) == 0 && ::fstat(fd, &open) == 0 && named.st_dev == open.st_dev
        && named.st_ino == open.st_ino;
}

} // namespace

QString FetchedAudioFiles::folder()
{
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    return cache.isEmpty() ? QString() : cache + QStringLiteral("/audio");
}

std::unique_ptr<QTemporaryFile> FetchedAudioFiles::create(QString *error)
{
    const QString dir = folder();
    if (dir.isEmpty() || !FileUtil::makePrivatePath(dir)) {
        *error = QStringLiteral("no folder for it in the cache");
        return nullptr;
    }
    for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
        auto file = std::make_unique<QTemporaryFile>(dir + '/' + kNamePrefix + QStringLiteral("XXXXXX"));
        if (!file->open()) {
            *error = file->errorString();
            return nullptr;
        }
        if (beforeLock())
            beforeLock()(*file);
        // Where the file system allows, Qt gives the file its name only when asked, here after the
        // lock; elsewhere a start that locked it first may have taken it for a leftover.
        if (::flock(file->handle(), LOCK_EX | LOCK_NB) == 0
            && namesOpenFile(QFile::encodeName(file->fileName()), file->handle()))
            return file;
        // The name is no longer ours to remove.
        file->setAutoRemove(false);
    }
    *error = QStringLiteral("its files were taken away as they were made");
    return nullptr;
}

int FetchedAudioFiles::removeLeftovers()
{
    const QString dir = folder();
    if (dir.isEmpty())
        return 0;
    const QDir audio(dir);
    int removed = 0;
    for (const QString &name : audio.entryList({kNamePrefix + '*'}, QDir::Files | QDir::Hidden)) {
        const QByteArray path = QFile::encodeName(audio.filePath(name));
        const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0)
            continue;
        struct stat info {};
        // A file a running player holds is locked, and stays.
        if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0
            && namesOpenFile(path, fd) && ::unlink(path.constData()) == 0)
            ++removed;
        ::close(fd);
    }
    if (removed > 0)
        Console::log(QStringLiteral("[TTS] removed %1 fetched audio file(s) that an ended run left").arg(removed));
    return removed;
}

void FetchedAudioFiles::setBeforeLockForTest(std::function<void(QTemporaryFile &)> hook)
{
    beforeLock() = std::move(hook);
}
