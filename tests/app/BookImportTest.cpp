#include "BookTestSupport.h"
#include "EpubBuilder.h"

#include "business/home/main/base/model/BookCopy.h"
#include "business/home/main/base/model/BookError.h"
#include "business/home/main/base/model/BookImport.h"
#include "business/home/main/base/model/TextDecoder.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSemaphore>
#include <QTemporaryDir>

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

namespace {

constexpr qsizetype kPiece = 4 * 1024 * 1024;

QStringList temporaries(const QString &folder)
{
    return QDir(folder).entryList({BookImport::temporaryPrefix() + "*"}, QDir::Files | QDir::Hidden);
}

// The copy is written while the text is read; a book found not to be UTF-8 only after pieces of
// it were written must still be stored as the UTF-8 form of its GBK text, nothing of the first
// attempt left in it.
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

// A file that cannot be read or written names itself, with the system's reason, apart from the
// log's message: the book's own file, never the temporary one it was written as.
TEST(BookImportTest, AFileThatCannotBeReadOrWrittenIsNamedWithTheSystemsReason)
{
    QTemporaryDir dir;
    const QString books = dir.filePath("books");
    QDir().mkpath(books);
    const QString folder = dir.filePath("folder.txt");
    QDir().mkpath(folder);
    const QString text = dir.filePath("text.txt");
    book_test::writeFile(text, "第一章 开始\n正文。\n");
    using Access = BookError::IoFailure::Access;
    const struct {
        const char *name;
        QString source;
        QString target;
        Access access;
        QString path;
    } cases[] = {
        {"a folder for a book", folder, books + "/folder.txt", Access::read, folder},
        {"no folder to store it in", text, dir.filePath("absent/text.txt"), Access::write,
         dir.filePath("absent/text.txt")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        try {
            BookImport::run(c.source, c.target);
            ADD_FAILURE() << "imported";
        } catch (const BookError &error) {
            ASSERT_EQ(error.kind(), BookError::Kind::io) << error.message().toStdString();
            const std::optional<BookError::IoFailure> &io = error.ioFailure();
            ASSERT_TRUE(io) << error.message().toStdString();
            EXPECT_EQ(io->access, c.access);
            EXPECT_EQ(io->path, c.path);
            EXPECT_FALSE(io->reason.isEmpty());
            EXPECT_EQ(error.message(), (c.access == Access::read ? "cannot read " : "cannot write ") + c.path
                                           + ": " + io->reason);
        }
    }
}

// A book refused while its copy is still being written: the copy's worker must not outlive what
// it writes from, and the refusal leaves no file behind.
TEST(BookImportTest, ARefusedEpubEndsCleanWhileItsCopyIsWritten)
{
    QByteArray noise(30 * 1024 * 1024, Qt::Uninitialized);
    QRandomGenerator(7).fillRange(reinterpret_cast<quint32 *>(noise.data()), noise.size() / 4);
    const QByteArray manifest = epub_build::package(
        "<dc:title>Bomb</dc:title>", R"(<item id="a" href="a.xhtml" media-type="application/xhtml+xml"/>)", "");
    const QList<std::pair<QByteArray, QByteArray>> opened = {{"META-INF/container.xml", epub_build::kContainer},
                                                             {"OEBPS/content.opf", manifest}};
    constexpr qint64 kGiB = 1024LL * 1024 * 1024;
    const struct {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        {"a container naming no package, beside 30 MB",
         epub_build::zipInflating(
             {{"META-INF/container.xml", "<container><rootfiles/></container>"}, {"noise", noise}}, {})},
        {"a content file of 1 GiB", epub_build::zipInflating(opened, {{"OEBPS/a.xhtml", kGiB}})},
        {"a content file of 1 GiB that declares 1 KB",
         epub_build::zipInflating(opened, {{.name = "OEBPS/a.xhtml", .fillBytes = kGiB, .declared = 1024}})},
    };
    QTemporaryDir dir;
    const QString books = dir.filePath("books");
    QDir().mkpath(books);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString source = dir.filePath("source.epub");
        book_test::writeFile(source, c.bytes);
        try {
            BookImport::run(source, books + "/book.epub");
            ADD_FAILURE() << "imported";
        } catch (const BookError &error) {
            EXPECT_EQ(error.kind(), BookError::Kind::epub) << error.message().toStdString();
        }
        EXPECT_TRUE(QDir(books).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
    }
}

// A stored name and the file named after it (an EPUB's text) never pass the folder's limit; a cut
// falls between characters (never inside a UTF-8 sequence, a surrogate pair or a combining
// sequence), keeps the extension and is told apart by the whole name's hash, so one name is always
// stored alike and two that differ past the cut are not.
TEST(BookImportTest, AStoredNameFitsTheFolderAndIsCutBetweenCharacters)
{
    const auto mark = [](const QString &name) {
        const QByteArray hash = QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha256).toHex();
        return QStringLiteral(u"…") + QString::fromLatin1(hash.left(8));
    };
    const QString tens = QStringLiteral(u"一二三四五六七八九十");
    const QString smiles = QStringLiteral(u"😀😀😀😀😀😀");
    const QString accents = QStringLiteral(u"e\u0301").repeated(10);
    const QString ascii = QString(60, u'a');
    struct Case {
        QString name;
        int n;
        qsizetype limit;
        QString expected;
    };
    const QList<Case> cases = {
        {"short.txt", 0, 30, "short.txt"},
        {"short.txt", 2, 30, "short (2).txt"},
        {tens + ".txt", 0, 34, tens + ".txt"},
        // 3-byte characters, 16 bytes left for them: five, not five and a third.
        {tens + ".txt", 0, 31, tens.left(5) + mark(tens + ".txt") + ".txt"},
        {tens + ".txt", 3, 31, tens.left(4) + mark(tens + ".txt") + " (3).txt"},
        // The extracted text's ".txt" must fit too.
        {tens + ".epub", 0, 39, tens + ".epub"},
        {tens + ".epub", 0, 38, tens.left(6) + mark(tens + ".epub") + ".epub"},
        // 4-byte characters in surrogate pairs, 11 bytes left: two.
        {smiles + ".txt", 0, 26, smiles.left(4) + mark(smiles + ".txt") + ".txt"},
        // e and a combining acute, 3 bytes each, 14 left: four, not four and a bare e.
        {accents + ".txt", 0, 29, accents.left(8) + mark(accents + ".txt") + ".txt"},
        {ascii + ".txt", 0, 255, ascii + ".txt"},
        {ascii + ".txt", 0, 40, ascii.left(25) + mark(ascii + ".txt") + ".txt"},
        // An extension too long to keep is cut with the rest.
        {"a." + ascii, 0, 30, ("a." + ascii).left(19) + mark("a." + ascii)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((c.name + " (" + QString::number(c.n) + ") in " + QString::number(c.limit)).toStdString());
        const QString stored = BookImport::storedName(c.name, c.n, c.limit);
        EXPECT_EQ(stored.toStdString(), c.expected.toStdString());
        for (const QString &file : BookImport::storedPaths(stored))
            EXPECT_LE(file.toUtf8().size(), c.limit) << file.toStdString();
    }
    // Two names alike up to past the cut are stored apart.
    EXPECT_NE(BookImport::storedName(tens + "甲.txt", 0, 31), BookImport::storedName(tens + "乙.txt", 0, 31));
}

// A temporary name has one length whatever the final name's, so the longest name a file may have
// is still written under a temporary name first.
TEST(BookImportTest, ATemporaryNameDoesNotGrowWithTheBooks)
{
    QTemporaryDir dir;
    const QString longest = QString(83, u'书') + "aa.txt";
    ASSERT_EQ(longest.toUtf8().size(), 255);
    ASSERT_EQ(BookImport::nameLimit(dir.path()), 255);
    const QString temporary = BookImport::temporaryPath(dir.filePath(longest));
    EXPECT_EQ(QFileInfo(temporary).fileName().size(), QFileInfo(BookImport::temporaryPath(dir.filePath("a.txt"))).fileName().size());
    EXPECT_NE(temporary, BookImport::temporaryPath(dir.filePath(QString(83, u'书') + "ab.txt")));
    const QString source = dir.filePath("source.txt");
    book_test::writeFile(source, "第一章 开始\n正文。\n");
    const BookImport::Result result = BookImport::run(source, dir.filePath(longest));
    ASSERT_TRUE(result.book);
    BookImport::finish(result);
    EXPECT_EQ(book_test::readFile(dir.filePath(longest)), QByteArray("第一章 开始\n正文。\n"));
    EXPECT_TRUE(temporaries(dir.path()).isEmpty());
}

// The decoder starts the text anew (the book was not UTF-8 after all) while the writer still
// encodes the first attempt. Held in that order, the writer must let go of the first attempt and
// copy only the new text, never units it was given before.
TEST(BookImportTest, ATextDecodedAnewWhileItsCopyIsWrittenIsCopiedFromTheNewText)
{
    constexpr int kWaitMs = 10000;
    QTemporaryDir dir;
    const QString path = dir.filePath("copy.txt");
    const QString first(100000, u'a');
    const QString second = QStringLiteral(u"一二三。\n").repeated(1000);
    GrowingCopy copy(path);
    QSemaphore writing, mayWrite, waiting;
    std::atomic<bool> held{false};
    copy.setHookForTest([&](GrowingCopy::Moment moment) {
        switch (moment) {
        case GrowingCopy::Moment::writing:
            if (!held.exchange(true)) {
                writing.release();
                mayWrite.tryAcquire(1, kWaitMs);
            }
            break;
        case GrowingCopy::Moment::waiting:
            waiting.release();
            break;
        case GrowingCopy::Moment::restarting:
            mayWrite.release();
            EXPECT_TRUE(waiting.tryAcquire(1, kWaitMs)) << "the writer never waited for the new text";
            break;
        }
    });
    qint64 bytes = -1;
    std::exception_ptr failure;
    std::thread writer([&] {
        try {
            bytes = copy.write();
        } catch (...) {
            failure = std::current_exception();
        }
    });
    // However this test ends, the writer is stopped and joined before what it uses goes.
    auto joined = qScopeGuard([&] {
        copy.abandon();
        mayWrite.release();
        writer.join();
    });
    ASSERT_TRUE(waiting.tryAcquire(1, kWaitMs));
    copy.grown(first);
    ASSERT_TRUE(writing.tryAcquire(1, kWaitMs));
    copy.grown(QStringView());
    copy.grown(second);
    copy.close();
    writer.join();
    joined.dismiss();
    ASSERT_FALSE(failure);
    EXPECT_TRUE(book_test::readFile(path) == second.toUtf8());
    EXPECT_EQ(bytes, second.toUtf8().size());
}

} // namespace
