#include "business/home/main/base/model/BookImport.h"

#include "business/home/main/base/model/BookCopy.h"
#include "business/home/main/base/model/BookError.h"
#include "business/home/main/base/model/BookInfoParser.h"
#include "business/home/main/base/model/BookText.h"
#include "business/home/main/base/model/TextDecoder.h"
#include "framework/utils/Console.h"
#include "framework/utils/FileUtil.h"
#include "framework/utils/NumberText.h"
#include "framework/utils/Workers.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRandomGenerator>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <functional>
#include <unistd.h>

namespace {

[[noreturn]] void ioError(const QString &path, const QString &reason)
{
    throw BookError::io(BookError::IoFailure::Access::read, path, reason);
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        ioError(path, file.errorString());
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        ioError(path, file.errorString());
    return bytes;
}

bool occupied(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

QByteArray nameHash(const QString &fileName)
{
    return QCryptographicHash::hash(QFile::encodeName(fileName), QCryptographicHash::Sha256).toHex();
}

// Whether every file an import names after `name` fits the folder's limit.
bool allNamesFit(const QString &name, qsizetype limit)
{
    const QStringList names = BookImport::storedPaths(name);
    return std::all_of(names.begin(), names.end(),
                       [limit](const QString &each) { return QFile::encodeName(each).size() <= limit; });
}

// The longest start of `text`, cut between characters, that fits with `tail` after it; empty
// when not even `tail` alone does.
QString cutToFit(const QString &text, const QString &tail, qsizetype limit)
{
    QTextBoundaryFinder boundaries(QTextBoundaryFinder::Grapheme, text);
    boundaries.toEnd();
    for (qsizetype at = boundaries.position(); at >= 0; at = boundaries.toPreviousBoundary()) {
        const QString name = text.left(at) + tail;
        if (allNamesFit(name, limit))
            return name;
    }
    return {};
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

// The copy, written on a thread of its own (or here, when none can be started) from what the
// work owns or what outlives this object: every way out of the scope that holds it first stops
// it (`stop`), then waits for it.
class CopyWorker {
public:
    template <typename Work>
    CopyWorker(Work work, std::function<void()> stop = {})
        : _stop(std::move(stop)), _worker([this, work = std::move(work)]() mutable { _bytes = work(); })
    {
    }
    ~CopyWorker()
    {
        // The worker, the last member, is joined after this.
        if (_running && _stop)
            _stop();
    }
    CopyWorker(const CopyWorker &) = delete;
    CopyWorker &operator=(const CopyWorker &) = delete;

    // The bytes written, once they are; throws what the copy failed with.
    qint64 bytes()
    {
        _running = false;
        _worker.wait();
        return _bytes;
    }

private:
    std::function<void()> _stop;
    qint64 _bytes = 0;
    bool _running = true;
    Alongside _worker;
};

// The EPUB is copied while its text is extracted and divided.
void importEpub(const QString &sourcePath, const QString &targetPath, BookImport::Result &result)
{
    const QByteArray bytes = readAll(sourcePath);
    const QString copyPath = BookImport::temporaryPath(targetPath);
    result.files.append({copyPath, targetPath});
    CopyWorker copying([copyPath, bytes] { return BookCopy::writeBytes(copyPath, bytes); });
    BookInfoParser::Described described = BookInfoParser::epubBookInfo(bytes, targetPath, std::nullopt);
    copying.bytes();
    if (BookText::trimmed(*described.text).isEmpty()) {
        result.blank = true;
        return;
    }
    described.book->prepareChapterListText();
    const QString textPath = described.book->localPathList->last();
    result.files.append({BookImport::temporaryPath(textPath), textPath});
    BookCopy::writeText(BookImport::temporaryPath(textPath), *described.text);
    result.book = std::move(described.book);
    result.text = std::move(described.text);
}

// The copy is written while the text is decoded and then divided; a GBK book is stored as its
// UTF-8 form, a UTF-8 one as it came (its strict decoding gives the same bytes back).
void importText(const QString &sourcePath, const QString &targetPath, BookImport::Result &result)
{
    const QString copyPath = BookImport::temporaryPath(targetPath);
    result.files.append({copyPath, targetPath});
    GrowingCopy growing(copyPath);
    CopyWorker copying([&growing] { return growing.write(); }, [&growing] { growing.abandon(); });
    TextDecoder::Decoded decoded = TextDecoder::decodeFile(
        sourcePath, [&](QStringView text) { growing.grown(text); }, &result.utf8Error);
    growing.close();
    auto text = std::make_shared<const QString>(std::move(decoded.text));
    std::shared_ptr<BookInfoModel> book;
    result.blank = BookText::trimmed(*text).isEmpty();
    if (!result.blank) {
        book = BookInfoParser::txtBookInfo(targetPath, *text, 0, std::nullopt);
        book->prepareChapterListText();
    }
    const qint64 copyBytes = copying.bytes();
    if (book)
        book->bookSize = NumberText::realText(double(copyBytes) / 1024.0);
    result.book = std::move(book);
    result.text = std::move(text);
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
    return info.dir().filePath(temporaryPrefix() + QString::fromLatin1(nameHash(info.fileName()).left(32)));
}

QStringList BookImport::storedPaths(const QString &targetPath)
{
    if (targetPath.endsWith(QLatin1String(".epub"), Qt::CaseInsensitive))
        return {targetPath, BookInfoParser::epubTextPath(targetPath)};
    return {targetPath};
}

qsizetype BookImport::nameLimit(const QString &folder)
{
    const long limit = ::pathconf(QFile::encodeName(folder).constData(), _PC_NAME_MAX);
    return limit > 0 ? qsizetype(limit) : qsizetype(NAME_MAX);
}

QString BookImport::storedName(const QString &fileName, int n, qsizetype limit)
{
    const QString suffix = QFileInfo(fileName).suffix();
    const QString extension = suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix;
    const QString stem = fileName.chopped(extension.size());
    const QString numbered = n > 0 ? QStringLiteral(" (%1)").arg(n) : QString();
    if (allNamesFit(stem + numbered + extension, limit))
        return stem + numbered + extension;
    const QString mark = QStringLiteral(u"…") + QString::fromLatin1(nameHash(fileName).left(8)) + numbered;
    const QString kept = cutToFit(stem, mark + extension, limit);
    // An extension too long to keep goes with the rest.
    return kept.isEmpty() ? cutToFit(fileName, mark, limit) : kept;
}

BookImport::Result BookImport::run(const QString &sourcePath, const QString &targetPath)
{
    Result result;
    const bool epub = sourcePath.endsWith(QLatin1String(".epub"), Qt::CaseInsensitive);
    // Other kinds of file are not described: no book, nothing written.
    if (!epub && !sourcePath.endsWith(QLatin1String(".txt"), Qt::CaseInsensitive))
        return result;
    try {
        if (epub)
            importEpub(sourcePath, targetPath, result);
        else
            importText(sourcePath, targetPath, result);
    } catch (const BookError &error) {
        // The copy's worker is done by now: nothing writes the files again.
        discard(result);
        if (error.kind() != BookError::Kind::io)
            throw;
        // The user is told of the file the book was to be stored in, not of a temporary name.
        QString message = error.message();
        std::optional<BookError::IoFailure> io = error.ioFailure();
        for (const auto &[temporary, final] : result.files) {
            message.replace(temporary, final);
            if (io)
                io->path.replace(temporary, final);
        }
        throw BookError(BookError::Kind::io, message, std::move(io));
    } catch (...) {
        discard(result);
        throw;
    }
    if (result.book) {
        // The files as written, entry by entry of the record: naming them later keeps their
        // size and time, so the first opening finds them as the division was made from them.
        QStringList written;
        for (const auto &file : std::as_const(result.files))
            written.append(file.first);
        result.book->copyStamps = CopyStamp::ofAll(written);
    }
    return result;
}

namespace {

std::function<void(const QString &)> &beforeNaming()
{
    static std::function<void(const QString &)> hook;
    return hook;
}

} // namespace

void BookImport::setBeforeNamingForTest(std::function<void(const QString &finalPath)> hook)
{
    beforeNaming() = std::move(hook);
}

void BookImport::finish(const Result &result, const QStringList &replacing)
{
    QList<std::pair<QString, QString>> done;
    for (const auto &[temporary, final] : result.files) {
        if (beforeNaming())
            beforeNaming()(final);
        // An EPUB's text comes after its copy: one replaced never has to go back.
        const bool replaces = replacing.contains(final);
        if (replaces ? ::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(final).constData()) == 0
                     : renameNoReplace(temporary, final)) {
            done.append({temporary, final});
            continue;
        }
        const QString reason = QString::fromLocal8Bit(std::strerror(errno));
        // Back to where they were, so the whole book stays temporary; a named file without its
        // record must not stay.
        for (const auto &[from, to] : done) {
            if (!renameNoReplace(to, from))
                QFile::remove(to);
        }
        throw BookError(BookError::Kind::io, QStringLiteral("cannot name %1: %2").arg(final, reason));
    }
}

void BookImport::retarget(Result &result, const QString &targetPath)
{
    const QStringList finals = storedPaths(targetPath);
    if (finals.size() != result.files.size())
        throw BookError(BookError::Kind::io, QStringLiteral("cannot store %1 as another kind of file").arg(targetPath));
    QList<std::pair<QString, QString>> moved;
    for (qsizetype i = 0; i < finals.size(); ++i) {
        const QString temporary = temporaryPath(finals[i]);
        if (renameNoReplace(result.files[i].first, temporary)) {
            moved.append({temporary, finals[i]});
            continue;
        }
        const QString reason = QString::fromLocal8Bit(std::strerror(errno));
        // Back where the caller's discard finds them; one that cannot go back is no book's.
        for (qsizetype j = 0; j < moved.size(); ++j) {
            if (!renameNoReplace(moved[j].first, result.files[j].first))
                QFile::remove(moved[j].first);
        }
        throw BookError(BookError::Kind::io, QStringLiteral("cannot move %1 to %2: %3").arg(result.files[i].first, temporary, reason));
    }
    if (result.book && result.book->localPathList && !result.book->localPathList->isEmpty()
        && result.book->name == BookText::fileName(result.book->localPathList->constFirst()))
        result.book->name = BookText::fileName(targetPath);
    if (result.book)
        result.book->localPathList = finals;
    result.files = moved;
}

void BookImport::discard(const Result &result)
{
    for (const auto &file : result.files)
        QFile::remove(file.first);
}

std::optional<BookImport::FileState> BookImport::fileState(const QString &path)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    return FileState{quint64(info.st_dev), quint64(info.st_ino), qint64(info.st_size),
                     qint64(info.st_mtim.tv_sec) * 1000000000 + qint64(info.st_mtim.tv_nsec),
                     quint32(info.st_mode & 07777)};
}

std::optional<CopyStamp> BookImport::storeAsUtf8(const QString &path, QStringView text, const FileState &read)
{
    const auto leftAsItIs = [&](const QString &why) {
        Console::log(QStringLiteral("[BookImport] left the GBK copy %1 as it is: %2").arg(path, why));
        return std::nullopt;
    };
    // Of the import's prefix: a kill before the rename leaves a file the next start removes.
    const QString temporary = QFileInfo(path).dir().filePath(
        temporaryPrefix() + QStringLiteral("utf8-")
        + QString::number(QRandomGenerator::global()->generate64(), 16));
    std::optional<CopyStamp> written;
    try {
        BookCopy::writeText(temporary, text);
        // The copy keeps the rights the user gave it.
        if (::chmod(QFile::encodeName(temporary).constData(), mode_t(read.mode)) != 0)
            throw BookError::io(BookError::IoFailure::Access::write, temporary,
                                QString::fromLocal8Bit(std::strerror(errno)));
        written = CopyStamp::of(temporary);
        if (!written)
            throw BookError::io(BookError::IoFailure::Access::read, temporary, QStringLiteral("gone once written"));
    } catch (const BookError &error) {
        QFile::remove(temporary);
        return leftAsItIs(error.message());
    }
    // Replaced, linked or written to since it was read: not the file whose text this is.
    if (fileState(path) != read) {
        QFile::remove(temporary);
        return leftAsItIs(QStringLiteral("it changed while it was read"));
    }
    if (::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(path).constData()) != 0) {
        const QString reason = QString::fromLocal8Bit(std::strerror(errno));
        QFile::remove(temporary);
        return leftAsItIs(reason);
    }
    FileUtil::syncFolder(QFileInfo(path).absolutePath());
    Console::log(QStringLiteral("[BookImport] stored the GBK copy %1 as UTF-8").arg(path));
    return written;
}

