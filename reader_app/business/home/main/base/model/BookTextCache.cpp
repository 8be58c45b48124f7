#include "business/home/main/base/model/BookTextCache.h"

#include "business/home/main/base/model/TextDecoder.h"
#include "framework/utils/Console.h"
#include "framework/utils/FileUtil.h"
#include "framework/utils/LargeText.h"
#include "framework/utils/Workers.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QRandomGenerator>
#include <QStandardPaths>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <atomic>
#include <cstring>
#include <optional>
#include <system_error>

namespace {

constexpr char kMagic[8] = {'Q', 'V', 'T', 'E', 'X', 'T', '1', '6'};
// 2: the copy's path follows the header, so a cache whose copy is gone can be found.
constexpr quint32 kVersion = 2;
// Set by tests only.
std::atomic<qint64> minCopyBytes{BookTextCache::kMinCopyBytes};
// Written as this machine stores it: a file from a machine of the other byte order reads back
// as another value and is not used.
constexpr quint32 kByteOrder = 0x01020304;

// What identifies one state of a copy: an edit changes the modification time (and mostly the
// size), a replacement the inode.
struct Stamp {
    qint64 size = 0;
    qint64 modifiedNs = 0;
    quint64 inode = 0;

    bool operator==(const Stamp &) const = default;
};

struct Header {
    char magic[8];
    quint32 version;
    quint32 byteOrder;
    qint64 copySize;
    qint64 copyModifiedNs;
    quint64 copyInode;
    qint64 units;
    quint64 checksum;
    // The UTF-8 path of the copy, after the header; the text follows it at an even offset.
    quint64 pathBytes;
};
static_assert(sizeof(Header) == 64);

qint64 textOffset(const Header &header)
{
    return qint64(sizeof(Header)) + qint64((header.pathBytes + 1) & ~quint64(1));
}

// Longer paths are not cached: a header read must stay small.
constexpr quint64 kMaxPathBytes = 16384;

std::optional<Stamp> stampOf(const QString &path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    return Stamp{qint64(info.st_size),
                 qint64(info.st_mtim.tv_sec) * 1000000000 + qint64(info.st_mtim.tv_nsec),
                 quint64(info.st_ino)};
}

QString folder()
{
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    return cache.isEmpty() ? QString() : cache + QStringLiteral("/texts");
}

quint64 rotated(quint64 value, int bits)
{
    return (value << bits) | (value >> (64 - bits));
}

// Multiply-xor over 8-byte words in four independent lanes, so the multiplications overlap and
// 100 MB costs a few milliseconds; meant to catch a damaged file, not a forged one.
quint64 checksum(QStringView text)
{
    constexpr quint64 k = 0x9E3779B97F4A7C15ull;
    const auto *bytes = reinterpret_cast<const unsigned char *>(text.utf16());
    const qint64 size = text.size() * qint64(sizeof(char16_t));
    quint64 lanes[4] = {1, 2, 3, 4};
    qint64 at = 0;
    for (; at + 32 <= size; at += 32) {
        for (int lane = 0; lane < 4; ++lane) {
            quint64 word;
            std::memcpy(&word, bytes + at + 8 * lane, sizeof word);
            lanes[lane] = rotated((lanes[lane] ^ word) * k, 31);
        }
    }
    for (; at < size; at += 8) {
        quint64 word = 0;
        std::memcpy(&word, bytes + at, size_t(qMin<qint64>(8, size - at)));
        lanes[0] = rotated((lanes[0] ^ word) * k, 31);
    }
    quint64 sum = quint64(size);
    for (const quint64 lane : lanes)
        sum = rotated((sum ^ lane) * k, 31);
    return sum;
}

// The text of the open cache file `fd` as the file's own pages, mapped: no fresh memory is
// faulted in, which on some machines costs more than all the rest of the reading. The mapping
// lives as long as the text. Cache files are only ever replaced by a rename, never written in
// place, so the mapped pages stay as checked. Null when the file cannot be mapped.
std::shared_ptr<const QString> mapped(int fd, qint64 fileBytes, qint64 offset, qint64 units)
{
    void *data = ::mmap(nullptr, size_t(fileBytes), PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
    if (data == MAP_FAILED)
        return {};
    struct Mapping {
        QString text;
        void *data = nullptr;
        size_t length = 0;
        ~Mapping()
        {
            text = QString();
            ::munmap(data, length);
        }
    };
    auto mapping = std::make_shared<Mapping>();
    mapping->data = data;
    mapping->length = size_t(fileBytes);
    mapping->text = QString::fromRawData(
        reinterpret_cast<const QChar *>(static_cast<const char *>(data) + offset), units);
    return std::shared_ptr<const QString>(mapping, &mapping->text);
}

bool readAt(int fd, void *data, qint64 bytes, qint64 offset)
{
    auto *at = static_cast<char *>(data);
    while (bytes > 0) {
        const ssize_t read = ::pread(fd, at, size_t(bytes), off_t(offset));
        if (read < 0 && errno == EINTR)
            continue;
        if (read <= 0)
            return false;
        at += read;
        bytes -= read;
        offset += read;
    }
    return true;
}


void log(const QString &message)
{
    Console::log(QStringLiteral("[BookTextCache] ") + message);
}

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Half-written files a killed process left beside the cache file `target`.
void removeParts(const QString &target)
{
    const QFileInfo info(target);
    const QDir dir = info.dir();
    for (const QString &name : dir.entryList({info.fileName() + QStringLiteral(".*.part")},
                                             QDir::Files | QDir::Hidden | QDir::System))
        QFile::remove(dir.filePath(name));
}

// Caches `text` for the copy in the state `stamp`. A cache file is made whole under a name of its
// own and then renamed over the old one, so a reader never sees a half-written file; it is not
// synced, as a cache lost in a crash costs only one decoding.
void writeFor(const QString &copyPath, QStringView text, const Stamp &stamp)
{
    const QString target = BookTextCache::filePath(copyPath);
    if (target.isEmpty() || !FileUtil::makePrivatePath(QFileInfo(target).path())) {
        log(QStringLiteral("cannot make the cache folder for ") + copyPath);
        return;
    }
    if (stampOf(copyPath) != stamp)
        return;
    removeParts(target);
    const QString part = target + QLatin1Char('.')
                         + QString::number(QRandomGenerator::global()->generate64(), 16)
                         + QStringLiteral(".part");
    const QByteArray partName = QFile::encodeName(part);
    const int fd = ::open(partName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        log(QStringLiteral("cannot write the text cache of %1: %2").arg(copyPath, systemError()));
        return;
    }
    Header header{};
    std::memcpy(header.magic, kMagic, sizeof kMagic);
    header.version = kVersion;
    header.byteOrder = kByteOrder;
    header.copySize = stamp.size;
    header.copyModifiedNs = stamp.modifiedNs;
    header.copyInode = stamp.inode;
    header.units = text.size();
    header.checksum = checksum(text);
    QByteArray path = QFile::encodeName(QFileInfo(copyPath).absoluteFilePath());
    header.pathBytes = quint64(path.size());
    path.resize(textOffset(header) - qint64(sizeof header), '\0');
    bool written = FileUtil::writeAll(fd, &header, sizeof header) && FileUtil::writeAll(fd, path.constData(), path.size())
                   && FileUtil::writeAll(fd, text.utf16(), text.size() * qint64(sizeof(char16_t)));
    QString failure = written ? QString() : systemError();
    if (::close(fd) != 0 && written) {
        written = false;
        failure = systemError();
    }
    if (written && ::rename(partName.constData(), QFile::encodeName(target).constData()) != 0) {
        written = false;
        failure = systemError();
    }
    if (!written) {
        ::unlink(partName.constData());
        log(QStringLiteral("cannot write the text cache of %1: %2").arg(copyPath, failure));
        return;
    }
    // The copy was replaced or removed while its text was written: the file would describe it
    // wrongly or outlive it.
    if (stampOf(copyPath) != stamp)
        QFile::remove(target);
}

SerialWorker &writers()
{
    // One writer: writes of the same file never overlap, and the book's own workers stay free.
    // Never destroyed; a write still running at exit is waited for before the statics it uses
    // (made before it) go.
    static SerialWorker *const worker = [] {
        auto *made = new SerialWorker;
        std::atexit([] { writers().waitForIdle(); });
        return made;
    }();
    return *worker;
}

// The cache only spares work, so a writer that cannot be started costs no more than a log line.
bool startWriting(std::function<void()> task)
{
    try {
        writers().start(std::move(task));
        return true;
    } catch (const std::system_error &error) {
        log(QStringLiteral("cannot start the text cache's writer: ") + QString::fromLocal8Bit(error.what()));
        return false;
    }
}

// The cache files being written, with the copy's state each is written for.
QMutex pendingLock;
QHash<QString, Stamp> pending;

void writeLater(const QString &copyPath, std::shared_ptr<const QString> text, const Stamp &stamp)
{
    if (!BookTextCache::pays(stamp.size))
        return;
    const QString target = BookTextCache::filePath(copyPath);
    {
        QMutexLocker locker(&pendingLock);
        const auto found = pending.constFind(target);
        if (found != pending.cend() && *found == stamp)
            return;
        pending.insert(target, stamp);
    }
    const bool started = startWriting([copyPath, text = std::move(text), stamp, target] {
        writeFor(copyPath, *text, stamp);
        QMutexLocker locker(&pendingLock);
        if (pending.value(target) == stamp)
            pending.remove(target);
    });
    if (started)
        return;
    QMutexLocker locker(&pendingLock);
    if (pending.value(target) == stamp)
        pending.remove(target);
}

} // namespace

std::shared_ptr<const QString> BookTextCache::read(const QString &copyPath,
                                                   std::optional<TextDecoder::Encoding> *decodedAs)
{
    if (decodedAs)
        decodedAs->reset();
    if (auto cached = load(copyPath))
        return cached;
    log(QStringLiteral("no text cache matches %1; decoding it").arg(copyPath));
    // Taken before the copy is read, so a change while it is read leaves the text uncached.
    const std::optional<Stamp> stamp = stampOf(copyPath);
    // A copy the user replaced by a GBK text reads as the import would read it.
    TextDecoder::Decoded decoded = TextDecoder::decodeFile(copyPath);
    if (decodedAs)
        *decodedAs = decoded.encoding;
    auto text = std::make_shared<const QString>(std::move(decoded.text));
    if (stamp && !text->isEmpty())
        writeLater(copyPath, text, *stamp);
    return text;
}

std::shared_ptr<const QString> BookTextCache::load(const QString &copyPath)
{
    const std::optional<Stamp> stamp = stampOf(copyPath);
    const QString path = filePath(copyPath);
    if (!stamp || path.isEmpty())
        return {};
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    // A mapping stays valid once the file is closed.
    const struct Closing {
        int fd;
        ~Closing() { ::close(fd); }
    } closing{fd};
    const auto damaged = [&](const QString &why) {
        log(QStringLiteral("the text cache of %1 is %2; removed").arg(copyPath, why));
        QFile::remove(path);
        return std::shared_ptr<const QString>();
    };
    struct stat info {};
    Header header{};
    if (::fstat(fd, &info) != 0 || !readAt(fd, &header, sizeof header, 0))
        return damaged(QStringLiteral("short"));
    if (std::memcmp(header.magic, kMagic, sizeof kMagic) != 0 || header.version != kVersion
        || header.byteOrder != kByteOrder
        || Stamp{header.copySize, header.copyModifiedNs, header.copyInode} != *stamp) {
        // Of another format, or of the copy before it changed: the next write replaces it.
        return {};
    }
    if (header.pathBytes > kMaxPathBytes)
        return damaged(QStringLiteral("of the wrong length"));
    const qint64 offset = textOffset(header);
    const qint64 bytes = qint64(info.st_size) - offset;
    if (bytes < 0 || bytes % qint64(sizeof(char16_t)) != 0
        || header.units != bytes / qint64(sizeof(char16_t)))
        return damaged(QStringLiteral("of the wrong length"));
    std::shared_ptr<const QString> text = mapped(fd, qint64(info.st_size), offset, header.units);
    if (!text) {
        QString read = LargeText::allocate(header.units);
        // Pages the kernel fills inside read() come several times slower than pages faulted in
        // first.
        LargeText::prefault(read.data(), bytes);
        if (!readAt(fd, read.data(), bytes, offset))
            return damaged(QStringLiteral("short"));
        text = std::make_shared<const QString>(std::move(read));
    }
    if (checksum(*text) != header.checksum)
        return damaged(QStringLiteral("damaged"));
    return text;
}

void BookTextCache::write(const QString &copyPath, QStringView text)
{
    if (const std::optional<Stamp> stamp = stampOf(copyPath))
        writeFor(copyPath, text, *stamp);
}

void BookTextCache::writeInBackground(const QString &copyPath, std::shared_ptr<const QString> text)
{
    if (!text)
        return;
    if (const std::optional<Stamp> stamp = stampOf(copyPath))
        writeLater(copyPath, std::move(text), *stamp);
}

void BookTextCache::waitForWrites()
{
    writers().waitForIdle();
}

void BookTextCache::remove(const QString &copyPath)
{
    const QString target = filePath(copyPath);
    if (target.isEmpty())
        return;
    QFile::remove(target);
    removeParts(target);
}

QString BookTextCache::filePath(const QString &copyPath)
{
    const QString dir = folder();
    if (dir.isEmpty())
        return {};
    const QByteArray name = QCryptographicHash::hash(
        QFile::encodeName(QDir::cleanPath(QFileInfo(copyPath).absoluteFilePath())),
        QCryptographicHash::Sha256);
    return dir + QLatin1Char('/') + QString::fromLatin1(name.toHex()) + QStringLiteral(".utf16");
}

bool BookTextCache::pays(qint64 copyBytes)
{
    return copyBytes >= minCopyBytes.load(std::memory_order_relaxed);
}

void BookTextCache::setMinCopyBytesForTest(qint64 bytes)
{
    minCopyBytes.store(bytes, std::memory_order_relaxed);
}

void BookTextCache::removeStale()
{
    const QString dir = folder();
    if (dir.isEmpty())
        return;
    const QDir cache(dir);
    for (const QString &name : cache.entryList({QStringLiteral("*.part")}, QDir::Files | QDir::Hidden | QDir::System))
        QFile::remove(cache.filePath(name));
    for (const QString &name : cache.entryList({QStringLiteral("*.utf16")}, QDir::Files | QDir::Hidden | QDir::System)) {
        const QString path = cache.filePath(name);
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue;
        Header header{};
        QByteArray copy;
        bool known = readAt(fd, &header, sizeof header, 0) && std::memcmp(header.magic, kMagic, sizeof kMagic) == 0
                     && header.version == kVersion && header.byteOrder == kByteOrder
                     && header.pathBytes <= kMaxPathBytes;
        if (known) {
            copy.resize(qsizetype(header.pathBytes));
            known = readAt(fd, copy.data(), copy.size(), sizeof header);
        }
        ::close(fd);
        const QString copyPath = QFile::decodeName(copy);
        const std::optional<Stamp> stamp = known ? stampOf(copyPath) : std::nullopt;
        // Of another format, of a copy that is gone or changed, or of one too small to pay.
        if (!stamp || *stamp != Stamp{header.copySize, header.copyModifiedNs, header.copyInode}
            || !pays(stamp->size) || filePath(copyPath) != path) {
            log(QStringLiteral("removed the text cache %1 of %2").arg(name, known ? copyPath : QStringLiteral("an unknown copy")));
            QFile::remove(path);
        }
    }
}

void BookTextCache::removeStaleInBackground()
{
    // On the one writer, so it never meets a cache file being written.
    startWriting([] { removeStale(); });
}
