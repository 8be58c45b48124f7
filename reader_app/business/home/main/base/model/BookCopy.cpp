#include "business/home/main/base/model/BookCopy.h"

#include "business/home/main/base/model/BookError.h"
#include "framework/utils/FileUtil.h"
#include "framework/utils/Utf8.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Bytes handed to the file system at a time.
constexpr qsizetype kWriteBytes = 4 * 1024 * 1024;

[[noreturn]] void ioError(const QString &path, const QString &reason)
{
    throw BookError::io(BookError::IoFailure::Access::write, path, reason);
}

} // namespace

BookCopy::BookCopy(const QString &path) : _file(path)
{
    _file.setDirectWriteFallback(false);
    if (!_file.open(QIODevice::WriteOnly))
        ioError(path, _file.errorString());
}

void BookCopy::write(const char *data, qsizetype size)
{
    while (size > 0) {
        const qsizetype piece = qMin(size, kWriteBytes);
        if (!FileUtil::writeAll(_file.handle(), data, piece))
            ioError(_file.fileName(),
                    QString::fromLocal8Bit(std::strerror(errno)));
        ::sync_file_range(_file.handle(), _written, piece, SYNC_FILE_RANGE_WRITE);
        _written += piece;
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
        _buffer.resize(Utf8::kMaxBytesPerUnit * length);
        const qsizetype bytes = Utf8::encode(text.sliced(at, length), _buffer.data()) - _buffer.constData();
        write(_buffer.constData(), bytes);
        written += bytes;
        at += length;
    }
    return written;
}

void BookCopy::close()
{
    if (!_file.commit())
        ioError(_file.fileName(), _file.errorString());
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
            throw BookError(BookError::Kind::io, QStringLiteral("abandoned %1: the text was not read").arg(_path));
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
