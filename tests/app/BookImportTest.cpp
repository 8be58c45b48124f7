#include "BookTestSupport.h"

#include "business/home/main/base/model/BookError.h"
#include "business/home/main/base/model/BookImport.h"
#include "business/home/main/base/model/TextDecoder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

constexpr qsizetype kPiece = 4 * 1024 * 1024;

QStringList temporaries(const QString &folder)
{
    return QDir(folder).entryList({BookImport::temporaryPrefix() + "*"}, QDir::Files | QDir::Hidden);
}

// The copy is written while the text is read; a book found not to be UTF-8 only after pieces of
// it were written must still be stored as the UTF-8 form of its GBK text, nothing of the first
// attempt left in it. Straight to the disk in aligned blocks, and through the page cache where
// the file system refuses that.
TEST(BookImportTest, TheCopyIsTheUtf8FormOfTheTextHoweverLateItsEncodingShows)
{
    const QByteArray gbkLine = "\xD2\xBB\xB6\xFE\xC8\xFD\xA1\xA3\n"; // 一二三。
    const QByteArray utf8Line = QStringLiteral(u"一二三。\n").toUtf8();
    const struct {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        {"utf-8, stored as it came", "\xEF\xBB\xBF" + utf8Line.repeated(kPiece / 10)},
        // A surrogate pair where the writer cuts its pieces of half a million units.
        {"utf-8, a pair on the writer's seam",
         QByteArray(512 * 1024 - 1, 'a') + "\xF0\x9F\x98\x80" + QByteArray(100, 'b')},
        // The decoder's pages are faulted in ahead of it, and those past the text given back.
        {"utf-8, large enough to be faulted in ahead", utf8Line.repeated(20 * 1024 * 1024 / 13)},
        {"gbk", gbkLine.repeated(kPiece / 6)},
        {"gbk after two pieces of ascii", QByteArray(2 * kPiece + 1, 'a') + gbkLine.repeated(1000)},
    };
    QTemporaryDir dir;
    for (const bool direct : {true, false}) {
        SCOPED_TRACE(direct ? "direct" : "through the page cache");
        BookImport::setDirectWritesForTest(direct);
        for (const auto &c : cases) {
            SCOPED_TRACE(c.name);
            const QString source = dir.filePath("source.txt");
            const QString target = dir.filePath("books/book.txt");
            QDir().mkpath(dir.filePath("books"));
            book_test::writeFile(source, c.bytes);
            const BookImport::Result result = BookImport::run(source, target);
            ASSERT_TRUE(result.book);
            ASSERT_EQ(result.files.size(), 1);
            const TextDecoder::Decoded expected = TextDecoder::decode(c.bytes);
            EXPECT_TRUE(*result.text == expected.text);
            const QByteArray copy = book_test::readFile(result.files.first().first);
            if (expected.encoding == TextDecoder::Encoding::utf8)
                EXPECT_TRUE(copy == c.bytes);
            else
                EXPECT_TRUE(copy == expected.text.toUtf8());
            EXPECT_EQ(result.utf8Error.isEmpty(), expected.encoding == TextDecoder::Encoding::utf8);
            BookImport::discard(result);
            EXPECT_TRUE(temporaries(dir.filePath("books")).isEmpty());
        }
    }
    BookImport::setDirectWritesForTest(true);
}

// Neither a book that is no text nor a copy that cannot be written may leave a file or hang the
// import, also when the text is decoded anew after the copy already failed.
TEST(BookImportTest, AFailedImportLeavesNothingAndReturns)
{
    QTemporaryDir dir;
    const QString books = dir.filePath("books");
    QDir().mkpath(books);
    const QString neither = dir.filePath("neither.txt");
    book_test::writeFile(neither, QByteArray(kPiece + 3, 'y') + "\xFF\xFF");
    EXPECT_THROW(BookImport::run(neither, books + "/neither.txt"), BookError);
    EXPECT_TRUE(temporaries(books).isEmpty());

    const QString late = dir.filePath("late.txt");
    book_test::writeFile(late, QByteArray(2 * kPiece + 1, 'a') + "\xB5\xDA\n");
    // No folder to write the copy into.
    EXPECT_THROW(BookImport::run(late, dir.filePath("absent/late.txt")), BookError);
    EXPECT_FALSE(QDir(dir.filePath("absent")).exists());
}

} // namespace