void BookImport::removeLeftovers(const QString &folder, const std::function<Records()> &records,
                                 const QSet<QString> &running)
{
    const QDir dir(folder);
    QStringList names =
        dir.entryList({temporaryPrefix() + QLatin1Char('*')}, QDir::Files | QDir::Hidden | QDir::System);
    names.removeIf([&running](const QString &name) { return running.contains(name); });
    if (names.isEmpty())
        return;
    // Each recorded file of this folder under its temporary name, and under the one earlier
    // versions gave it (the prefix and the file's own name).
    const QString here = dir.canonicalPath();
    const auto byTemporaryName = [&](const QStringList &paths) {
        QHash<QString, QString> finals;
        for (const QString &path : paths) {
            const QFileInfo info(path);
            if (info.absoluteDir().canonicalPath() != here)
                continue;
            const QString final = dir.filePath(info.fileName());
            finals.insert(QFileInfo(temporaryPath(final)).fileName(), final);
            finals.insert(temporaryPrefix() + info.fileName(), final);
        }
        return finals;
    };
    const Records found = records();
    const QHash<QString, QString> listed = byTemporaryName(found.listed);
    const QHash<QString, QString> unlisted = byTemporaryName(found.unlisted);
    for (const QString &name : std::as_const(names)) {
        const QString temporary = dir.filePath(name);
        const QString final = listed.value(name);
        if (!final.isEmpty() && !occupied(final) && renameNoReplace(temporary, final))
            continue;
        // A file that could not be read not naming it proves nothing: it may be a book's only copy.
        QString kept;
        if (final.isEmpty() && unlisted.contains(name))
            kept = unlisted.value(name) + QStringLiteral(" is recorded by a description of no listed book");
        else if (final.isEmpty() && !found.unread.isEmpty())
            kept = QStringLiteral("its book cannot be known (") + found.unread + QLatin1Char(')');
        if (!kept.isEmpty()) {
            Console::log(QStringLiteral("[BookImport] kept ") + temporary + QStringLiteral(": ") + kept);
            continue;
        }
        QFile::remove(temporary);
    }
}
