#include "business/home/main/base/model/BookCopy.h"

#include "business/home/main/base/model/BookError.h"
#include "framework/utils/FileUtil.h"
#include "framework/utils/Utf8.h"

#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr qsizetype kAlign = 4096;
constexpr qsizetype kBlockBytes = 4 * 1024 * 1024;

std::atomic<bool> g_directWrites{true};

[[noreturn]] void ioError(const QString &what, const QString &path, const QString &reason)
{
    throw BookError(BookError::Kind::io, QStringLiteral("%1 %2: %3").arg(what, path, reason));
}

} // namespace

// Where the file system allows it, the bytes go to the disk straight from one aligned block
// (O_DIRECT) instead of through the page cache: a book's copy is written once and read back only
// if its text cache is lost, and putting 150 MB into the cache costs fresh memory, then the sync
// waits for all of it. Elsewhere each piece is written through the cache and its write-back
// started at once.
BookCopy::BookCopy(const QString &path) : _file(path)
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

BookCopy::~BookCopy()
{
    std::free(_block);
}

char *BookCopy::space(qsizetype bytes)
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

void BookCopy::advance(qsizetype bytes)
{
    if (_block) {
        _used += bytes;
        return;
    }
    writeThrough(_buffer.constData(), bytes);
}

void BookCopy::write(const char *data, qsizetype size)
{
    while (size > 0) {
        const qsizetype piece = qMin(size, kMaxSpace);
        std::memcpy(space(piece), data, size_t(piece));
        advance(piece);
        data += piece;
        size -= piece;
    }
}

qint64 BookCopy::writeUtf8(QStringView text)
{
    qint64 written = 0;
    qsizetype at = 0;
    while (at < text.size()) {
        qsizetype length = qMin(kPieceUnits, text.size() - at);
        if (at + length < text.size() && text[at + length - 1].isHighSurrogate()
            && text[at + length].isLowSurrogate())
            --length;
        char *const out = space(Utf8::kMaxBytesPerUnit * length);
        const qsizetype bytes = Utf8::encode(text.sliced(at, length), out) - out;
        advance(bytes);
        written += bytes;
        at += length;
    }
    return written;
}

void BookCopy::close()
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

qint64 BookCopy::writeBytes(const QString &path, const QByteArray &bytes)
{
    BookCopy copy(path);
    copy.write(bytes.constData(), bytes.size());
    copy.close();
    return bytes.size();
}

qint64 BookCopy::writeText(const QString &path, QStringView text)
{
    BookCopy copy(path);
    const qint64 written = copy.writeUtf8(text);
    copy.close();
    return written;
}

void BookCopy::setDirectWritesForTest(bool allowed)
{
    g_directWrites = allowed;
}

// The block's whole aligned part goes straight to the disk and the rest moves to its start; at
// the `last`, the rest is written through the cache (it is not a whole aligned piece).
void BookCopy::writeBlock(bool last)
{
    const qsizetype aligned = _used / kAlign * kAlign;
    const char *data = _block;
    qsizetype left = aligned;
    while (left > 0) {
        const ssize_t done = ::write(_file.handle(), data, size_t(left));
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0 || done % kAlign != 0) {
            // Refused, or a short write that leaves the file off the alignment: the rest goes
            // through the cache, which also names the reason if it fails too.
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

void BookCopy::endDirect()
{
    const int flags = ::fcntl(_file.handle(), F_GETFL);
    if (flags >= 0)
        ::fcntl(_file.handle(), F_SETFL, flags & ~O_DIRECT);
}

void BookCopy::writeThrough(const char *data, qsizetype size)
{
    if (!FileUtil::writeAll(_file.handle(), data, size))
        ioError(QStringLiteral("cannot write"), _file.fileName(),
                QString::fromLocal8Bit(std::strerror(errno)));
    // The disk starts on each piece now, so the sync before the record is stored finds little
    // left to write.
    ::sync_file_range(_file.handle(), _written, size, SYNC_FILE_RANGE_WRITE);
    _written += size;
}

GrowingCopy::GrowingCopy(QString path) : _path(std::move(path)) {}

void GrowingCopy::grown(QStringView decoded)
{
    std::unique_lock lock(_mutex);
    const bool anew = decoded.size() < _ready;
    if (anew)
        ++_generation;
    // Published with the generation: a writer that sees the new generation never pairs it with
    // the old text's count.
    _data = decoded.data();
    _ready = decoded.size();
    _changed.notify_all();
    if (!anew)
        return;
    lock.unlock();
    hook(Moment::restarting);
    lock.lock();
    while (_busy)
        _idle.wait(lock);
}

qint64 GrowingCopy::write()
{
    auto copy = std::make_unique<BookCopy>(_path);
    qint64 bytes = 0;
    qsizetype written = 0;
    int generation = 0;
    std::unique_lock lock(_mutex);
    while (true) {
        while (!_abandoned && generation == _generation && written == _ready && !_closed) {
            hook(Moment::waiting);
            _changed.wait(lock);
        }
        if (_abandoned)
            ioError(QStringLiteral("abandoned"), _path, QStringLiteral("the text was not read"));
        if (generation != _generation) {
            generation = _generation;
            lock.unlock();
            copy.reset();
            copy = std::make_unique<BookCopy>(_path);
            bytes = 0;
            written = 0;
            lock.lock();
            continue;
        }
        if (written == _ready)
            break;
        const QStringView ready(_data + written, _ready - written);
        _busy = true;
        lock.unlock();
        try {
            hook(Moment::writing);
            bytes += copy->writeUtf8(ready);
        } catch (...) {
            // The decoder must never wait for a writer that has given up.
            lock.lock();
            _busy = false;
            _idle.notify_all();
            throw;
        }
        written += ready.size();
        lock.lock();
        _busy = false;
        _idle.notify_all();
    }
    lock.unlock();
    copy->close();
    return bytes;
}

void GrowingCopy::end(bool abandoned)
{
    const std::lock_guard lock(_mutex);
    (abandoned ? _abandoned : _closed) = true;
    _changed.notify_all();
}
