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
#include <QMutex>
#include <QSaveFile>
#include <QWaitCondition>
#include <QtConcurrent>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Units encoded at a time: three bytes each at most.
constexpr qsizetype kPieceUnits = 512 * 1024;

std::atomic<bool> g_directWrites{true};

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
//
// Where the file system allows it, the bytes go to the disk straight from one aligned block
// (O_DIRECT) instead of through the page cache: a book's copy is written once and read back only
// if its text cache is lost, and putting 150 MB into the cache costs fresh memory, then the sync
// waits for all of it. Elsewhere each piece is written through the cache and its write-back
// started at once.
class Copy {
public:
    explicit Copy(const QString &path) : _file(path)
    {
        _file.setDirectWriteFallback(false);
        if (!_file.open(QIODevice::WriteOnly))
            ioError(QStringLiteral("cannot write"), path, _file.errorString());
        const int flags = g_directWrites ? ::fcntl(_file.handle(), F_GETFL) : -1;
        if (flags >= 0 && ::fcntl(_file.handle(), F_SETFL, flags | O_DIRECT) == 0) {
            _block = static_cast<char *>(std::aligned_alloc(kAlign, kBlockBytes));
            if (!_block)
                endDirect();
        }
    }
    ~Copy() { std::free(_block); }
    Copy(const Copy &) = delete;
    Copy &operator=(const Copy &) = delete;

    // Room for `bytes` (at most `kMaxSpace`) at the end of the copy; `advance` tells how many of
    // them were filled.
    char *space(qsizetype bytes)
    {
        Q_ASSERT(bytes <= kMaxSpace);
        if (!_block) {
            _buffer.resize(bytes);
            return _buffer.data();
        }
        if (_used + bytes > kBlockBytes)
            writeBlock(false);
        return _block + _used;
    }
    void advance(qsizetype bytes)
    {
        if (_block) {
            _used += bytes;
            return;
        }
        writeThrough(_buffer.constData(), bytes);
    }
    void write(const char *data, qsizetype size)
    {
        while (size > 0) {
            const qsizetype piece = qMin(size, kMaxSpace);
            std::memcpy(space(piece), data, size_t(piece));
            advance(piece);
            data += piece;
            size -= piece;
        }
    }
    // Synced, then renamed; the folder is synced too, so the name outlives a power cut.
    void close()
    {
        if (_block)
            writeBlock(true);
        if (!_file.commit())
            ioError(QStringLiteral("cannot write"), _file.fileName(), _file.errorString());
        const QByteArray folder = QFile::encodeName(QFileInfo(_file.fileName()).absolutePath());
        const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0) {
            ::fsync(fd);
            ::close(fd);
        }
    }

    // A piece of units encoded: three bytes each at most.
    static constexpr qsizetype kMaxSpace = 3 * kPieceUnits;

private:
    static constexpr qsizetype kAlign = 4096;
    static constexpr qsizetype kBlockBytes = 4 * 1024 * 1024;

    // The block's whole aligned part goes straight to the disk and the rest moves to its start;
    // at the `last`, the rest is written through the cache (it is not a whole aligned piece).
    void writeBlock(bool last)
    {
        const qsizetype aligned = _used / kAlign * kAlign;
        const char *data = _block;
        qsizetype left = aligned;
        while (left > 0) {
            const ssize_t done = ::write(_file.handle(), data, size_t(left));
            if (done < 0 && errno == EINTR)
                continue;
            if (done <= 0 || done % kAlign != 0) {
                // Refused, or a short write that leaves the file off the alignment: the rest
                // goes through the cache, which also names the reason if it fails too.
                if (done > 0) {
                    data += done;
                    left -= done;
                    _written += done;
                }
                endDirect();
                writeThrough(data, left + (_used - aligned));
                _used = 0;
                std::free(std::exchange(_block, nullptr));
                return;
            }
            data += done;
            left -= done;
            _written += done;
        }
        const qsizetype rest = _used - aligned;
        if (last) {
            endDirect();
            writeThrough(_block + aligned, rest);
            _used = 0;
            return;
        }
        std::memmove(_block, _block + aligned, size_t(rest));
        _used = rest;
    }
    void endDirect()
    {
        const int flags = ::fcntl(_file.handle(), F_GETFL);
        if (flags >= 0)
            ::fcntl(_file.handle(), F_SETFL, flags & ~O_DIRECT);
    }
    void writeThrough(const char *data, qsizetype size)
    {
        if (!FileUtil::writeAll(_file.handle(), data, size))
            ioError(QStringLiteral("cannot write"), _file.fileName(),
                    QString::fromLocal8Bit(std::strerror(errno)));
        // The disk starts on each piece now, so the sync before the record is stored finds
        // little left to write.
        ::sync_file_range(_file.handle(), _written, size, SYNC_FILE_RANGE_WRITE);
        _written += size;
    }

    QSaveFile _file;
    char *_block = nullptr;
    qsizetype _used = 0;
    QByteArray _buffer;
    qint64 _written = 0;
};

