#include "BookTestSupport.h"
#include "EpubBuilder.h"
#include "GbkText.h"

#include "base/widget/ToastUtils.h"
#include "business/home/main/base/model/BookInfoModel.h"
#include "business/home/main/base/model/BookInfoParser.h"
#include "business/home/main/base/model/BookTextCache.h"
#include "business/home/main/modules/chapter/BookPositions.h"
#include "business/home/main/modules/chapter/ChapterViewModel.h"
#include "business/home/main/modules/fileManage/FileManageViewModel.h"
#include "business/home/main/modules/reader/viewModel/ReaderViewModelEvent.h"
#include "business/home/main/modules/reader/viewModel/module/readerData/ReaderDataViewModel.h"
#include "business/home/main/modules/resetChapter/ResetChapterViewModel.h"
#include "framework/bind/BusinessDelegator.h"
#include "framework/core/Preferences.h"
#include "framework/core/VirtualTimeSource.h"
#include "framework/utils/DebounceUtil.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace {

using Book = std::shared_ptr<BookInfoModel>;

// Chapter k (from 1) of a numbered novel: its title line and four lines of two sentences each, so
// a chapter has five paragraphs of which the last four end in a second sentence.
QByteArray chapterText(int k, const char *mark = "")
{
    QByteArray text = QStringLiteral("第%1章 第%1回%2\n").arg(k).arg(QString::fromUtf8(mark)).toUtf8();
    for (int p = 1; p <= 4; ++p)
        text += QStringLiteral("第%1章第%2段%3。后一句。\n").arg(k).arg(p).arg(QString::fromUtf8(mark)).toUtf8();
    return text;
}

QByteArray novel(int from, int to, const char *mark = "")
{
    QByteArray text;
    for (int k = from; k <= to; ++k)
        text += chapterText(k, mark);
    return text;
}

// Writes a file and moves its modification time a second on, as an edit a moment later would:
// the test runs faster than a file system's clock ticks.
void rewrite(const QString &path, const QByteArray &bytes)
{
    const QDateTime before = QFileInfo(path).lastModified();
    book_test::writeFile(path, bytes);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(before.addSecs(1), QFileDevice::FileModificationTime));
}

struct Place {
    std::optional<qint64> chapter;
    std::optional<qint64> paragraph;
    std::optional<qint64> sentence;
    bool operator==(const Place &) const = default;
};

void PrintTo(const Place &place, std::ostream *os)
{
    const auto text = [](const std::optional<qint64> &value) {
        return value ? std::to_string(*value) : std::string("null");
    };
    *os << "(" << text(place.chapter) << ", " << text(place.paragraph) << ", " << text(place.sentence) << ")";
}

Place readingPlace(const BookInfoModel &book)
{
    return {book.chapterIndex, book.paragraphIndex, book.sentenceIndex};
}

Place speechPlace(const BookInfoModel &book)
{
    return {book.speechChapterIndex, book.speechParagraphIndex, book.speechSentenceIndex};
}

// Stands where the title bar hears of the reading progress.
class ProgressListener : public BaseChangeNotifier, public ReaderViewModelEvent {
public:
    void onReadProgressChanged(BookInfoModel *book) override { told.append(book->progress.value_or(-1)); }
    QList<double> told;
};

