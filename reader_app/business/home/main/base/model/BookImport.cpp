#include "business/home/main/base/model/BookImport.h"

#include "business/home/main/base/model/BookError.h"
#include "business/home/main/base/model/BookInfoParser.h"
#include "business/home/main/base/model/TextDecoder.h"
#include "business/index/Index.h"
#include "framework/utils/FileUtil.h"
#include "framework/utils/NumberText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringEncoder>
#include <QtConcurrent>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr qsizetype kPieceUnits = 2 * 1024 * 1024;

[[noreturn]] void ioError(const QString &what, const QString &path, const QString &reason)
{
    throw BookError(BookError::Kind::io, QStringLiteral("%1 %2: %3").arg(what, path, reason));
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        ioError(QStringLiteral("cannot read"), path, file.errorString());
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        ioError(QStringLiteral("cannot read"), path, file.errorString());
    return bytes;
}

// Writes whole pieces beside the temporary name and puts the file there only once all of it is
// on the disk: the book's record is stored after that, so even a power cut never leaves a record
// over a cut copy. A failure leaves nothing behind.
class Copy {
public:
    explicit Copy(const QString &path) : _file(path)
    {
        _file.setDirectWriteFallback(false);
        if (!_file.open(QIODevice::WriteOnly))
            ioError(QStringLiteral("cannot write"), path, _file.errorString());
    }
    void write(const char *data, qsizetype size)
    {
        if (!FileUtil::writeWhole(_file, QByteArray::fromRawData(data, size)))
            ioError(QStringLiteral("cannot write"), _file.fileName(), _file.errorString());
    }
    // Synced, then renamed; the folder is synced too, so the name outlives a power cut.
    void close()
    {
        if (!_file.commit())
            ioError(QStringLiteral("cannot write"), _file.fileName(), _file.errorString());
        const QByteArray folder = QFile::encodeName(QFileInfo(_file.fileName()).absolutePath());
        const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0) {
            ::fsync(fd);
            ::close(fd);
        }
    }

private:
    QSaveFile _file;
};

// The UTF-8 form of `text` in pieces, so the whole encoded copy is never held in memory.
qint64 writeUtf8(const QString &path, QStringView text)
{
    Copy copy(path);
    QStringEncoder encoder(QStringEncoder::Utf8);
    QByteArray piece;
    qint64 written = 0;
    for (qsizetype at = 0; at < text.size(); at += kPieceUnits) {
        const QStringView part = text.mid(at, kPieceUnits);
        piece.resize(encoder.requiredSpace(part.size()));
        char *end = encoder.appendToBuffer(piece.data(), part);
        copy.write(piece.constData(), end - piece.constData());
        written += end - piece.constData();
    }
    copy.close();
    return written;
}

qint64 writeBytes(const QString &path, const QByteArray &bytes)
{
    Copy copy(path);
    copy.write(bytes.constData(), bytes.size());
    copy.close();
    return bytes.size();
}

bool occupied(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// A rename that never replaces a file: the user's own file at the final name stays.
bool renameNoReplace(const QString &from, const QString &to)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without the flag: a hard link fails the same way on an existing name.
    if (::link(source.constData(), target.constData()) != 0)
        return false;
    ::unlink(source.constData());
    return true;
}

// Runs `work` on another worker of the pool, or here when none is free.
template <typename Work>
QFuture<std::exception_ptr> alongside(Work work)
{
    return QtConcurrent::run(&Index::workerPool(), [work]() -> std::exception_ptr {
        try {
            work();
        } catch (...) {
            return std::current_exception();
        }
        return nullptr;
    });
}

} // namespace

const QString &BookImport::temporaryPrefix()
{
    static const QString prefix = QStringLiteral(".quorvel-import-");
    return prefix;
}

QString BookImport::temporaryPath(const QString &finalPath)
{
    const QFileInfo info(finalPath);
    return info.dir().filePath(temporaryPrefix() + info.fileName());
}

