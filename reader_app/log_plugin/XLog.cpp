/*
 * Sends log lines through LogPlugin without waiting, and packs the log folder's .xlog files into a
 * zip. zipXLog lists the folder once and opens each regular .xlog file without following links. It
 * gives the open files to writeArchive, which hands each one to libzip; OpenFiles closes any file
 * not yet handed over if packing stops.
 */
#include "log_plugin/XLog.h"

#include "framework/core/Detached.h"
#include "log_plugin/LogPlugin.h"

#include <QDir>
#include <QSaveFile>
#include <QTemporaryDir>

#include <zip.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct LogFile {
    std::string name;
    FILE *file = nullptr;
    // Filled by fstat on the open file; its modification time and mode describe the archive entry.
    struct stat status {};
};

// Files still open when packing stops early.
struct OpenFiles {
    std::vector<LogFile> files;
    ~OpenFiles()
    {
        for (LogFile &entry : files) {
            if (entry.file)
                std::fclose(entry.file);
        }
    }
};

bool endsWithXlog(const std::string &name)
{
    static const std::string suffix = ".xlog";
    // Example: "app.xlog" and ".xlog" match; "app.xlog.bak" does not.
    return name.size() >= suffix.size()
        && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Opens the entry when it is a regular file, never through a symbolic link: the check is made
// on the open file, so an entry swapped for a link after listing is still refused (null). A
// regular file that cannot be read fails the archive.
FILE *openRegularFile(const fs::path &path, struct stat &status)
{
    // O_NONBLOCK keeps the open from waiting on a FIFO; such an entry then fails the S_ISREG
    // check.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        const int error = errno;
        // O_NOFOLLOW gives ELOOP for a link, and ENOENT means the entry vanished after listing;
        // both only skip it.
        if (error == ELOOP || error == ENOENT)
            return nullptr;
        throw std::runtime_error("the log file " + path.string()
                                 + " cannot be read: " + std::generic_category().message(error));
    }
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    FILE *file = ::fdopen(fd, "rb");
    // fdopen takes the descriptor only on success, so it is closed here by hand.
    if (!file) {
        ::close(fd);
        throw std::runtime_error("the log file " + path.string() + " cannot be read");
    }
    return file;
}

std::vector<fs::path> listFolder(const QString &folder)
{
    std::error_code error;
    fs::directory_iterator it(fs::path(folder.toStdString()), error);
    std::vector<fs::path> entries;
    // The error-code increment does not throw; the loop stops at the first error, which fails the
    // whole listing.
    for (; !error && it != fs::directory_iterator(); it.increment(error))
        entries.push_back(it->path());
    if (error)
        throw std::runtime_error("the log folder " + folder.toStdString()
                                 + " cannot be listed: " + error.message());
    return entries;
}

// The process's own directory for the archive, made again if something removed it.
QString archiveDirectory()
{
    static std::unique_ptr<QTemporaryDir> directory;
    if (!directory || !QDir(directory->path()).exists()) {
        directory =
            std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/xlog-XXXXXX"));
        if (!directory->isValid()) {
            const std::string why = directory->errorString().toStdString();
            // Reset so the next call tries again rather than returning a directory that was never
            // made.
            directory.reset();
            throw std::runtime_error("no private directory for the log archive: " + why);
        }
    }
    return directory->path();
}

// libzip writes no file for an archive without entries, but the upload wants one.
void writeEmptyArchive(const QString &path)
{
    static const char endOfCentralDirectory[22] = {'P', 'K', 5, 6};
    // QSaveFile replaces the path only on commit, so a failed write leaves no partial archive.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)
        || file.write(endOfCentralDirectory, sizeof endOfCentralDirectory)
            != qint64(sizeof endOfCentralDirectory)
        || !file.commit())
        throw std::runtime_error("the log archive cannot be written: "
                                 + file.errorString().toStdString());
}

void writeArchive(const QString &path, OpenFiles &logs)
{
    int openError = 0;
    // ZIP_TRUNCATE discards the previous call's archive rather than adding to it.
    zip_t *archive = zip_open(path.toUtf8().constData(), ZIP_CREATE | ZIP_TRUNCATE, &openError);
    if (!archive) {
        zip_error_t error;
        zip_error_init_with_code(&error, openError);
        const std::string why = zip_error_strerror(&error);
        zip_error_fini(&error);
        throw std::runtime_error("the log archive cannot be made: " + why);
    }
    auto fail = [archive](const std::string &what) {
        const std::string why = what + ": " + zip_strerror(archive);
        // zip_discard drops the unwritten archive and frees the sources it owns, along with the
        // log files already handed to them.
        zip_discard(archive);
        throw std::runtime_error(why);
    };
    for (LogFile &log : logs.files) {
        zip_source_t *source = zip_source_filep(archive, log.file, 0, 0);
        if (!source)
            fail("the log file " + log.name + " cannot be read");
        log.file = nullptr; // the source owns it now
        const zip_int64_t index = zip_file_add(archive, log.name.c_str(), source, ZIP_FL_ENC_GUESS);
        if (index < 0) {
            // On failure zip_file_add leaves the source with the caller, so it is freed here,
            // closing its file.
            zip_source_free(source);
            fail("the log file " + log.name + " cannot be added");
        }
        // The Unix mode goes in the high 16 bits: a file of mode 0100644 stores 0100644 << 16.
        if (zip_file_set_mtime(archive, zip_uint64_t(index), log.status.st_mtime, 0) != 0
            || zip_file_set_external_attributes(archive, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX,
                                                zip_uint32_t(log.status.st_mode) << 16)
                != 0)
            fail("the log file " + log.name + " cannot be described");
    }
    if (zip_close(archive) != 0)
        fail("the log archive cannot be written");
}

} // namespace

void XLog::i(const QString &message)
{
    runDetached(LogPlugin::instance().log(message), QStringLiteral("[XLog] log failed: "));
}

void XLog::flush()
{
    runDetached(LogPlugin::instance().flush(), QStringLiteral("[XLog] flush failed: "));
}

QCoro::Task<void> XLog::zipXLog(std::function<void(const QString &archivePath)> callback)
{
    const QString folder = LogPlugin::logFolder();
    // Taken once, before anything is written.
    const std::vector<fs::path> entries = listFolder(folder);
    // The same path on every call, so each archive replaces the last.
    const QString archivePath = archiveDirectory() + QStringLiteral("/xlog.zip");

    OpenFiles logs;
    for (const fs::path &entry : entries) {
        std::error_code error;
        const std::string name = entry.filename().string();
        // symlink_status does not follow links, so a link named .xlog is skipped; an error counts
        // as not a regular file.
        if (!endsWithXlog(name) || !fs::is_regular_file(fs::symlink_status(entry, error)))
            continue;
        LogFile log{name};
        log.file = openRegularFile(entry, log.status);
        if (log.file)
            logs.files.push_back(log);
    }
    if (logs.files.empty())
        writeEmptyArchive(archivePath);
    else
        writeArchive(archivePath, logs);

    // Reached only once the archive is written; any throw above skips the callback.
    callback(archivePath);
    co_return;
}