// The book list, the import and the reader's data over real files in a documents folder; each
// start is a new run of the app over what the one before left.
class BookChangedTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(temp.isValid());
        QDir(temp.path()).mkpath("user");
        QDir(temp.path()).mkpath("docs");
        Preferences::useFile(temp.filePath(prefs));
        ToastUtils::fToast().clear();
    }
    void TearDown() override
    {
        stop();
        ToastUtils::fToast().clear();
    }

    QString user(const QString &name) const { return temp.filePath("user/" + name); }
    QString docs(const QString &name) const { return temp.filePath("docs/" + name); }

    // `imported`: a file named on the command line, whose import begins, as in the app, before
    // the book list is read.
    void start(const QString &imported = {})
    {
        chapter = std::make_unique<ChapterViewModel>();
        files = std::make_unique<FileManageViewModel>();
        files->setDocumentPath(temp.filePath("docs"));
        files->setToast([this](const QString &text) { toasts.append(text); });
        readerData = std::make_unique<ReaderDataViewModel>();
        progressHeard = std::make_unique<ProgressListener>();
        resetChapter = std::make_unique<ResetChapterViewModel>();
        registry = BusinessDelegator::create();
        registry->init({chapter.get(), files.get(), readerData.get(), progressHeard.get(), resetChapter.get()});
        if (!imported.isEmpty())
            files->importLocalFile({imported});
        ASSERT_TRUE(test_support::spinUntil([&] {
            time.runDue();
            return chapter->loaded();
        }));
    }

    void stop()
    {
        BookTextCache::waitForWrites();
        for (BaseChangeNotifier *member : std::initializer_list<BaseChangeNotifier *>{
                 chapter.get(), files.get(), readerData.get(), progressHeard.get(), resetChapter.get()}) {
            if (member)
                member->dispose();
        }
        DebounceUtil::cancel(ReaderDataViewModel::kLoadingFlagTag);
        resetChapter.reset();
        readerData.reset();
        files.reset();
        chapter.reset();
        progressHeard.reset();
        registry.reset();
        Preferences::useFile(temp.filePath(prefs));
    }

    void restart()
    {
        stop();
        toasts.clear();
        ToastUtils::fToast().clear();
        start();
    }

    // A first run over a store of its own.
    void fresh(const QString &store)
    {
        prefs = store;
        restart();
    }

    // Waits until the reader has the current book's tree, or until its opening ended with a
    // toast.
    testing::AssertionResult opened()
    {
        if (test_support::spinUntil([&] {
                time.runDue();
                return readerData->getCurrentReadBookData() || (!readerData->isLoading() && !shownToasts().isEmpty());
            }, 20000))
            return testing::AssertionSuccess();
        return testing::AssertionFailure() << "the opening neither showed the book nor ended with a toast (loading: "
                                           << readerData->isLoading() << ", toasts: "
                                           << shownToasts().join(" | ").toStdString() << ")";
    }

    // What went to the toast facility (the reader's own messages), in order.
    static QStringList shownToasts()
    {
        QStringList all = ToastUtils::fToast().waiting();
        if (!ToastUtils::fToast().message().isEmpty())
            all.prepend(ToastUtils::fToast().message());
        return all;
    }

    // A first run over a store of its own, with the book "<name>.txt" of `bytes` imported.
    Book freshWithBook(const QString &name, const QByteArray &bytes)
    {
        fresh(name + ".json");
        return importBook(name + ".txt", bytes);
    }

    // Imports "user/<name>" while the app runs, or, `atStart`, as a file named on the command line
    // of the next start; waits until the reader shows the book stored as "docs/<name>".
    Book importBook(const QString &name, const QByteArray &bytes, bool atStart = false)
    {
        book_test::writeFile(user(name), bytes);
        // A book shown from its text while its copy is gone (an EPUB) gets a record anew.
        const Book before = atStart ? nullptr : chapter->currentReadBookInfo();
        if (atStart) {
            stop();
            start(user(name));
        } else {
            files->importLocalFile({user(name)});
        }
        const bool done = test_support::spinUntil([&] {
            time.runDue();
            const auto tree = readerData->getCurrentReadBookData();
            const Book shown = chapter->currentReadBookInfo();
            return tree && shown && shown != before && tree->bookInfo == shown
                   && readerData->getCurrentReadBookInfo() == shown && shown->localPathList
                   && shown->localPathList->value(0) == docs(name);
        }, 60000);
        EXPECT_TRUE(done) << toasts.join(" | ").toStdString();
        return chapter->currentReadBookInfo();
    }

    Book storedBook(const QString &name) const
    {
        const auto text = Preferences::instance().getUtf8("kBookInfoModelPrefixKey-" + name);
        Book book = text ? BookInfoModel::fromJsonText(*text) : nullptr;
        if (book)
            BookPositions::apply(*book);
        return book;
    }

    // The chapter rows the panel lists under the current book.
    int chapterRows() const
    {
        int rows = 0;
        for (const auto &row : chapter->renderList())
            rows += row->chapterInfo && row->bookInfo == chapter->currentReadBookInfo() ? 1 : 0;
        return rows;
    }

    QTemporaryDir temp;
    QString prefs = QStringLiteral("preferences.json");
    VirtualTimeSource time;
    QStringList toasts;
    std::shared_ptr<BusinessDelegator> registry;
    std::unique_ptr<ChapterViewModel> chapter;
    std::unique_ptr<FileManageViewModel> files;
    std::unique_ptr<ReaderDataViewModel> readerData;
    std::unique_ptr<ProgressListener> progressHeard;
    std::unique_ptr<ResetChapterViewModel> resetChapter;
};