// The UTF-8 form of `text` at `out`, which has room for three bytes per unit; answers its end. A
// lone surrogate, which no decoded book holds, becomes U+FFFD, one unit as it was, so offsets
// into the text stay offsets into the decoded copy. Written out by hand: it is the larger part
// of the copy's writing, a quarter faster than QStringEncoder on Chinese text.
char *encodeUtf8(QStringView text, char *out)
{
    const char16_t *in = text.utf16();
    const char16_t *const end = in + text.size();
    auto *o = reinterpret_cast<uchar *>(out);
    while (in < end) {
        char16_t c = *in++;
        if (c < 0x80) {
            *o++ = uchar(c);
            continue;
        }
        if (c < 0x800) {
            *o++ = uchar(0xC0 | c >> 6);
            *o++ = uchar(0x80 | (c & 0x3F));
            continue;
        }
        if (QChar::isSurrogate(c)) {
            if (QChar::isHighSurrogate(c) && in < end && QChar::isLowSurrogate(*in)) {
                const char32_t code = QChar::surrogateToUcs4(c, *in++);
                *o++ = uchar(0xF0 | code >> 18);
                *o++ = uchar(0x80 | (code >> 12 & 0x3F));
                *o++ = uchar(0x80 | (code >> 6 & 0x3F));
                *o++ = uchar(0x80 | (code & 0x3F));
                continue;
            }
            c = QChar::ReplacementCharacter;
        }
        *o++ = uchar(0xE0 | c >> 12);
        *o++ = uchar(0x80 | (c >> 6 & 0x3F));
        *o++ = uchar(0x80 | (c & 0x3F));
    }
    return reinterpret_cast<char *>(o);
}

// Writes the UTF-8 form of `text` to `copy` in pieces (never cutting a surrogate pair); answers
// the bytes written.
qint64 writeUtf8Pieces(Copy &copy, QStringView text)
{
    qint64 written = 0;
    qsizetype at = 0;
    while (at < text.size()) {
        qsizetype length = qMin(kPieceUnits, text.size() - at);
        if (at + length < text.size() && text[at + length - 1].isHighSurrogate()
            && text[at + length].isLowSurrogate())
            --length;
        char *const out = copy.space(3 * length);
        const qsizetype bytes = encodeUtf8(text.sliced(at, length), out) - out;
        copy.advance(bytes);
        written += bytes;
        at += length;
    }
    return written;
}

// Writes the UTF-8 form of a text while it is being decoded, on another worker: the decoder
// tells of each piece (`grown`), the writer encodes what is ready behind it. When the decoder
// starts the text anew (the file was not UTF-8 after all), the copy starts anew too; the decoder
// waits until the writer has let go of the units it is about to overwrite.
class GrowingCopy {
public:
    explicit GrowingCopy(QString path) : _path(std::move(path)) {}

    // The decoder's side.
    void grown(QStringView decoded)
    {
        QMutexLocker lock(&_mutex);
        if (decoded.size() < _ready) {
            ++_generation;
            while (_busy)
                _idle.wait(&_mutex);
        }
        _data = decoded.data();
        _ready = decoded.size();
        _changed.wakeAll();
    }
    void close() { end(false); }
    void abandon() { end(true); }

