#include "BookTestSupport.h"

#include "business/home/main/base/model/BookDataParser.h"
#include "business/home/main/base/model/BookInfoParser.h"
#include "business/home/main/base/model/BookTextCache.h"
#include "business/home/main/base/model/TextDecoder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <sys/stat.h>

#include <functional>

#include <gtest/gtest.h>

namespace {

using book_test::readFile;
using book_test::writeFile;

// Two chapters of sentences, with a byte-order mark, a character outside the BMP and an odd
// number of units, so the cache's words end in a partial one.
QByteArray bookBytes(const QByteArray &word = "开始")
{
    QByteArray bytes = "\xEF\xBB\xBF第一章 " + word + "\n";
    for (int i = 0; i < 300; ++i)
        bytes += "他说：“走吧。”她笑了！Then 😀 left? " + QByteArray::number(i) + "\n";
    bytes += "第二章 终\n最后一句。x";
    return bytes;
}

// A tree's sentences as their texts, and its shape (the sentences' places and numbering).
struct Opened {
    QString text;
    QByteArray digest;
};

Opened seen(const BookInfoModel &book, const std::shared_ptr<BookDataModel> &tree)
{
    if (!tree)
        return {};
    return {book_test::sentenceTexts(*tree), book_test::treeDigest(book, *tree)};
}

// The tree the opening builds from the text it reads.
Opened openThroughTheApp(const QString &copy)
{
    const QString decoded = TextDecoder::readUtf8File(copy);
    auto book = BookInfoParser::txtBookInfo(copy, decoded, QFileInfo(copy).size(), std::nullopt);
    return seen(*book, book_test::await(BookDataParser::generateBookDataModel(book)));
}

// The tree built from the copy decoded.
Opened openFromDecoded(const QString &copy)
{
    auto text = std::make_shared<const QString>(TextDecoder::readUtf8File(copy));
    auto book = BookInfoParser::txtBookInfo(copy, *text, QFileInfo(copy).size(), std::nullopt);
    return seen(*book, BookDataParser::generateBookDataModel(book, text));
}

void patch(const QString &path, qint64 offset, const std::function<void(char &)> &change)
{
    QByteArray bytes = readFile(path);
    ASSERT_LT(offset, bytes.size());
    change(bytes[offset]);
    writeFile(path, bytes);
}

// The fixtures are small; the cache's workings are those of a large book's.
class BookTextCacheTest : public testing::Test {
    book_test::CacheEveryCopy _large;
};

TEST_F(BookTextCacheTest, TheCachedTextIsTheDecodedCopyInAPrivateFolder)
{
    QTemporaryDir dir;
    const QString copy = dir.filePath("book.txt");
    const struct {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        {"one unit", "a"},
        {"a word and a partial one", "0123456789"},
        {"a whole book", bookBytes()},
    };
    for (const auto &c : cases) {
        writeFile(copy, c.bytes);
        const QString decoded = TextDecoder::readUtf8File(copy);
        EXPECT_FALSE(BookTextCache::load(copy)) << c.name;
        EXPECT_EQ(*BookTextCache::read(copy), decoded) << c.name;
        BookTextCache::waitForWrites();
        const auto cached = BookTextCache::load(copy);
        ASSERT_TRUE(cached) << c.name;
        EXPECT_EQ(*cached, decoded) << c.name;
        EXPECT_EQ(*BookTextCache::read(copy), decoded) << c.name;
        QThread::msleep(20); // the next content gets a later modification time
    }

    const QString cacheFile = BookTextCache::filePath(copy);
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + "/texts";
    EXPECT_EQ(QFileInfo(cacheFile).path(), folder);
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    // Another copy of the same content has a cache of its own.
    EXPECT_NE(BookTextCache::filePath(dir.filePath("other.txt")), cacheFile);

    // A text in use stays whole while its cache file is replaced and then removed.
    const auto inUse = BookTextCache::load(copy);
    ASSERT_TRUE(inUse);
    const QString before = TextDecoder::readUtf8File(copy);
    writeFile(copy, bookBytes("结束"));
    BookTextCache::write(copy, TextDecoder::readUtf8File(copy));
    EXPECT_NE(*BookTextCache::load(copy), before);
    BookTextCache::remove(copy);
    EXPECT_FALSE(QFile::exists(cacheFile));
    EXPECT_FALSE(BookTextCache::load(copy));
    EXPECT_EQ(*inUse, before);
}

// Each change leaves a cache that must not be used: the opening decodes the copy and builds the
// same tree as from the decoded copy, and the cache is written anew for the copy as it is.
TEST_F(BookTextCacheTest, ACacheThatNoLongerMatchesTheCopyIsNotUsed)
{
    constexpr qint64 kHeader = 64;
    const struct {
        const char *name;
        std::function<void(const QString &copy, const QString &cache)> change;
        bool removed;
    } cases[] = {
        {"copy rewritten in place, same size",
         [](const QString &copy, const QString &) {
             QThread::msleep(20);
             writeFile(copy, bookBytes("结束"));
         },
         false},
        {"copy replaced by another file of the same size",
         [](const QString &copy, const QString &) {
             writeFile(copy + ".new", bookBytes("结束"));
             ASSERT_EQ(::rename(QFile::encodeName(copy + ".new").constData(),
                                QFile::encodeName(copy).constData()), 0);
         },
         false},
        {"copy touched",
         [](const QString &copy, const QString &) {
             QFile file(copy);
             ASSERT_TRUE(file.open(QIODevice::ReadWrite));
             ASSERT_TRUE(file.setFileTime(file.fileTime(QFileDevice::FileModificationTime).addSecs(2),
                                          QFileDevice::FileModificationTime));
         },
         false},
        {"cache truncated",
         [](const QString &, const QString &cache) { ASSERT_TRUE(QFile::resize(cache, QFileInfo(cache).size() - 2)); },
         true},
        {"one unit changed",
         [](const QString &, const QString &cache) { patch(cache, kHeader + 1001, [](char &b) { b ^= 0x20; }); },
         true},
        {"another format version",
         [](const QString &, const QString &cache) { patch(cache, 8, [](char &b) { b += 1; }); },
         false},
    };
    for (const auto &c : cases) {
        QTemporaryDir dir;
        const QString copy = dir.filePath("book.txt");
        const QString cache = BookTextCache::filePath(copy);
        writeFile(copy, bookBytes());
        BookTextCache::read(copy);
        BookTextCache::waitForWrites();
        ASSERT_TRUE(BookTextCache::load(copy)) << c.name;

        c.change(copy, cache);
        EXPECT_FALSE(BookTextCache::load(copy)) << c.name;
        EXPECT_EQ(QFile::exists(cache), !c.removed) << c.name;
        const Opened opened = openThroughTheApp(copy);
        const Opened decoded = openFromDecoded(copy);
        EXPECT_FALSE(decoded.digest.isEmpty()) << c.name;
        EXPECT_EQ(opened.text, decoded.text) << c.name;
        EXPECT_EQ(opened.digest, decoded.digest) << c.name;

        BookTextCache::waitForWrites();
        const auto mended = BookTextCache::load(copy);
        ASSERT_TRUE(mended) << c.name;
        EXPECT_EQ(*mended, TextDecoder::readUtf8File(copy)) << c.name;
        BookTextCache::remove(copy);
    }
}

// Only the caches an opening can still use stay: what a copy deleted or changed outside the app
// left, what a copy too small to pay has, what another format or a killed write left goes.
TEST_F(BookTextCacheTest, TheSweepRemovesTheCachesNoOpeningCanUse)
{
    QTemporaryDir dir;
    const QString cacheFolder = QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + "/texts";
    const auto cached = [&](const QString &name, const QByteArray &bytes) {
        const QString copy = dir.filePath(name);
        writeFile(copy, bytes);
        BookTextCache::read(copy);
        BookTextCache::waitForWrites();
        EXPECT_TRUE(BookTextCache::load(copy)) << name.toStdString();
        return copy;
    };
    const QString kept = cached("kept.txt", bookBytes());
    const QString deleted = cached("deleted.txt", bookBytes());
    const QString changed = cached("changed.txt", bookBytes());
    const QString small = cached("small.txt", "第一章\n短。");
    QFile::remove(deleted);
    QThread::msleep(20);
    writeFile(changed, bookBytes("结束"));
    const QString unknown = cacheFolder + "/0123.utf16";
    writeFile(unknown, "not a cache");
    const QString part = BookTextCache::filePath(kept) + ".1f.part";
    writeFile(part, "half");
    // The smallest book above passes the line; the one-line book stays under it.
    BookTextCache::setMinCopyBytesForTest(100);

    BookTextCache::removeStale();
    EXPECT_TRUE(QFile::exists(BookTextCache::filePath(kept)));
    EXPECT_EQ(*BookTextCache::load(kept), TextDecoder::readUtf8File(kept));
    for (const QString &gone : {BookTextCache::filePath(deleted), BookTextCache::filePath(changed),
                                BookTextCache::filePath(small), unknown, part})
        EXPECT_FALSE(QFile::exists(gone)) << gone.toStdString();
    // Reading below the line neither uses nor writes a cache.
    EXPECT_EQ(*BookTextCache::read(small), TextDecoder::readUtf8File(small));
    BookTextCache::waitForWrites();
    EXPECT_FALSE(QFile::exists(BookTextCache::filePath(small)));
    BookTextCache::remove(kept);
}

} // namespace