// The copy in the documents folder changed between two runs, as the user or another program
// changes it: at the next opening it is divided again by the book's rule (read as an import reads
// a file, UTF-8 else GBK, and a GBK one stored back as UTF-8), the places kept as far as the new
// text has them, and the user is told. A copy whose new division has the chapters it had (touched,
// or the same text in GBK) takes its new stamps with no word and keeps its places exactly. With or
// without the copy's text cache, which holds the text as it was.
TEST_F(BookChangedTest, ACopyChangedBetweenRunsIsDividedAgainAtItsOpeningKeepingItsPlace)
{
    const QByteArray twenty = novel(1, 20);
    const qsizetype chapterTenLine = twenty.indexOf("第10章第2段");
    const QByteArray other = novel(1, 20, "乙");
    QByteArray edited = twenty;
    edited.replace("第5章第1段", "第5章第1节");
    QByteArray retitled = twenty;
    retitled.replace("第2章 第2回", "第2章 第2节");
    const struct Case {
        const char *name;
        // The new text, UTF-8; written in GBK where `gbk`.
        QByteArray text;
        bool gbk;
        qsizetype chapters;
        Place reading;
        Place speech;
        // Measured at the reading place when the chapters changed: its chapter's share, and its
        // paragraph's in the chapter. None: the division is the one the book had, nothing is
        // told and the progress stays as it was.
        std::optional<double> progress;
        QString secondChapter;
        // What the record stores as its size: the UTF-8 copy's bytes over 1024, as text.
        QString bookSize;
    } cases[] = {
        // Chapter 19 (index 18) and its paragraph still exist.
        {"two chapters appended", twenty + novel(21, 22), false, 22, {18, 3, 1}, {17, 2, 0}, (18 + 3 / 5.0) / 22, "第2章 第2回", "2.998046875"},
        // Another text of another size: the same places, new titles.
        {"replaced by another text", other, false, 20, {18, 3, 1}, {17, 2, 0}, (18 + 3 / 5.0) / 20, "第2章 第2回乙", "3.013671875"},
        // Of the same size, a title changed: only its modification time tells.
        {"a title edited in place", retitled, false, 20, {18, 3, 1}, {17, 2, 0}, (18 + 3 / 5.0) / 20, "第2章 第2节", "2.720703125"},
        // Cut at a line end inside chapter 10: its paragraph 3 is gone, so is chapter 19; each
        // place goes to the nearest one before it.
        {"cut in half at a line end", twenty.left(chapterTenLine), false, 10, {9, 1, 1}, {9, 1, 1}, (9 + 1 / 2.0) / 10, "第2章 第2回", "1.2431640625"},
        // The novel downloaded again in GBK, two chapters longer.
        {"replaced by a GBK text with two chapters appended", twenty + novel(21, 22), true, 22, {18, 3, 1}, {17, 2, 0},
         (18 + 3 / 5.0) / 22, "第2章 第2回", "2.998046875"},
        {"replaced by the same text in GBK", twenty, true, 20, {18, 3, 1}, {17, 2, 0}, std::nullopt, "第2章 第2回",
         "2.720703125"},
        {"touched, the same text", twenty, false, 20, {18, 3, 1}, {17, 2, 0}, std::nullopt, "第2章 第2回", "2.720703125"},
        // Of the same size, a paragraph edited: the chapters are the ones the book had.
        {"a paragraph edited in place", edited, false, 20, {18, 3, 1}, {17, 2, 0}, std::nullopt, "第2章 第2回",
         "2.720703125"},
    };
    for (const bool cached : {false, true}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.name) + (cached ? ", with its text cache" : ""));
            std::optional<book_test::CacheEveryCopy> cacheEveryCopy;
            if (cached)
                cacheEveryCopy.emplace();
            const QString shown = QString::fromUtf8(c.name) + (cached ? " cached" : "");
            const QString name = shown + ".txt";
            const Book book = freshWithBook(shown, twenty);
            ASSERT_TRUE(book);
            ASSERT_EQ(book->chapterList->size(), 20);
            book->chapterIndex = 18;
            book->paragraphIndex = 3;
            book->sentenceIndex = 1;
            book->progress = 0.9;
            book->speechChapterIndex = 17;
            book->speechParagraphIndex = 2;
            book->speechSentenceIndex = 0;
            book->speechProgress = 0.9;
            chapter->syncBookInfo(book);
            ASSERT_TRUE(Preferences::instance().flush());
            BookTextCache::waitForWrites();
            ASSERT_EQ(QFileInfo::exists(BookTextCache::filePath(docs(name))), cached);

            stop();
            rewrite(docs(name), c.gbk ? test_support::gbkBytes(QString::fromUtf8(c.text)) : c.text);
            start();
            ASSERT_TRUE(opened());
            const Book reopened = chapter->currentReadBookInfo();
            ASSERT_TRUE(reopened);
            ASSERT_TRUE(reopened->chapterList);
            EXPECT_EQ(reopened->chapterList->size(), c.chapters);
            EXPECT_EQ(reopened->chapterList->at(1)->name, c.secondChapter);
            EXPECT_EQ(readingPlace(*reopened), c.reading);
            EXPECT_EQ(speechPlace(*reopened), c.speech);
            // The progress follows a new division, and only a new one.
            const double progress = c.progress.value_or(0.9);
            ASSERT_TRUE(reopened->progress && reopened->speechProgress);
            EXPECT_DOUBLE_EQ(*reopened->progress, progress);
            EXPECT_DOUBLE_EQ(*reopened->speechProgress, progress);
            EXPECT_EQ(progressHeard->told.size(), c.progress ? 1 : 0);
            if (c.progress && progressHeard->told.size() == 1) {
                EXPECT_DOUBLE_EQ(progressHeard->told.first(), *c.progress);
            }
            // The reader shows the new text, the panel lists its chapters, the user is told of
            // new chapters.
            const auto tree = readerData->getCurrentReadBookData();
            ASSERT_TRUE(tree);
            EXPECT_EQ(tree->bookInfo, reopened);
            EXPECT_EQ(tree->chapterDataList.size(), c.chapters);
            EXPECT_EQ(book_test::sentenceTexts(*tree).remove(u'|'),
                      QString::fromUtf8(c.text).remove(u'\n'));
            EXPECT_EQ(chapterRows(), c.chapters);
            EXPECT_EQ(toasts, c.progress ? QStringList{QStringLiteral("书籍《%1》的文件已改变, 已重新划分章节").arg(shown)}
                                         : QStringList{});
            // The copy is stored as an import stores it, nothing left beside it.
            EXPECT_EQ(book_test::readFile(docs(name)), c.text);
            EXPECT_EQ(QDir(temp.filePath("docs")).entryList({".*"}, QDir::Files | QDir::Hidden), QStringList{});
            // Stored as it is now: a later run reads the new division and finds nothing changed.
            const Book stored = storedBook(name);
            ASSERT_TRUE(stored);
            EXPECT_EQ(stored->chapterList->size(), c.chapters);
            EXPECT_EQ(readingPlace(*stored), c.reading);
            EXPECT_EQ(stored->copyStamps, CopyStamp::ofAll({docs(name)}));
            EXPECT_EQ(stored->bookSize, c.bookSize);

            restart();
            ASSERT_TRUE(opened());
            EXPECT_TRUE(toasts.isEmpty()) << toasts.join(" | ").toStdString();
            EXPECT_EQ(chapter->currentReadBookInfo()->chapterList->size(), c.chapters);
            EXPECT_EQ(readingPlace(*chapter->currentReadBookInfo()), c.reading);
        }
    }
}