    // The writer's side: answers the bytes written, once the decoder closed and all of them are
    // on the disk. Throws when the copy cannot be written, or was abandoned.
    qint64 write()
    {
        auto copy = std::make_unique<Copy>(_path);
        qint64 bytes = 0;
        qsizetype written = 0;
        int generation = 0;
        QMutexLocker lock(&_mutex);
        while (true) {
            while (!_abandoned && generation == _generation && written == _ready && !_closed)
                _changed.wait(&_mutex);
            if (_abandoned)
                ioError(QStringLiteral("abandoned"), _path, QStringLiteral("the text was not read"));
            if (generation != _generation) {
                generation = _generation;
                lock.unlock();
                copy.reset();
                copy = std::make_unique<Copy>(_path);
                bytes = 0;
                written = 0;
                lock.relock();
                continue;
            }
            if (written == _ready)
                break;
            const QStringView ready(_data + written, _ready - written);
            _busy = true;
            lock.unlock();
            try {
                bytes += writeUtf8Pieces(*copy, ready);
            } catch (...) {
                // The decoder must never wait for a writer that has given up.
                lock.relock();
                _busy = false;
                _idle.wakeAll();
                throw;
            }
            written += ready.size();
            lock.relock();
            _busy = false;
            _idle.wakeAll();
        }
        lock.unlock();
        copy->close();
        return bytes;
    }

private:
    void end(bool abandoned)
    {
        QMutexLocker lock(&_mutex);
        (abandoned ? _abandoned : _closed) = true;
        _changed.wakeAll();
    }

    const QString _path;
    QMutex _mutex;
    QWaitCondition _changed;
    QWaitCondition _idle;
    const QChar *_data = nullptr;
    qsizetype _ready = 0;
    int _generation = 0;
    bool _busy = false;
    bool _closed = false;
    bool _abandoned = false;
};

// The UTF-8 form of `text` in pieces, so the whole encoded copy is never held in memory.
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
    qint64 copyBytes = 0;
    std::exception_ptr copyFailure;
    // Outlives the writer: every way out of here waits for it.
    GrowingCopy growing(temporaryPath(targetPath));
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
            const QByteArray bytes = readAll(sourcePath);
            const QString copyPath = temporaryPath(targetPath);
            result.files.append({copyPath, targetPath});
            copying = alongside([&] { copyBytes = writeBytes(copyPath, bytes); });
            BookInfoParser::Described described =
                BookInfoParser::epubBookInfo(bytes, targetPath, std::nullopt);
            described.book->prepareChapterListText();
            wait();
            if (copyFailure)
                std::rethrow_exception(copyFailure);
            const QString textPath = described.book->localPathList->last();
            result.files.append({temporaryPath(textPath), textPath});
            writeText(temporaryPath(textPath), *described.text);
            result.book = std::move(described.book);
            result.text = std::move(described.text);
            return result;
        }
        // The copy is written while the text is decoded and then divided; a GBK book is stored
        // as its UTF-8 form, a UTF-8 one as it came (its strict decoding gives the same bytes back).
        const QString copyPath = temporaryPath(targetPath);
        result.files.append({copyPath, targetPath});
        copying = alongside([&] { copyBytes = growing.write(); });
        TextDecoder::Decoded decoded = TextDecoder::decodeFile(
            sourcePath, [&](QStringView text) { growing.grown(text); }, &result.utf8Error);
        growing.close();
        auto text = std::make_shared<const QString>(std::move(decoded.text));
        std::shared_ptr<BookInfoModel> book;
        if (!text->isEmpty()) {
            book = BookInfoParser::txtBookInfo(targetPath, *text, 0, std::nullopt);
            book->prepareChapterListText();
        }
        wait();
        if (copyFailure)
            std::rethrow_exception(copyFailure);
        if (book)
            book->bookSize = NumberText::realText(double(copyBytes) / 1024.0);
        result.book = std::move(book);
        result.text = std::move(text);
    } catch (...) {
        growing.abandon();
        wait();
        discard(result);
        throw;
    }
    return result;
}

qint64 BookImport::writeText(const QString &path, QStringView text)
{
    Copy copy(path);
    const qint64 written = writeUtf8Pieces(copy, text);
    copy.close();
    return written;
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

void BookImport::setDirectWritesForTest(bool allowed)
{
    g_directWrites = allowed;
}