BookImport::Result BookImport::run(const QString &sourcePath, const QString &targetPath)
{
    Result result;
    const bool epub = sourcePath.endsWith(QLatin1String(".epub"), Qt::CaseInsensitive);
    // Other kinds of file are not described: no book, nothing written.
    if (!epub && !sourcePath.endsWith(QLatin1String(".txt"), Qt::CaseInsensitive))
        return result;
    QByteArray bytes = readAll(sourcePath);
    qint64 copyBytes = 0;
    std::exception_ptr copyFailure;
    QFuture<std::exception_ptr> copying;
    const auto wait = [&] {
        if (copying.isValid()) {
            copying.waitForFinished();
            copyFailure = copying.result();
            copying = {};
        }
    };
    try {
        if (epub) {
            // The EPUB is copied while its text is extracted and divided.
            const QString copyPath = temporaryPath(targetPath);
            result.files.append({copyPath, targetPath});
            copying = alongside([&] { copyBytes = writeBytes(copyPath, bytes); });
            BookInfoParser::Described described =
                BookInfoParser::epubBookInfo(bytes, targetPath, std::nullopt);
            wait();
            if (copyFailure)
                std::rethrow_exception(copyFailure);
            const QString textPath = described.book->localPathList->last();
            result.files.append({temporaryPath(textPath), textPath});
            writeUtf8(temporaryPath(textPath), *described.text);
            result.book = std::move(described.book);
            result.text = std::move(described.text);
            return result;
        }
        QString decoded;
        bool utf8 = true;
        try {
            decoded = TextDecoder::utf8(bytes);
        } catch (const BookError &error) {
            utf8 = false;
            result.utf8Error = error.message();
            decoded = TextDecoder::gbk(bytes);
        }
        auto text = std::make_shared<const QString>(std::move(decoded));
        const QString copyPath = temporaryPath(targetPath);
        result.files.append({copyPath, targetPath});
        // UTF-8 is stored as it came; GBK as its UTF-8 form, from the text already decoded.
        if (utf8)
            copying = alongside([&] { copyBytes = writeBytes(copyPath, bytes); });
        else
            copying = alongside([&] { copyBytes = writeUtf8(copyPath, *text); });
        std::shared_ptr<BookInfoModel> book;
        if (!text->isEmpty())
            book = BookInfoParser::txtBookInfo(targetPath, *text, 0, std::nullopt);
        wait();
        if (copyFailure)
            std::rethrow_exception(copyFailure);
        if (book)
            book->bookSize = NumberText::realText(double(copyBytes) / 1024.0);
        result.book = std::move(book);
        result.text = std::move(text);
    } catch (...) {
        wait();
        discard(result);
        throw;
    }
    return result;
}

void BookImport::finish(const Result &result)
{
    QList<std::pair<QString, QString>> done;
    for (const auto &[temporary, final] : result.files) {
        if (renameNoReplace(temporary, final)) {
            done.append({temporary, final});
            continue;
        }
        const QString reason = QString::fromLocal8Bit(std::strerror(errno));
        // Back to where they were, so the whole book stays temporary.
        for (const auto &[from, to] : done)
            renameNoReplace(to, from);
        ioError(QStringLiteral("cannot name"), final, reason);
    }
}

void BookImport::discard(const Result &result)
{
    for (const auto &file : result.files)
        QFile::remove(file.first);
}

void BookImport::removeLeftovers(const QString &folder,
                                 const std::function<bool(const QString &finalPath)> &recorded)
{
    const QDir dir(folder);
    const QStringList names =
        dir.entryList({temporaryPrefix() + QLatin1Char('*')}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : names) {
        const QString temporary = dir.filePath(name);
        const QString final = dir.filePath(name.mid(temporaryPrefix().size()));
        if (!occupied(final) && recorded(final) && renameNoReplace(temporary, final))
            continue;
        QFile::remove(temporary);
    }
}