// A copy that is neither UTF-8 nor GBK (one cut inside a UTF-8 character, a GBK text with a byte
// of neither) cannot be divided again: the opening ends, the user is told which file it is and
// where it stops being UTF-8, and the book keeps its record and the copy its bytes, so the next
// opening tries again, and one of a mended copy succeeds.
TEST_F(BookChangedTest, ACopyThatIsNeitherUtf8NorGbkEndsItsOpeningWithAToastNamingTheFile)
{
    const QByteArray twenty = novel(1, 20);
    // "。\n" ends the text: its last byte and the line feed go, the "。" is cut.
    const QByteArray cut = twenty.chopped(2);
    QByteArray gbkDamaged = test_support::gbkBytes(QString::fromUtf8(twenty));
    const qsizetype damagedAt = gbkDamaged.indexOf('\n') + 1;
    gbkDamaged.insert(damagedAt, '\xFF');
    const struct Case {
        const char *name;
        QByteArray bytes;
        // Where the bytes stop being UTF-8.
        qsizetype utf8Byte;
    } cases[] = {
        {"cut", cut, cut.size() - 2},
        // The first byte of GBK's "第" already is not UTF-8.
        {"gbk", gbkDamaged, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString::fromUtf8(c.name) + ".txt";
        const Book book = freshWithBook(QString::fromUtf8(c.name), twenty);
        ASSERT_TRUE(book);
        book->chapterIndex = 12;
        chapter->syncBookInfo(book);
        const QByteArray before = *Preferences::instance().getUtf8("kBookInfoModelPrefixKey-" + name);
        stop();

        rewrite(docs(name), c.bytes);
        const QString expected =
            QStringLiteral("书籍《%1》的文件已改变, 重新划分章节失败: %2 既不是 UTF-8 文本（从字节偏移 %3 起无效）, 也不是 GBK 文本")
                .arg(QString::fromUtf8(c.name), docs(name))
                .arg(c.utf8Byte);
        for (int run = 0; run < 2; ++run) {
            SCOPED_TRACE(run);
            restart();
            ASSERT_TRUE(opened());
            EXPECT_EQ(shownToasts(), QStringList{expected});
            EXPECT_FALSE(readerData->isLoading());
            EXPECT_FALSE(readerData->isReading());
            EXPECT_FALSE(readerData->getCurrentReadBookData());
            EXPECT_EQ(chapter->currentReadBookInfo()->name, name);
            EXPECT_EQ(*Preferences::instance().getUtf8("kBookInfoModelPrefixKey-" + name), before);
            EXPECT_EQ(book_test::readFile(docs(name)), c.bytes);
        }

        rewrite(docs(name), twenty + novel(21, 21));
        restart();
        ASSERT_TRUE(opened());
        ASSERT_TRUE(readerData->getCurrentReadBookData());
        EXPECT_EQ(chapter->currentReadBookInfo()->chapterList->size(), 21);
        EXPECT_EQ(chapter->currentReadBookInfo()->chapterIndex, 12);
        EXPECT_EQ(shownToasts(), QStringList{}) << shownToasts().join(" | ").toStdString();
    }
}

// A copy that is not the book's own file in the documents folder (a link the user put in its
// place, a file outside the folder that an edited or restored description records) is read as
// GBK but never written: it keeps its bytes, a link stays a link, and later openings read it as
// it is.
TEST_F(BookChangedTest, AGbkCopyThatIsNotTheBooksOwnFileIsReadAndLeftAsItIs)
{
    const QByteArray gbk = test_support::gbkBytes(QString::fromUtf8(novel(1, 6)));
    const struct Case {
        const char *name;
        // Puts the GBK text where the book's record leads; answers the file that holds it.
        std::function<QString(const Book &)> place;
        bool link;
    } cases[] = {
        {"link",
         [&](const Book &) {
             book_test::writeFile(user("elsewhere.txt"), gbk);
             EXPECT_TRUE(QFile::remove(docs("link.txt")));
             EXPECT_TRUE(QFile::link(user("elsewhere.txt"), docs("link.txt")));
             return user("elsewhere.txt");
         },
         true},
        {"outside",
         [&](const Book &book) {
             const QString outside = user("outside.txt");
             book_test::writeFile(outside, novel(1, 5));
             book->localPathList = QStringList{outside};
             book->copyStamps = CopyStamp::ofAll({outside});
             chapter->syncBookInfo(book);
             rewrite(outside, gbk);
             return outside;
         },
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Book book = freshWithBook(QString::fromUtf8(c.name), novel(1, 5));
        ASSERT_TRUE(book);
        const QString holder = c.place(book);
        stop();

        start();
        ASSERT_TRUE(opened());
        ASSERT_TRUE(readerData->getCurrentReadBookData());
        EXPECT_EQ(chapter->currentReadBookInfo()->chapterList->size(), 6);
        EXPECT_EQ(toasts, QStringList{QStringLiteral("书籍《%1》的文件已改变, 已重新划分章节").arg(QString::fromUtf8(c.name))});
        EXPECT_EQ(QFileInfo(chapter->currentReadBookInfo()->localPathList->first()).isSymLink(), c.link);
        EXPECT_EQ(book_test::readFile(holder), gbk);

        restart();
        ASSERT_TRUE(opened());
        ASSERT_TRUE(readerData->getCurrentReadBookData());
        EXPECT_EQ(book_test::sentenceTexts(*readerData->getCurrentReadBookData()).remove(u'|'),
                  QString::fromUtf8(novel(1, 6)).remove(u'\n'));
        EXPECT_TRUE(toasts.isEmpty()) << toasts.join(" | ").toStdString();
        EXPECT_TRUE(shownToasts().isEmpty()) << shownToasts().join(" | ").toStdString();
        EXPECT_EQ(book_test::readFile(holder), gbk);
    }
}

// A GBK copy is stored as UTF-8 under a temporary name, renamed over the copy, and only then is the
// record stored. A run killed before the rename leaves the temporary file and the GBK copy; one
// killed after it, the UTF-8 copy beside a record of the GBK one. Either way the next start
// removes what is left over and reads the book at its place, with no word: its chapters are the
// ones it had.
TEST_F(BookChangedTest, ARunKilledWhileAGbkCopyIsStoredAsUtf8LeavesWhatTheNextStartMends)
{
    const QByteArray twenty = novel(1, 20);
    const struct Case {
        const char *name;
        bool renamed;
    } cases[] = {{"before the rename", false}, {"after the rename", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString::fromUtf8(c.name) + ".txt";
        const Book book = freshWithBook(QString::fromUtf8(c.name), twenty);
        ASSERT_TRUE(book);
        book->chapterIndex = 12;
        book->paragraphIndex = 2;
        chapter->syncBookInfo(book);
        stop();
        const QString leftover = docs(".quorvel-import-utf8-5f3a");
        if (c.renamed) {
            rewrite(docs(name), twenty);
        } else {
            rewrite(docs(name), test_support::gbkBytes(QString::fromUtf8(twenty)));
            book_test::writeFile(leftover, twenty.left(100));
        }

        start();
        ASSERT_TRUE(opened());
        ASSERT_TRUE(readerData->getCurrentReadBookData());
        EXPECT_FALSE(QFileInfo::exists(leftover));
        EXPECT_EQ(book_test::readFile(docs(name)), twenty);
        EXPECT_EQ(readingPlace(*chapter->currentReadBookInfo()), (Place{12, 2, std::nullopt}));
        EXPECT_TRUE(toasts.isEmpty()) << toasts.join(" | ").toStdString();
        EXPECT_EQ(storedBook(name)->copyStamps, CopyStamp::ofAll({docs(name)}));
    }
}

// "重新划分章节" in the book's menu reads a copy replaced while the app runs as the opening does:
// a GBK one is divided and stored as UTF-8; one that is neither is named in the dialog's toast and
// left as it is, the book's record as it was (the book shown again cannot be opened either: the
// opening names the file too).
TEST_F(BookChangedTest, ADivisionFromTheMenuReadsAGbkCopyAndNamesOneThatIsNeither)
{
    const QByteArray seven = novel(1, 7);
    QByteArray neither = test_support::gbkBytes(QString::fromUtf8(novel(1, 8)));
    neither.append('\xFF');
    const struct Case {
        const char *name;
        QByteArray bytes;
        // What the copy holds afterwards.
        QByteArray stored;
        bool reads;
    } cases[] = {
        {"gbk", test_support::gbkBytes(QString::fromUtf8(seven)), seven, true},
        {"neither", neither, neither, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString::fromUtf8(c.name) + ".txt";
        ASSERT_TRUE(freshWithBook(QString::fromUtf8(c.name), novel(1, 5)));
        ASSERT_TRUE(Preferences::instance().flush());
        ToastUtils::fToast().clear();
        rewrite(docs(name), c.bytes);
        resetChapter->initData(chapter->currentReadBookInfo());
        resetChapter->confirm();
        ASSERT_TRUE(test_support::spinUntil([&] {
            time.runDue();
            // The store's writer hands its results back through Qt's event queue, which the
            // thread sanitizer cannot see: waiting for the writer on each turn orders them.
            Preferences::instance().flush();
            const auto tree = readerData->getCurrentReadBookData();
            return !resetChapter->running()
                   && ((tree && tree->bookInfo == chapter->currentReadBookInfo()) || shownToasts().size() >= 2);
        }, 20000));
        const QString notText = QStringLiteral("%1 既不是 UTF-8 文本（从字节偏移 0 起无效）, 也不是 GBK 文本").arg(docs(name));
        QStringList shown;
        if (!c.reads)
            shown = {QStringLiteral("章节划分失败: ") + notText,
                     QStringLiteral("书籍《neither》的文件已改变, 重新划分章节失败: ") + notText};
        EXPECT_EQ(shownToasts(), shown);
        EXPECT_EQ(chapter->currentReadBookInfo()->chapterList->size(), c.reads ? 7 : 5);
        EXPECT_EQ(bool(readerData->getCurrentReadBookData()), c.reads);
        EXPECT_EQ(book_test::readFile(docs(name)), c.stored);
        if (c.reads) {
            EXPECT_EQ(readerData->getCurrentReadBookData()->chapterDataList.size(), 7);
            EXPECT_EQ(storedBook(name)->copyStamps, CopyStamp::ofAll({docs(name)}));
        }
    }
}

// A book kept by a version that stamped nothing is taken as its division was made from: its first
// opening records the files and divides nothing, a change after that is divided again.
TEST_F(BookChangedTest, ARecordWithoutStampsIsStampedAtItsOpeningAndDividedOnlyAfterALaterChange)
{
    fresh("old.json");
    const Book book = importBook("old.txt", novel(1, 5));
    ASSERT_TRUE(book);
    book->copyStamps.reset();
    chapter->syncBookInfo(book);
    stop();
    ASSERT_FALSE(storedBook("old.txt")->copyStamps);

    // Changed before the version that stamps opened it: nothing can tell.
    rewrite(docs("old.txt"), novel(1, 6));
    start();
    ASSERT_TRUE(opened());
    EXPECT_EQ(chapter->currentReadBookInfo()->chapterList->size(), 5);
    EXPECT_TRUE(toasts.isEmpty()) << toasts.join(" | ").toStdString();
    EXPECT_EQ(storedBook("old.txt")->copyStamps, CopyStamp::ofAll({docs("old.txt")}));

    rewrite(docs("old.txt"), novel(1, 7));
    restart();
    ASSERT_TRUE(opened());
    EXPECT_EQ(chapter->currentReadBookInfo()->chapterList->size(), 7);
    EXPECT_EQ(toasts.size(), 1);
}

// A listed book's copy that was gone (deleted, or a link to nothing left in its place) put back by
// importing its file again: the book keeps its name, its rule, its filters and its places, the new
// copy is divided by its rule as a changed copy is (a place the new text no longer has goes to the
// nearest one before it), and the user is told. What is stored is the new division: the next start
// finds nothing changed. An EPUB's text, still there or gone with the copy, is extracted anew from
// the copy put back; the book is found by the files its record names, whatever its listed name
// (its title, " (2)" after another book of that title) and the title of the copy put back.
TEST_F(BookChangedTest, ACopyPutBackByAnImportKeepsTheBooksNameRuleFiltersAndPlaces)
{
    const QByteArray twenty = novel(1, 20);
    const qsizetype chapterTenLine = twenty.indexOf("第10章第2段");
    const ChapterRegexModel rule{QStringLiteral("自定义规则"), QStringLiteral("^第\\d+章第1段"), std::nullopt};
    const QList<FilterTextModel> filters = {FilterTextModel{QStringLiteral("广告"), false}};
    const QString renamed = QStringLiteral("改过的名字");
    const Place speech{3, 1, 0};
    enum class Gone { copy, link, copyAndText };
    const struct Case {
        const char *name;
        Gone gone;
        // The file imported again, or the chapters of the EPUB imported again.
        QByteArray text;
        // By the book's rule: "前言" ("正文" in an EPUB), then one chapter from each "第k章第1段".
        qsizetype chapters;
        Place reading;
        // Other chapters than the book had, which the user is told of.
        bool divided;
        // An EPUB, first imported under the title "甲", put back under this one; none: a TXT.
        const char *title = nullptr;
        // Another EPUB of the same title was listed before it.
        bool second = false;
        // Put back by a file named on the command line of a start with the other book current.
        bool atStart = false;
    } cases[] = {
        {"deleted, the same text", Gone::copy, twenty, 21, {19, 2, 1}, false},
        {"a link to nothing, the same text", Gone::link, twenty, 21, {19, 2, 1}, false},
        // Chapter 10 keeps one paragraph of two sentences; chapter 19 is gone.
        {"deleted, cut inside chapter 10", Gone::copy, twenty.left(chapterTenLine), 11, {10, 0, 1}, true},
        {"a link to nothing, two chapters appended", Gone::link, twenty + novel(21, 22), 23, {19, 2, 1}, true},
        {"epub deleted, the same text", Gone::copy, twenty, 21, {19, 2, 1}, false, "甲"},
        {"epub a link to nothing, cut inside chapter 10", Gone::link, twenty.left(chapterTenLine), 11, {10, 0, 1}, true,
         "甲"},
        {"epub listed second, two chapters appended", Gone::copy, twenty + novel(21, 22), 23, {19, 2, 1}, true, "甲",
         true},
        {"epub listed second, named at start", Gone::copy, twenty, 21, {19, 2, 1}, false, "甲", true, true},
        {"epub and its text deleted, another title", Gone::copyAndText, twenty, 21, {19, 2, 1}, false, "乙"},
    };
    // An EPUB of the novel's chapters, a page each, its paragraphs on lines of their own.
    const auto epubOf = [](const char *title, const QByteArray &text) {
        QList<QByteArray> pages;
        for (const QByteArray &line : text.split('\n')) {
            if (line.isEmpty())
                continue;
            if (pages.isEmpty() || !line.contains("段"))
                pages.append(QByteArray());
            pages.last() += "<p>" + line + "</p>\n";
        }
        return epub_build::book(title, "作者", pages);
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const bool epub = c.title != nullptr;
        const QString name = QString::fromUtf8(c.name) + (epub ? ".epub" : ".txt");
        const QString listedName = epub ? QStringLiteral("甲 - 作者") + (c.second ? " (2)" : "") : name;
        QStringList files = {name};
        if (epub)
            files.append(name + ".txt");
        fresh(QString::fromUtf8(c.name) + ".json");
        QStringList listed = {listedName};
        if (c.second) {
            ASSERT_TRUE(importBook("别本 " + name, epubOf("甲", novel(1, 2))));
            listed.prepend(QStringLiteral("甲 - 作者"));
        }
        const QByteArray first = epub ? epubOf("甲", twenty) : twenty;
        Book book = importBook(name, first);
        ASSERT_TRUE(book);
        ASSERT_EQ(book->name, listedName);
        book->chapterRegex = rule;
        book->customChapterRegex = rule;
        chapter->syncBookInfo(book);
        stop();
        // Divided by the rule at the next start.
        rewrite(docs(name), first);
        start();
        ASSERT_TRUE(opened());
        book = chapter->currentReadBookInfo();
        ASSERT_EQ(book->chapterList->size(), 21);
        book->customName = renamed;
        book->filterTextList = filters;
        book->chapterIndex = 19;
        book->paragraphIndex = 2;
        book->sentenceIndex = 1;
        book->speechChapterIndex = speech.chapter;
        book->speechParagraphIndex = speech.paragraph;
        book->speechSentenceIndex = speech.sentence;
        chapter->syncBookInfo(book);
        ASSERT_TRUE(Preferences::instance().flush());
        stop();

        ASSERT_TRUE(QFile::remove(docs(name)));
        if (c.gone == Gone::link) {
            ASSERT_TRUE(QFile::link(docs(name) + ".gone", docs(name)));
        }
        if (c.gone == Gone::copyAndText) {
            ASSERT_TRUE(QFile::remove(docs(name + ".txt")));
        }
        toasts.clear();
        start();
        ASSERT_TRUE(opened());
        // An EPUB's text still there is shown, with the word.
        ASSERT_EQ(shownToasts().size() + toasts.size(), 1) << "the missing copy is not told";
        toasts.clear();
        if (c.atStart) {
            stop();
            Preferences::instance().setString(ChapterViewModel::kCurrentReadBookKey, listed.first());
            ASSERT_TRUE(Preferences::instance().flush());
        }

        const QByteArray again = epub ? epubOf(c.title, c.text) : c.text;
        const Book back = importBook(name, again, c.atStart);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->name, listedName);
        EXPECT_EQ(back->customName, renamed);
        EXPECT_EQ(back->filterTextList, filters);
        EXPECT_EQ(back->chapterRegex, rule);
        EXPECT_EQ(back->customChapterRegex, rule);
        EXPECT_EQ(back->chapterList->size(), c.chapters);
        EXPECT_EQ(readingPlace(*back), c.reading);
        EXPECT_EQ(speechPlace(*back), speech);
        QStringList told = {QStringLiteral("书籍《%1》的文件已重新导入, 书名、阅读位置、章节规则和过滤均已保留").arg(renamed)};
        if (c.divided)
            told.append(QStringLiteral("书籍《%1》的文件已改变, 已重新划分章节").arg(renamed));
        EXPECT_EQ(toasts, told);
        // In its own place: one book, its files, no link, nothing left beside them.
        EXPECT_EQ(chapter->bookList(), listed);
        const QDir documents(temp.filePath("docs"));
        EXPECT_EQ(documents.entryList({QString::fromUtf8(c.name) + "*"}, QDir::Files | QDir::System), files);
        EXPECT_EQ(documents.entryList({".*"}, QDir::Files | QDir::Hidden), QStringList{});
        EXPECT_FALSE(QFileInfo(docs(name)).isSymLink());
        EXPECT_EQ(book_test::readFile(docs(name)), again);
        if (epub) {
            EXPECT_EQ(book_test::readFile(docs(name + ".txt")),
                      BookInfoParser::epubBookInfo(again, docs(name), std::nullopt).text->toUtf8());
        }

        restart();
        ASSERT_TRUE(opened());
        EXPECT_TRUE(toasts.isEmpty()) << toasts.join(" | ").toStdString();
        EXPECT_TRUE(shownToasts().isEmpty()) << shownToasts().join(" | ").toStdString();
        const Book stored = chapter->currentReadBookInfo();
        EXPECT_EQ(stored->name, listedName);
        EXPECT_EQ(stored->customName, renamed);
        EXPECT_EQ(stored->chapterList->size(), c.chapters);
        EXPECT_EQ(readingPlace(*stored), c.reading);
        QStringList paths;
        for (const QString &file : files)
            paths.append(docs(file));
        EXPECT_EQ(stored->copyStamps, CopyStamp::ofAll(paths));
    }
}

// An allocation that fails while a book opens (its tree built, or its changed copy divided again) is
// told as what it is, not as a file that cannot be read; the book's record stays as it was, and
// the book opens once memory allows.
TEST_F(BookChangedTest, AFailedAllocationAtOpeningIsToldAsLackOfMemoryAndChangesNothing)
{
    const QByteArray twenty = novel(1, 20);
    for (const bool changed : {false, true}) {
        SCOPED_TRACE(changed ? "a changed copy" : "an unchanged copy");
        const QString shown = changed ? QStringLiteral("big100 changed") : QStringLiteral("big100");
        const QString name = shown + ".txt";
        Book book = freshWithBook(shown, twenty);
        ASSERT_TRUE(book);
        book->chapterIndex = 12;
        book->paragraphIndex = 2;
        book->sentenceIndex = 0;
        chapter->syncBookInfo(book);
        ASSERT_TRUE(Preferences::instance().flush());
        stop();
        if (changed)
            rewrite(docs(name), twenty + novel(21, 21));
        const QByteArray before = book_test::readFile(docs(name));
        const std::optional<QByteArray> record = Preferences::instance().getUtf8("kBookInfoModelPrefixKey-" + name);
        ASSERT_TRUE(record);
        {
            const book_test::NoMemoryForBooks noMemory;
            restart();
            ASSERT_TRUE(opened());
            EXPECT_EQ(shownToasts(), QStringList{"内存不足, 无法打开书籍《" + shown + "》"});
            EXPECT_TRUE(toasts.isEmpty()) << toasts.join(" | ").toStdString();
            EXPECT_FALSE(readerData->isLoading());
            EXPECT_FALSE(readerData->getCurrentReadBookData());
            EXPECT_EQ(chapter->currentReadBookInfo()->name, name);
            stop();
        }
        EXPECT_EQ(Preferences::instance().getUtf8("kBookInfoModelPrefixKey-" + name), record);
        EXPECT_EQ(readingPlace(*storedBook(name)), (Place{12, 2, 0}));
        EXPECT_EQ(book_test::readFile(docs(name)), before);

        restart();
        ASSERT_TRUE(opened());
        ASSERT_TRUE(readerData->getCurrentReadBookData()) << shownToasts().join(" | ").toStdString();
        EXPECT_EQ(chapter->currentReadBookInfo()->chapterList->size(), changed ? 21 : 20);
        EXPECT_EQ(readingPlace(*chapter->currentReadBookInfo()), (Place{12, 2, 0}));
    }
}

// A book divided by a custom rule is divided again by that rule.
TEST_F(BookChangedTest, ABookDividedByItsCustomRuleIsDividedAgainByIt)
{
    fresh("custom.json");
    const Book book = importBook("custom.txt", novel(1, 4));
    ASSERT_TRUE(book);
    const ChapterRegexModel rule{QStringLiteral("自定义规则"), QStringLiteral("^第\\d+章第1段"), std::nullopt};
    book->chapterRegex = rule;
    book->customChapterRegex = rule;
    chapter->syncBookInfo(book);
    stop();

    rewrite(docs("custom.txt"), novel(1, 6));
    start();
    ASSERT_TRUE(opened());
    const Book again = chapter->currentReadBookInfo();
    // The title line of chapter 1 before the first match, then one chapter per "第k章第1段".
    ASSERT_EQ(again->chapterList->size(), 7);
    EXPECT_EQ(again->chapterList->at(0)->name, "前言");
    EXPECT_EQ(again->chapterList->at(6)->name, "第6章第1段");
    EXPECT_EQ(again->chapterRegex, rule);
    EXPECT_EQ(again->customChapterRegex, rule);

    // A rule that finds nothing in the new text fails as the dialog's division would.
    rewrite(docs("custom.txt"), "没有章节的一段文字。\n");
    restart();
    ASSERT_TRUE(opened());
    EXPECT_EQ(shownToasts(), QStringList{QStringLiteral("书籍《custom》的文件已改变, 重新划分章节失败: 章节划分失败")});
    EXPECT_FALSE(readerData->isLoading());
}

// An EPUB book's files are the copy and the text extracted from it: either changed is mended by
// extracting the text from the copy anew and dividing that.
TEST_F(BookChangedTest, AnEpubWhoseCopyOrTextChangedIsExtractedAndDividedAgain)
{
    fresh("epub.json");
    const QByteArray two = epub_build::book("变化", "作者", {"<p>第一段。</p>", "<p>第二段。</p>"});
    const Book book = importBook("serial.epub", two);
    ASSERT_TRUE(book);
    const qsizetype twoChapters = book->chapterList->size();
    const QByteArray twoText = book_test::readFile(docs("serial.epub.txt"));
    ASSERT_FALSE(twoText.isEmpty());
    book->chapterIndex = 1;
    chapter->syncBookInfo(book);
    stop();

    const QByteArray three =
        epub_build::book("变化", "作者", {"<p>第一段。</p>", "<p>第二段。</p>", "<p>第三段。</p>"});
    rewrite(docs("serial.epub"), three);
    start();
    ASSERT_TRUE(opened());
    const Book again = chapter->currentReadBookInfo();
    EXPECT_EQ(again->name, book->name);
    EXPECT_EQ(again->chapterList->size(), twoChapters + 1);
    EXPECT_EQ(again->chapterIndex, 1);
    EXPECT_TRUE(book_test::readFile(docs("serial.epub.txt")).contains("第三段"));
    EXPECT_EQ(again->copyStamps, CopyStamp::ofAll({docs("serial.epub"), docs("serial.epub.txt")}));
    EXPECT_EQ(toasts.size(), 1);

    // The extracted text changed alone: it is the copy's text again, divided as it was, which
    // is nothing to tell.
    const QByteArray extracted = book_test::readFile(docs("serial.epub.txt"));
    rewrite(docs("serial.epub.txt"), "被改过的文字\n");
    restart();
    ASSERT_TRUE(opened());
    EXPECT_EQ(book_test::readFile(docs("serial.epub.txt")), extracted);
    EXPECT_EQ(chapter->currentReadBookInfo()->chapterList->size(), twoChapters + 1);
    EXPECT_EQ(chapter->currentReadBookInfo()->copyStamps, CopyStamp::ofAll({docs("serial.epub"), docs("serial.epub.txt")}));
    EXPECT_TRUE(toasts.isEmpty()) << toasts.join(" | ").toStdString();
}

} // namespace
