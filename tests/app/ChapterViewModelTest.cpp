#include "BookTestSupport.h"
#include "EpubBuilder.h"
#include "OneSentenceBook.h"
#include "TestSupport.h"

#include "business/home/main/base/model/BookImport.h"
#include "business/home/main/base/model/BookInfoModel.h"
#include "business/home/main/modules/chapter/BookPositions.h"
#include "business/home/main/modules/chapter/ChapterListModel.h"
#include "business/home/main/modules/chapter/ChapterViewModel.h"
#include "business/home/main/modules/chapter/ChapterViewModelEvent.h"
#include "business/home/main/modules/fileManage/FileManageInterface.h"
#include "business/home/main/modules/speech/viewModel/SpeechViewModelInterface.h"
#include "base/widget/ToastUtils.h"
#include "framework/bind/BusinessDelegator.h"
#include "framework/core/BasePageState.h"
#include "framework/core/Preferences.h"
#include "framework/core/VirtualTimeSource.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QMutex>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace {

using Book = std::shared_ptr<BookInfoModel>;

// Hears the book list's broadcasts and deletes files as the import would.
class Recorder : public BaseChangeNotifier, public ChapterViewModelEvent, public FileManageInterface {
public:
    QStringList events;
    QList<Book> books;
    QStringList deleted;
    // The documents folder the import answers; none unless a test sets it.
    std::optional<QString> documents;

    void onBookInfoUpdate(Book book) override { record("update", book); }
    void onChapterChanged(Book book) override { record("chapter", book); }
    void onUserCustomBookName(Book book) override { record("rename", book); }

    void importFileWithSelector(int) override {}
    QCoro::Task<void> importFileWithSelectorAsync(int) override { co_return; }
    void importLocalFile(const QStringList &) override {}
    QCoro::Task<void> deleteFile(QStringList paths) override
    {
        for (const QString &path : paths) {
            deleted.append(path);
            QFile::remove(path);
        }
        co_return;
    }
    QCoro::Task<std::shared_ptr<BookDataModel>> generateBookDataModel(Book) override
    {
        co_return std::shared_ptr<BookDataModel>();
    }
    std::optional<int> importSource() const override { return std::nullopt; }
    void removeImportLeftovers() override {}
    std::optional<QString> documentPath() const override { return documents; }

private:
    void record(const char *what, const Book &book)
    {
        events.append(QString::fromLatin1(what) + ":" + (book ? book->name.value_or("?") : QStringLiteral("none")));
        books.append(book);
    }
};

// Speech as the book list meets it: counts the books it is told are gone.
class SpeechStandIn : public BaseChangeNotifier, public SpeechViewModelInterface {
public:
    int removed = 0;

    TTSPlayerState state() const override { return TTSPlayerState::playing; }
    void speech(const SentenceDataModel *) override {}
    void speechOrPause() override {}
    void pause() override {}
    void stop() override {}
    void bookRemoved() override { ++removed; }
    void setRate(double) override {}
};

class ChapterViewModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        Preferences::useFile(dir.filePath("preferences.json"));
    }

    Preferences &store() { return Preferences::instance(); }

    // A stored book with one real file and `chapters` chapters, its copy in `folder` (the test's
    // folder by default).
    Book storeBook(const QString &name, int chapters = 2, const QString &folder = {})
    {
        const QString path = (folder.isEmpty() ? dir.path() : folder) + "/" + name;
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write("text");
        file.close();
        BookInfoModel::ChapterList list;
        for (int i = 0; i < chapters; ++i) {
            auto chapter = std::make_shared<ChapterInfoModel>();
            chapter->index = i;
            chapter->name = QStringLiteral("c%1").arg(i);
            list.append(chapter);
        }
        auto book = std::make_shared<BookInfoModel>(BookInfoModel::Init{
            .name = name, .localPathList = QStringList{path}, .chapterList = list, .chapterIndex = 0});
        store().setString("kBookInfoModelPrefixKey-" + name, QString::fromUtf8(book->toJsonText()));
        return book;
    }

    // Builds the view model, registers it before the recorder (and `more`) and runs the start-up
    // load.
    void start(std::initializer_list<BaseChangeNotifier *> more = {})
    {
        viewModel = std::make_unique<ChapterViewModel>();
        delegator = BusinessDelegator::create();
        QList<BaseChangeNotifier *> members = {viewModel.get(), &recorder};
        members.append(QList<BaseChangeNotifier *>(more));
        delegator->init(members);
        time.runDue();
        ASSERT_TRUE(viewModel->loaded());
    }

    // a.txt with all a user gives a book (a custom name, filters, a chapter rule, reading and speech
    // positions, and a position saved since in its record only), and b.txt listed before it and
    // current.
    std::pair<Book, Book> storeBooksWithAllTheUserGave()
    {
        Book a = storeBook("a.txt", 3);
        a->customName = QStringLiteral("甲书");
        a->filterTextList = QList<FilterTextModel>{{QStringLiteral("广告"), false}, {QStringLiteral("\\d+"), true}};
        a->chapterRegex = ChapterRegexModel{QStringLiteral("自定义"), QStringLiteral("^卷.+"), QStringLiteral("卷一")};
        a->customChapterRegex = a->chapterRegex;
        a->chapterIndex = 2;
        a->paragraphIndex = 5;
        a->sentenceIndex = 1;
        a->speechChapterIndex = 1;
        a->speechParagraphIndex = 4;
        a->speechSentenceIndex = 0;
        store().setString("kBookInfoModelPrefixKey-a.txt", a->toJsonString());
        a->paragraphIndex = 7;
        EXPECT_GT(BookPositions::save(*a), 0);
        const Book b = storeBook("b.txt", 1);
        store().setStringList("kBookListKey", {"b.txt", "a.txt"});
        store().setString("kCurrentReadBookKey", "b.txt");
        EXPECT_TRUE(store().flush());
        return {a, b};
    }

    // The stored description with the book's position record, as a later start reads them.
    Book storedBook(const QString &name)
    {
        const auto text = store().getString("kBookInfoModelPrefixKey-" + name);
        Book book = text ? BookInfoModel::fromJsonText(text->toUtf8()) : nullptr;
        if (book)
            BookPositions::apply(*book);
        return book;
    }

    int rowOf(const QString &name) const
    {
        const auto &rows = viewModel->renderList();
        for (int i = 0; i < rows.size(); ++i)
            if (!rows[i]->chapterInfo && rows[i]->bookInfo && rows[i]->bookInfo->name == name)
                return i;
        return -1;
    }

    QTemporaryDir dir;
    VirtualTimeSource time;
    Recorder recorder;
    std::shared_ptr<BusinessDelegator> delegator;
    std::unique_ptr<ChapterViewModel> viewModel;
};

TEST_F(ChapterViewModelTest, StartUpReadsLegacyEntriesAndSkipsMissingDescriptions)
{
    storeBook("a.txt", 2);
    storeBook("b.txt", 1);
    store().setStringList("kBookListKey", {"kBookInfoModelPrefixKey-a.txt", "b.txt", "lost.txt"});
    store().setString("kBookInfoModelPrefixKey-broken.txt", "{not json");

    start();

    EXPECT_EQ(viewModel->bookList(), QStringList({"a.txt", "b.txt", "lost.txt"}));
    // The legacy form stays until the list changes.
    EXPECT_EQ(store().getStringList("kBookListKey")->first(), "kBookInfoModelPrefixKey-a.txt");
    // No current key: the first book becomes current, is stored and unfolded.
    ASSERT_TRUE(viewModel->currentReadBookInfo());
    EXPECT_EQ(*viewModel->currentReadBookInfo()->name, "a.txt");
    EXPECT_EQ(store().getString("kCurrentReadBookKey"), "a.txt");
    // a.txt with its two chapters, b.txt folded, lost.txt without a description.
    ASSERT_EQ(viewModel->renderList().size(), 5);
    EXPECT_FALSE(viewModel->renderList()[4]->bookInfo);
    EXPECT_EQ(recorder.events, QStringList({"update:a.txt"}));
    EXPECT_EQ(recorder.books.first(), viewModel->currentReadBookInfo());
    // The corrupt description is kept as stored.
    EXPECT_EQ(store().getString("kBookInfoModelPrefixKey-broken.txt"), "{not json");
}

// A description that cannot be read costs its book only: the book is listed without it, the user
// is told once which file it is, the file stays as it was, and every other book reads and
// saves as before; importing the book anew replaces it.
TEST_F(ChapterViewModelTest, AnUnreadableDescriptionIsToldOnceAndLosesNoOtherBook)
{
    storeBook("a.txt", 2);
    storeBook("b.txt", 3);
    storeBook("c.txt", 1);
    store().setStringList("kBookListKey", {"a.txt", "b.txt", "c.txt"});
    store().setString("kCurrentReadBookKey", "b.txt");
    ASSERT_TRUE(store().flush());
    const QString aFile = store().valueFilePath("kBookInfoModelPrefixKey-a.txt");
    const QString cFile = store().valueFilePath("kBookInfoModelPrefixKey-c.txt");
    ASSERT_FALSE(aFile.isEmpty());
    {
        QFile cut(aFile);
        ASSERT_TRUE(cut.open(QIODevice::ReadWrite));
        cut.resize(cut.size() / 2);
    }
    ASSERT_TRUE(QFile::remove(cFile));
    Preferences::useFile(store().filePath());
    BasePageState page;
    ToastUtils::fToast().clear();
    ToastUtils::injectContext(&page);
    const auto shown = [] {
        QStringList all = ToastUtils::fToast().waiting();
        if (!ToastUtils::fToast().message().isEmpty())
            all.prepend(ToastUtils::fToast().message());
        return all;
    };

    start();
    EXPECT_EQ(viewModel->currentReadBookInfo()->name, "b.txt");
    EXPECT_FALSE(viewModel->renderList()[rowOf("b.txt") - 1]->bookInfo);
    EXPECT_FALSE(viewModel->renderList().last()->bookInfo);
    // c's file is not there: nothing is kept. Its copy may be (no documents folder is known here).
    EXPECT_EQ(shown(), QStringList({"书籍《a》的信息无法读取, 已保留原文件: " + aFile,
                                    "书籍《c》的信息无法读取: " + cFile + "（No such file or directory）"}));

    // Rebuilt rows, saves and a restart of the others tell nothing more and change no file.
    const QByteArray aBytes = [&] {
        QFile file(aFile);
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }();
    viewModel->clickRow(rowOf("b.txt"));
    viewModel->renameRow(rowOf("b.txt"), "新名字");
    time.runDue();
    ASSERT_TRUE(store().flush());
    EXPECT_EQ(shown().size(), 2);
    EXPECT_EQ(storedBook("b.txt")->customName, "新名字");
    QFile a(aFile);
    ASSERT_TRUE(a.open(QIODevice::ReadOnly));
    EXPECT_EQ(a.readAll(), aBytes);
    EXPECT_FALSE(QFileInfo::exists(cFile));

    // The book imported anew replaces what could not be read.
    const Book again = storeBook("a.txt", 4);
    store().setString("kBookInfoModelPrefixKey-a.txt", QString::fromUtf8(aBytes));
    viewModel->convertBookFinished(again);
    EXPECT_EQ(viewModel->renderList()[rowOf("a.txt")]->bookInfo, again);
    EXPECT_EQ(storedBook("a.txt")->chapterList->size(), 4);
    ToastUtils::fToast().clear();
    ToastUtils::injectContext(nullptr);
}

// The toasts on screen and waiting, in order.
QStringList shownToasts()
{
    QStringList all = ToastUtils::fToast().waiting();
    if (!ToastUtils::fToast().message().isEmpty())
        all.prepend(ToastUtils::fToast().message());
    return all;
}

// A listed book whose description file is gone (a main file restored from before its removal
// names it still) is taken back from its copy while the copy is in the documents folder (by its
// name, or for an EPUB named by its title, an EPUB there of that title that no listed book
// records), and taken off the list when the copy is gone too; either is told once. Where the
// copy cannot be looked for, it stays listed and the user is told the file is gone, never that it
// was kept. A description that is there and cannot be read stays as ever.
TEST_F(ChapterViewModelTest, ABookWhoseDescriptionFileIsGoneIsTakenBackFromItsCopyOrTakenOffTheListOnce)
{
    const QString gone = QStringLiteral("（No such file or directory）");
    struct Case {
        std::string name;
        // The book besides a.txt, listed after it.
        QString book;
        // Changes the home whose x's description file was deleted; `copy` is x's copy.
        std::function<void(const QString &copy)> make;
        bool current;
        bool listed;
        // The start's toast about x; %1 is x's description file, %2 the home.
        QString told;
        // Whether "继续阅读" on it, and the next start, tell the same again.
        bool again;
    };
    const QString dropped = QStringLiteral("书籍《x》的记录和文件都已不存在, 已从书架移除");
    const QString fileGone = QStringLiteral("书籍《x》的信息无法读取: %1") + gone;
    const QString takenBack = QStringLiteral("书籍《x》的记录已不存在, 已从文件 %2/x.txt 重新导入");
    const auto removeCopy = [](const QString &copy) { ASSERT_TRUE(QFile::remove(copy)); };
    // x's copy as an EPUB of its title and author under a name of its own, and another of the
    // same title that a listed book records.
    const auto epubOfItsTitle = [](const QString &copy) {
        ASSERT_TRUE(QFile::remove(copy));
        const QString home = QFileInfo(copy).path();
        book_test::writeFile(home + "/x (1).epub", epub_build::book("x", "作者", {"<p>另一本。</p>"}));
        book_test::writeFile(home + "/x.epub", epub_build::book("x", "作者", {"<p>第一段。</p>"}));
        book_test::writeFile(home + "/y.epub", epub_build::book("y", "作者", {"<p>第一段。</p>"}));
        auto other = std::make_shared<BookInfoModel>(BookInfoModel::Init{
            .name = QStringLiteral("x - 作者 (2)"), .localPathList = QStringList{home + "/x (1).epub"}});
        Preferences::instance().setString("kBookInfoModelPrefixKey-x - 作者 (2)", QString::fromUtf8(other->toJsonText()));
        Preferences::instance().setStringList("kBookListKey", {"a.txt", "x - 作者", "x - 作者 (2)"});
        ASSERT_TRUE(Preferences::instance().flush());
    };
    const QList<Case> cases = {
        {"a TXT book whose copy is gone", "x.txt", removeCopy, false, false, dropped, false},
        {"the same, the book being read", "x.txt", removeCopy, true, false, dropped, false},
        {"a TXT book whose copy is a link to nothing", "x.txt",
         [](const QString &copy) {
             ASSERT_TRUE(QFile::remove(copy));
             ASSERT_TRUE(QFile::link(copy + ".gone", copy));
         },
         false, false, dropped, false},
        {"a TXT book whose copy is there", "x.txt", [](const QString &) {}, false, true, takenBack, false},
        {"the same, the book being read", "x.txt", [](const QString &) {}, true, true, takenBack, false},
        {"a TXT book whose copy is under its import's temporary name", "x.txt",
         [](const QString &copy) { ASSERT_TRUE(QFile::rename(copy, BookImport::temporaryPath(copy))); }, false, true,
         takenBack, false},
        // Named by its title: its copy has another name.
        {"an EPUB named by its title, its copy gone", "x - 作者", removeCopy, false, false,
         QStringLiteral("书籍《x - 作者》的记录和文件都已不存在, 已从书架移除"), false},
        {"the same, its position record there", "x - 作者",
         [](const QString &copy) {
             ASSERT_TRUE(QFile::remove(copy));
             BookInfoModel record(BookInfoModel::Init{.name = QStringLiteral("x - 作者"), .chapterIndex = 1});
             ASSERT_GT(BookPositions::save(record), 0);
         },
         false, false, QStringLiteral("书籍《x - 作者》的记录和文件都已不存在, 已从书架移除"), false},
        {"an EPUB named by its title, its copy there", "x - 作者", epubOfItsTitle, false, true,
         QStringLiteral("书籍《x - 作者》的记录已不存在, 已从文件 %2/x.epub 重新导入"), false},
        // Its description is there, cut short: kept as it is, whatever became of the copy.
        {"a description that cannot be read, its copy gone", "x.txt", removeCopy, false, true,
         QStringLiteral("书籍《x》的信息无法读取, 已保留原文件: %1"), true},
        {"no documents folder known", "x.txt", removeCopy, false, true, fileGone, true},
    };
    BasePageState page;
    ToastUtils::injectContext(&page);
    for (qsizetype i = 0; i < cases.size(); ++i) {
        const Case &c = cases[i];
        SCOPED_TRACE(c.name);
        viewModel.reset();
        const QString home = dir.filePath(QString::number(i));
        ASSERT_TRUE(QDir().mkpath(home));
        Preferences::useFile(home + "/preferences.json");
        storeBook("a.txt", 2, home);
        storeBook(c.book, 1, home);
        store().setStringList("kBookListKey", {"a.txt", c.book});
        store().setString("kCurrentReadBookKey", c.current ? c.book : QStringLiteral("a.txt"));
        ASSERT_TRUE(store().flush());
        const QString key = "kBookInfoModelPrefixKey-" + c.book;
        const QString description = store().valueFilePath(key);
        if (c.told.contains("已保留原文件"))
            book_test::writeFile(description, "{\"name\": \"x.t");
        else
            ASSERT_TRUE(QFile::remove(description));
        QFile::remove(BookPositions::filePath(c.book));
        ASSERT_NO_FATAL_FAILURE(c.make(home + "/" + c.book));
        recorder.documents = c.name == "no documents folder known" ? std::nullopt : std::optional<QString>(home);
        const QString told = QString(c.told).replace("%1", description).replace("%2", home);
        const QStringList before = store().getStringList("kBookListKey").value();
        QStringList listed = before;
        if (!c.listed)
            listed.removeAll(c.book);

        ToastUtils::fToast().clear();
        recorder.events.clear();
        Preferences::useFile(home + "/preferences.json");
        start();
        EXPECT_EQ(viewModel->bookList(), listed);
        EXPECT_EQ(shownToasts(), QStringList{told});
        // The book read before stays current; in its place, the first listed book.
        EXPECT_EQ(recorder.events, QStringList{QStringLiteral("update:") + (c.current && c.listed ? c.book : "a.txt")});
        EXPECT_EQ(store().getString("kCurrentReadBookKey"), c.current && c.listed ? c.book : "a.txt");
        const auto rowIndex = [&] {
            const QList<ChapterViewModel::Row> &rows = viewModel->renderList();
            for (int row = 0; row < rows.size(); ++row)
                if (!rows[row]->chapterInfo && rows[row]->listedName == c.book)
                    return row;
            return -1;
        };
        if (c.listed && !c.again) {
            // Taken back from its copy, which its first opening divides.
            ASSERT_GE(rowIndex(), 0);
            const Book book = viewModel->renderList()[rowIndex()]->bookInfo;
            ASSERT_TRUE(book);
            EXPECT_EQ(book->localPathList->first(), told.section("已从文件 ", 1).section(" 重新导入", 0, 0));
            EXPECT_FALSE(book->chapterList);
            EXPECT_EQ(book->copyStamps, QList<CopyStamp>());
        }
        if (c.listed) {
            // "继续阅读" on it says the same, where it cannot be read.
            ToastUtils::fToast().clear();
            viewModel->continueRow(rowIndex());
            time.runDue();
            EXPECT_EQ(shownToasts(), c.again ? QStringList{told} : QStringList{});
        }
        ASSERT_TRUE(store().flush());
        viewModel.reset();
        EXPECT_EQ(book_test::booksNotNamed(book_test::readFile(home + "/preferences.json"), listed), QString());
        EXPECT_EQ(Preferences(home + "/preferences.json").contains(key), c.listed);
        // A file is made only for a book taken back; the other book's are as they were.
        EXPECT_EQ(QFileInfo::exists(description), c.listed && c.name != "no documents folder known");
        EXPECT_TRUE(QFileInfo::exists(home + "/a.txt"));

        // Told once: the next start lists the same books, and tells again only of one it cannot read.
        ToastUtils::fToast().clear();
        Preferences::useFile(home + "/preferences.json");
        start();
        EXPECT_EQ(viewModel->bookList(), listed);
        EXPECT_EQ(shownToasts(), c.again ? QStringList{told} : QStringList{});
        viewModel.reset();
    }
    ToastUtils::fToast().clear();
    ToastUtils::injectContext(nullptr);
}

// A start that finds the main preference file cut short lists again every book whose description
// file names it back, with all the user gave it, and says so once; no file goes, then or after a
// change and a later start. The store's own tests cover each kind of damage.
TEST_F(ChapterViewModelTest, ADamagedStoreListsItsBooksAgainFromTheirDescriptionFiles)
{
    const auto [a, b] = storeBooksWithAllTheUserGave();
    const QString folder = QFileInfo(store().valueFilePath("kBookInfoModelPrefixKey-a.txt")).absolutePath();
    const auto fileOf = [&](const QString &name) {
        const QByteArray key = ("kBookInfoModelPrefixKey-" + name).toUtf8();
        return folder + "/" + QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha1).toHex()) + ".json";
    };
    // a.txt's description under another book's file, and a file that holds no description.
    const QString copied = fileOf("c.txt");
    const QString garbage = fileOf("d.txt");
    ASSERT_TRUE(QFile::copy(fileOf("a.txt"), copied));
    {
        QFile file(garbage);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("{\"name\": \"d.t");
    }
    const auto allFiles = [&] {
        QMap<QString, QByteArray> content;
        for (const QString &path : {fileOf("a.txt"), fileOf("b.txt"), copied, garbage}) {
            QFile file(path);
            content.insert(path, file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>"));
        }
        return content;
    };
    const QMap<QString, QByteArray> before = allFiles();
    {
        QFile main(store().filePath());
        ASSERT_TRUE(main.open(QIODevice::ReadWrite));
        ASSERT_TRUE(main.resize(main.size() - 40));
    }
    Preferences::useFile(store().filePath());
    ASSERT_TRUE(store().damagedAtStart());
    const QString aside = store().damagedAtStart()->movedAside;
    BasePageState page;
    ToastUtils::fToast().clear();
    ToastUtils::injectContext(&page);

    start();
    EXPECT_EQ(viewModel->bookList(), QStringList({"a.txt", "b.txt"}));
    EXPECT_EQ(store().getStringList("kBookListKey"), QStringList({"a.txt", "b.txt"}));
    // The first listed book is current, at its saved position.
    ASSERT_TRUE(viewModel->currentReadBookInfo());
    EXPECT_EQ(viewModel->currentReadBookInfo()->name, "a.txt");
    EXPECT_EQ(viewModel->currentReadBookInfo()->toJsonText(), a->toJsonText());
    EXPECT_EQ(viewModel->renderList().size(), 1 + 3 + 1);
    EXPECT_EQ(viewModel->rowModel()->data(viewModel->rowModel()->index(0), ChapterListModel::NameRole), "甲书");
    EXPECT_EQ(storedBook("b.txt")->toJsonText(), b->toJsonText());
    EXPECT_EQ(shownToasts(), QStringList{"设置无法读取, 已重置 (原文件已移至 " + aside + "); 已恢复 2 本书"});
    EXPECT_EQ(allFiles(), before);

    // A change and a later start: the same books, every file kept, nothing told.
    viewModel->renameRow(rowOf("b.txt"), "乙书");
    time.runDue();
    ASSERT_TRUE(store().flush());
    viewModel.reset();
    ToastUtils::fToast().clear();
    Preferences::useFile(store().filePath());
    EXPECT_FALSE(store().damagedAtStart());
    start();
    EXPECT_EQ(viewModel->bookList(), QStringList({"a.txt", "b.txt"}));
    EXPECT_EQ(storedBook("a.txt")->toJsonText(), a->toJsonText());
    EXPECT_EQ(storedBook("b.txt")->customName, "乙书");
    EXPECT_TRUE(shownToasts().isEmpty());
    // b.txt's description was written anew with its name; the others are as they were.
    QMap<QString, QByteArray> after = allFiles();
    QMap<QString, QByteArray> expected = before;
    EXPECT_NE(after.take(fileOf("b.txt")), "<missing>");
    expected.remove(fileOf("b.txt"));
    EXPECT_EQ(after, expected);
    ToastUtils::injectContext(nullptr);
}

// A start that finds no main preference file, or one naming no book, beside description files no
// entry names (the file deleted, or written again by a start that could not take them back) lists
// every book again with all the user gave it and says so; a first start on an empty home is as
// ever, and tells nothing.
TEST_F(ChapterViewModelTest, ALostMainFileListsItsBooksAgainFromTheirDescriptionFiles)
{
    const auto [a, b] = storeBooksWithAllTheUserGave();
    const QString path = store().filePath();
    const QByteArray whole = book_test::readFile(path);
    const QString folder = QFileInfo(store().valueFilePath("kBookInfoModelPrefixKey-a.txt")).absolutePath();
    const auto descriptions = [&] {
        QMap<QString, QByteArray> content;
        for (const QString &name : QDir(folder).entryList(QDir::Files))
            content.insert(name, book_test::readFile(folder + "/" + name));
        return content;
    };
    const QMap<QString, QByteArray> before = descriptions();
    BasePageState page;
    ToastUtils::injectContext(&page);

    for (const book_test::MainFileLoss &loss : book_test::mainFileLosses()) {
        SCOPED_TRACE(loss.name);
        book_test::writeFile(path, whole);
        loss.lose(path);
        ToastUtils::fToast().clear();
        Preferences::useFile(path);
        start();
        EXPECT_EQ(viewModel->bookList(), QStringList({"a.txt", "b.txt"}));
        // The first in the order of their names is current, at its saved position.
        ASSERT_TRUE(viewModel->currentReadBookInfo());
        EXPECT_EQ(viewModel->currentReadBookInfo()->toJsonText(), a->toJsonText());
        EXPECT_EQ(viewModel->rowModel()->data(viewModel->rowModel()->index(0), ChapterListModel::NameRole), "甲书");
        EXPECT_EQ(storedBook("b.txt")->toJsonText(), b->toJsonText());
        EXPECT_EQ(shownToasts(), QStringList{"已恢复 2 本书"});
        ASSERT_TRUE(store().flush());
        viewModel.reset();
        EXPECT_EQ(descriptions(), before);

        // Named for good: a later start lists them and tells nothing.
        ToastUtils::fToast().clear();
        Preferences::useFile(path);
        start();
        EXPECT_EQ(viewModel->bookList(), QStringList({"a.txt", "b.txt"}));
        EXPECT_TRUE(shownToasts().isEmpty());
        viewModel.reset();
        EXPECT_EQ(descriptions(), before);
    }

    // A first start: nothing to take back, nothing told, and the store writes as ever.
    QTemporaryDir empty;
    ASSERT_TRUE(empty.isValid());
    ToastUtils::fToast().clear();
    Preferences::useFile(empty.filePath("preferences.json"));
    start();
    EXPECT_TRUE(viewModel->bookList().isEmpty());
    EXPECT_FALSE(viewModel->currentReadBookInfo());
    EXPECT_TRUE(shownToasts().isEmpty());
    store().setInt("kAppFirstGuideKey", 1);
    EXPECT_TRUE(store().flush());
    viewModel.reset();
    ToastUtils::fToast().clear();
    ToastUtils::injectContext(nullptr);
}

// A main file that names some of the books (an older copy restored, or one brought from another
// machine) beside the description files of the others: each book whose copy is still in the
// documents folder, and that no listed book has, is listed again after the named ones with all the
// user gave it, and the toast says how many. Every other description file stays as it is, and the
// next start tells nothing.
TEST_F(ChapterViewModelTest, AMainFileNamingSomeBooksListsTheOthersAgainWhoseCopiesAreThere)
{
    const auto [a, b] = storeBooksWithAllTheUserGave();
    storeBook("c.txt", 2);
    storeBook("d.txt", 1);
    store().setStringList("kBookListKey", {"b.txt", "a.txt", "c.txt", "d.txt"});
    ASSERT_TRUE(store().flush());
    const QString path = store().filePath();
    const QByteArray whole = book_test::readFile(path);
    const QString folder = QFileInfo(store().valueFilePath("kBookInfoModelPrefixKey-a.txt")).absolutePath();
    const QString cFile = store().valueFilePath("kBookInfoModelPrefixKey-c.txt");
    const auto descriptions = [&] {
        QMap<QString, QByteArray> content;
        for (const QString &name : QDir(folder).entryList(QDir::Files))
            content.insert(name, book_test::readFile(folder + "/" + name));
        return content;
    };
    const QMap<QString, QByteArray> before = descriptions();
    const QString elsewhere = dir.filePath("elsewhere");
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    // c.txt's description recording `copy` instead.
    const auto cRecords = [&](const QString &copy) {
        const Book c = BookInfoModel::fromJsonText(before.value(QFileInfo(cFile).fileName()));
        ASSERT_TRUE(c);
        c->localPathList = QStringList{copy};
        book_test::writeFile(cFile, c->toJsonText());
    };
    BasePageState page;
    ToastUtils::injectContext(&page);

    struct Case {
        std::string name;
        // Changes the home whose main file names b.txt alone.
        std::function<void()> make;
        QStringList listed;
        QStringList told;
    };
    const QList<Case> cases = {
        {"every copy there", [] {}, {"b.txt", "a.txt", "c.txt", "d.txt"}, {"已恢复 3 本书"}},
        {"c's copy gone", [&] { ASSERT_TRUE(QFile::remove(dir.filePath("c.txt"))); },
         {"b.txt", "a.txt", "d.txt"}, {"已恢复 2 本书"}},
        // Its import was killed before the main file named it: named once the book is listed.
        {"c's copy under its import's temporary name",
         [&] { ASSERT_TRUE(QFile::rename(dir.filePath("c.txt"), BookImport::temporaryPath(dir.filePath("c.txt")))); },
         {"b.txt", "a.txt", "c.txt", "d.txt"}, {"已恢复 3 本书"}},
        {"c's copy outside the documents folder",
         [&] {
             book_test::writeFile(elsewhere + "/c.txt", "text");
             cRecords(elsewhere + "/c.txt");
         },
         {"b.txt", "a.txt", "d.txt"}, {"已恢复 2 本书"}},
        {"c's copy the listed b.txt's", [&] { cRecords(dir.filePath("b.txt")); }, {"b.txt", "a.txt", "d.txt"},
         {"已恢复 2 本书"}},
        {"no copy there",
         [&] {
             for (const QString name : {"a.txt", "c.txt", "d.txt"})
                 ASSERT_TRUE(QFile::remove(dir.filePath(name)));
         },
         {"b.txt"}, {}},
        {"no documents folder known", [&] { recorder.documents.reset(); }, {"b.txt"}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The whole home, then its main file naming b.txt alone.
        book_test::writeFile(path, whole);
        for (auto it = before.cbegin(); it != before.cend(); ++it)
            book_test::writeFile(folder + "/" + it.key(), it.value());
        for (const QString name : {"a.txt", "b.txt", "c.txt", "d.txt"}) {
            QFile::remove(BookImport::temporaryPath(dir.filePath(name)));
            book_test::writeFile(dir.filePath(name), "text");
        }
        recorder.documents = dir.path();
        book_test::nameOnly(path, {"b.txt"});
        ASSERT_NO_FATAL_FAILURE(c.make());
        const QMap<QString, QByteArray> made = descriptions();
        ToastUtils::fToast().clear();
        Preferences::useFile(path);
        start();
        EXPECT_EQ(viewModel->bookList(), c.listed);
        EXPECT_EQ(shownToasts(), c.told);
        // The book read before stays current; a book taken back has all the user gave it.
        ASSERT_TRUE(viewModel->currentReadBookInfo());
        EXPECT_EQ(viewModel->currentReadBookInfo()->toJsonText(), b->toJsonText());
        if (c.listed.contains("a.txt")) {
            const Book stored = storedBook("a.txt");
            ASSERT_TRUE(stored);
            EXPECT_EQ(stored->toJsonText(), a->toJsonText());
        }
        ASSERT_TRUE(store().flush());
        viewModel.reset();
        EXPECT_EQ(descriptions(), made);
        EXPECT_EQ(book_test::booksNotNamed(book_test::readFile(path), c.listed), QString());

        // Named for good, or still left out: the next start tells nothing.
        ToastUtils::fToast().clear();
        Preferences::useFile(path);
        start();
        EXPECT_EQ(viewModel->bookList(), c.listed);
        EXPECT_TRUE(shownToasts().isEmpty()) << shownToasts().join('\n').toStdString();
        viewModel.reset();
        EXPECT_EQ(descriptions(), made);
    }
    ToastUtils::fToast().clear();
    ToastUtils::injectContext(nullptr);
}

// A book removed from the panel whose description file cannot be deleted (a folder in its place,
// which not even root can unlink): the user is told which file stays and why, and the main file
// lists it as removed. A main file naming the other books (an older copy restored, without that
// list) never brings the book back, its copy being gone; the main file of the removal has the
// next start delete the description.
TEST_F(ChapterViewModelTest, ARemovedBookWhoseDescriptionCannotBeDeletedIsToldAndNeverComesBack)
{
    storeBook("a.txt", 2);
    storeBook("b.txt", 1);
    store().setStringList("kBookListKey", {"a.txt", "b.txt"});
    store().setString("kCurrentReadBookKey", "a.txt");
    ASSERT_TRUE(store().flush());
    const QString path = store().filePath();
    const QByteArray older = book_test::readFile(path);
    const QString bFile = store().valueFilePath("kBookInfoModelPrefixKey-b.txt");
    const QByteArray bDescription = book_test::readFile(bFile);
    recorder.documents = dir.path();
    BasePageState page;
    ToastUtils::injectContext(&page);
    ToastUtils::fToast().clear();
    start();

    // Read at start; its file becomes a folder with something in it.
    ASSERT_TRUE(QFile::remove(bFile));
    ASSERT_TRUE(QDir().mkpath(bFile + "/inside"));
    book_test::await([&]() -> QCoro::Task<bool> {
        co_await viewModel->onBookListDeleteClicked(viewModel->renderList().at(rowOf("b.txt")));
        co_return true;
    }());
    EXPECT_EQ(viewModel->bookList(), QStringList{"a.txt"});
    EXPECT_EQ(recorder.deleted, QStringList{dir.filePath("b.txt")});
    EXPECT_EQ(shownToasts(), QStringList{"书籍已删除, 以下文件保留在原处: " + bFile + "（Is a directory）"});
    const QByteArray removal = book_test::readFile(path);
    EXPECT_EQ(QJsonDocument::fromJson(removal).object()["removedFiles"].toArray(),
              QJsonArray{QFileInfo(bFile).fileName()});
    viewModel.reset();
    // Where it stays as a file.
    ASSERT_TRUE(QDir(bFile).removeRecursively());
    book_test::writeFile(bFile, bDescription);

    // An older main file naming a.txt alone.
    book_test::writeFile(path, older);
    book_test::nameOnly(path, {"a.txt"});
    ToastUtils::fToast().clear();
    Preferences::useFile(path);
    start();
    EXPECT_EQ(viewModel->bookList(), QStringList{"a.txt"});
    EXPECT_TRUE(shownToasts().isEmpty()) << shownToasts().join('\n').toStdString();
    ASSERT_TRUE(store().flush());
    viewModel.reset();
    EXPECT_EQ(book_test::readFile(bFile), bDescription);

    // The main file of the removal.
    book_test::writeFile(path, removal);
    Preferences::useFile(path);
    EXPECT_FALSE(QFileInfo::exists(bFile));
    start();
    EXPECT_EQ(viewModel->bookList(), QStringList{"a.txt"});
    EXPECT_TRUE(shownToasts().isEmpty()) << shownToasts().join('\n').toStdString();
    viewModel.reset();
    ToastUtils::injectContext(nullptr);
}

// The writes a store began, in order, as its writer met them before their commits.
struct HeldWrites {
    QMutex mutex;
    QList<QByteArray> writes;

    std::function<void(const QByteArray &)> hook()
    {
        return [this](const QByteArray &bytes) {
            const QMutexLocker lock(&mutex);
            writes.append(bytes);
        };
    }
    QList<QByteArray> all()
    {
        const QMutexLocker lock(&mutex);
        return writes;
    }
};

// A start that takes the books back from their files after the main file was found damaged, or
// naming none of them, and is stopped before its first write reaches the disk (held there and
// abandoned, as a kill would leave it), loses nothing: the main file is as it was, and the next
// start lists every book again with its position, for each kind of damage and loss. As in the
// app, the event loop turns between the store's opening and the book list's start, and the
// store's first write already names every book.
TEST_F(ChapterViewModelTest, ARecoveringStartStoppedBeforeItsFirstWriteLosesNoBook)
{
    const Book a = storeBook("a.txt", 3);
    a->chapterIndex = 2;
    a->paragraphIndex = 5;
    store().setString("kBookInfoModelPrefixKey-a.txt", QString::fromUtf8(a->toJsonText()));
    storeBook("b.txt", 1);
    store().setStringList("kBookListKey", {"b.txt", "a.txt"});
    store().setString("kCurrentReadBookKey", "b.txt");
    ASSERT_TRUE(store().flush());
    const QString path = store().filePath();
    const QByteArray whole = book_test::readFile(path);
    const QStringList books = {"a.txt", "b.txt"};
    BasePageState page;
    ToastUtils::injectContext(&page);

    struct Kind {
        std::string name;
        std::function<void()> make;
        bool damaged;
    };
    std::vector<Kind> kinds;
    for (const book_test::MainFileDamage &damage : book_test::mainFileDamages())
        kinds.push_back({damage.name,
                         [&, damage] { book_test::writeFile(path, damage.damage(whole)); },
                         true});
    for (const book_test::MainFileLoss &loss : book_test::mainFileLosses())
        kinds.push_back({loss.name,
                         [&, loss] {
                             book_test::writeFile(path, whole);
                             loss.lose(path);
                         },
                         false});

    for (const Kind &kind : kinds) {
        SCOPED_TRACE(kind.name);
        kind.make();
        const bool hadMainFile = QFileInfo::exists(path);
        const QByteArray mainFile = book_test::readFile(path);
        ToastUtils::fToast().clear();

        // The recovering start, each write held at the commit and abandoned.
        Preferences::useFile(path);
        ASSERT_EQ(bool(store().damagedAtStart()), kind.damaged);
        const QString aside = kind.damaged ? store().damagedAtStart()->movedAside : QString();
        const QString told = kind.damaged ? "设置无法读取, 已重置 (原文件已移至 " + aside + "); 已恢复 2 本书"
                                          : QStringLiteral("已恢复 2 本书");
        HeldWrites held;
        store().setBeforeCommitForTest(held.hook());
        store().setAbandonWritesForTest(true);
        // Opening the window takes the app a second or more: any write the store starts meanwhile
        // reaches its commit before the book list starts.
        QCoreApplication::processEvents();
        if (store().writesHandedOver() > 0) {
            ASSERT_TRUE(test_support::spinUntil([&] { return !held.all().isEmpty(); }));
        }
        start();
        EXPECT_EQ(viewModel->bookList(), books);
        EXPECT_FALSE(store().flush());
        // The first write was reached, with every book named, and never committed.
        const QList<QByteArray> writes = held.all();
        ASSERT_FALSE(writes.isEmpty());
        const QString lacking = book_test::booksNotNamed(writes.first(), books);
        EXPECT_TRUE(lacking.isEmpty()) << "the store's first write: " << lacking.toStdString();
        viewModel.reset();
        EXPECT_EQ(QFileInfo::exists(path), hadMainFile);
        EXPECT_EQ(book_test::readFile(path), mainFile);

        // The next start: the same state, a damaged file kept aside under the same name, and
        // every book again.
        ToastUtils::fToast().clear();
        Preferences::useFile(path);
        ASSERT_EQ(bool(store().damagedAtStart()), kind.damaged);
        if (kind.damaged) {
            EXPECT_EQ(store().damagedAtStart()->movedAside, aside);
        }
        start();
        EXPECT_EQ(viewModel->bookList(), books);
        ASSERT_TRUE(viewModel->currentReadBookInfo());
        EXPECT_EQ(storedBook("a.txt")->chapterIndex, 2);
        EXPECT_EQ(storedBook("a.txt")->paragraphIndex, 5);
        EXPECT_EQ(shownToasts(), QStringList{told});
        ASSERT_TRUE(store().flush());
        viewModel.reset();

        // Whole again: a later start finds nothing to take back, and a damaged file is kept aside
        // once.
        ToastUtils::fToast().clear();
        Preferences::useFile(path);
        EXPECT_FALSE(store().damagedAtStart());
        start();
        EXPECT_EQ(viewModel->bookList(), books);
        EXPECT_TRUE(shownToasts().isEmpty()) << shownToasts().join('\n').toStdString();
        viewModel.reset();
        if (kind.damaged) {
            EXPECT_EQ(book_test::readFile(aside), mainFile);
            EXPECT_EQ(QDir(dir.path()).entryList({"preferences.json.corrupt-*"}, QDir::Files).size(), 1);
            QFile::remove(aside);
        }
    }
    ToastUtils::fToast().clear();
    ToastUtils::injectContext(nullptr);
}

// A listed book whose description cannot be read shows the name it is listed under, and the user
// can delete it: its name and stored text go, and no file that nothing known names.
TEST_F(ChapterViewModelTest, ABookWhoseDescriptionCannotBeReadIsListedByItsNameAndCanBeDeleted)
{
    const Book a = storeBook("a.txt", 2);
    storeBook("b.txt", 1);
    store().setStringList("kBookListKey", {"a.txt", "b.txt", "lost.txt"});
    store().setString("kCurrentReadBookKey", "b.txt");
    ASSERT_TRUE(store().flush());
    const QString aFile = store().valueFilePath("kBookInfoModelPrefixKey-a.txt");
    {
        QFile file(aFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("{\"name\": \"a.t");
    }
    Preferences::useFile(store().filePath());
    BasePageState page;
    ToastUtils::fToast().clear();
    ToastUtils::injectContext(&page);

    start();
    const ChapterListModel &rows = *viewModel->rowModel();
    ASSERT_EQ(rows.rowCount(), 4);
    EXPECT_FALSE(viewModel->renderList()[0]->bookInfo);
    EXPECT_EQ(rows.data(rows.index(0), ChapterListModel::NameRole), "a");
    EXPECT_EQ(rows.data(rows.index(3), ChapterListModel::NameRole), "lost");
    EXPECT_EQ(shownToasts(), QStringList{"书籍《a》的信息无法读取, 已保留原文件: " + aFile});

    // "继续阅读" on it cannot open it and says why, naming the file; the book read stays.
    ToastUtils::fToast().clear();
    const QStringList events = recorder.events;
    testing::internal::CaptureStdout();
    viewModel->continueRow(0);
    time.runDue();
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(shownToasts(), QStringList{"书籍《a》的信息无法读取, 已保留原文件: " + aFile});
    EXPECT_NE(log.find("[ChapterViewModel] cannot open a.txt: its book info cannot be read"), std::string::npos) << log;
    EXPECT_EQ(viewModel->currentReadBookInfo()->name, "b.txt");
    EXPECT_EQ(store().getString("kCurrentReadBookKey"), "b.txt");
    EXPECT_EQ(recorder.events, events);
    ToastUtils::fToast().clear();

    for (const QString name : {"a", "lost"}) {
        SCOPED_TRACE(name.toStdString());
        const int row = [&] {
            for (int i = 0; i < rows.rowCount(); ++i)
                if (rows.data(rows.index(i), ChapterListModel::NameRole) == name)
                    return i;
            return -1;
        }();
        ASSERT_GE(row, 0);
        viewModel->deleteRowAnswered(row, true, name);
        time.runDue();
    }
    EXPECT_EQ(viewModel->bookList(), QStringList{"b.txt"});
    EXPECT_EQ(store().getStringList("kBookListKey"), QStringList{"b.txt"});
    EXPECT_EQ(viewModel->currentReadBookInfo()->name, "b.txt");
    EXPECT_FALSE(store().contains("kBookInfoModelPrefixKey-a.txt"));
    ASSERT_TRUE(store().flush());
    EXPECT_FALSE(QFileInfo::exists(aFile));
    // The book's own file is not known from a description that cannot be read.
    EXPECT_TRUE(QFileInfo::exists(a->localPathList->first()));
    EXPECT_TRUE(recorder.deleted.isEmpty());
    EXPECT_EQ(rows.rowCount(), 2);
    ToastUtils::fToast().clear();
    ToastUtils::injectContext(nullptr);
}

// A rebuild of the rows keeps the chapter rows of a book whose chapter list is the same, linked
// anew: a book of hundreds of thousands of chapters is not made again on every fold of another.
TEST_F(ChapterViewModelTest, AnUnchangedBooksChapterRowsAreKeptAcrossRebuilds)
{
    storeBook("a.txt", 3);
    storeBook("b.txt", 2);
    store().setStringList("kBookListKey", {"a.txt", "b.txt"});
    start();
    const auto chapterRowsOf = [&](const QString &name) {
        QList<ChapterViewModel::Row> rows;
        for (const auto &row : viewModel->renderList())
            if (row->chapterInfo && row->bookInfo->name == name)
                rows.append(row);
        return rows;
    };
    const QList<ChapterViewModel::Row> before = chapterRowsOf("a.txt");
    ASSERT_EQ(before.size(), 3);

    for (const char *step : {"unfold b.txt", "fold b.txt"}) {
        SCOPED_TRACE(step);
        viewModel->clickRow(rowOf("b.txt"));
        EXPECT_EQ(chapterRowsOf("a.txt"), before);
        const auto &rows = viewModel->renderList();
        for (int i = 0; i < rows.size(); ++i)
            EXPECT_EQ(rows[i]->next, i + 1 < rows.size() ? rows[i + 1] : nullptr) << i;
    }
    EXPECT_EQ(chapterRowsOf("b.txt").size(), 0);
    EXPECT_TRUE(viewModel->renderList()[rowOf("b.txt")]->isFoldBookItem());

    // Divided anew: its new chapters get rows of their own.
    const Book divided = storeBook("a.txt", 5);
    viewModel->convertBookFinished(divided);
    const QList<ChapterViewModel::Row> after = chapterRowsOf("a.txt");
    ASSERT_EQ(after.size(), 5);
    EXPECT_EQ(after[0]->chapterInfo, divided->chapterList->at(0));
    EXPECT_FALSE(after.contains(before[0]));
}

TEST_F(ChapterViewModelTest, StartUpDeletesNothingForAnUnlistedCurrentBook)
{
    const Book stray = storeBook("stray.txt");
    store().setString("kCurrentReadBookKey", "stray.txt");

    start();

    EXPECT_FALSE(viewModel->currentReadBookInfo());
    EXPECT_FALSE(store().contains("kCurrentReadBookKey"));
    EXPECT_TRUE(QFile::exists(stray->localPathList->first()));
    EXPECT_TRUE(recorder.deleted.isEmpty());
    EXPECT_EQ(recorder.events, QStringList({"update:none"}));
}

TEST_F(ChapterViewModelTest, DeletingTouchesOnlyTheRecordedFilesAndPicksTheNextBook)
{
    struct Case {
        const char *what;
        QStringList listed;
        QString current;
        QString deleted;
        QStringList events; // after start-up
        QString currentAfter;
    };
    const QList<Case> cases = {
        {"only book", {"a.txt"}, "a.txt", "a.txt", {"update:none"}, ""},
        {"current among others", {"a.txt", "b.txt", "c.txt"}, "b.txt", "b.txt", {"update:a.txt"}, "a.txt"},
        {"another book", {"a.txt", "b.txt"}, "a.txt", "b.txt", {}, "a.txt"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Preferences::useFile(dir.filePath(QString::fromUtf8(c.what) + ".json"));
        recorder.events.clear();
        recorder.deleted.clear();
        for (const QString &name : c.listed)
            storeBook(name);
        const QString unrelated = dir.filePath("user-notes.txt");
        QFile(unrelated).open(QIODevice::WriteOnly);
        store().setStringList("kBookListKey", c.listed);
        store().setString("kCurrentReadBookKey", c.current);
        start();
        recorder.events.clear();

        viewModel->deleteRow(rowOf(c.deleted));
        time.runDue();

        EXPECT_EQ(recorder.deleted, QStringList({dir.filePath(c.deleted)}));
        EXPECT_FALSE(QFile::exists(dir.filePath(c.deleted)));
        EXPECT_TRUE(QFile::exists(unrelated));
        QStringList left = c.listed;
        left.removeAll(c.deleted);
        EXPECT_EQ(store().getStringList("kBookListKey"), left);
        EXPECT_FALSE(store().contains("kBookInfoModelPrefixKey-" + c.deleted));
        EXPECT_EQ(recorder.events, c.events);
        EXPECT_EQ(store().getString("kCurrentReadBookKey").value_or(""), c.currentAfter);
        if (!c.currentAfter.isEmpty()) {
            EXPECT_EQ(viewModel->currentReadBookInfo()->name, c.currentAfter);
            EXPECT_TRUE(viewModel->unfoldBookList().contains(c.currentAfter));
        } else {
            EXPECT_TRUE(viewModel->renderList().isEmpty());
        }
        viewModel.reset();
    }
}

// A book deleted for an import that replaces it: when it was the book being read, speech is told
// once that its text is gone, as no book takes its place until the import ends; deleting another
// book, or a current one that is not removed, tells speech nothing.
TEST_F(ChapterViewModelTest, DeletingTheBookBeingReadTellsSpeechOnceAndAnotherBookNot)
{
    struct Case {
        const char *what;
        QStringList listed;
        QString current;
        QString deleted;
        int told;
    };
    const QList<Case> cases = {
        {"the only book, being read", {"a.txt"}, "a.txt", "a.txt", 1},
        {"the book being read, among others", {"a.txt", "b.txt"}, "b.txt", "b.txt", 1},
        {"another book", {"a.txt", "b.txt"}, "a.txt", "b.txt", 0},
        {"a book that is not listed", {"a.txt"}, "a.txt", "c.txt", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Preferences::useFile(dir.filePath(QString::fromUtf8(c.what) + ".json"));
        for (const QString &name : c.listed)
            storeBook(name);
        store().setStringList("kBookListKey", c.listed);
        store().setString("kCurrentReadBookKey", c.current);
        SpeechStandIn speech;
        start({&speech});

        bool done = false;
        [](ChapterViewModel &chapters, QString name, bool &finished) -> QCoro::Task<void> {
            co_await chapters.deleteBook(name);
            finished = true;
        }(*viewModel, c.deleted, done);
        time.runDue();
        ASSERT_TRUE(test_support::spinUntil([&] { return done; }));

        EXPECT_FALSE(viewModel->bookList().contains(c.deleted));
        EXPECT_EQ(speech.removed, c.told);
        viewModel.reset();
        delegator.reset();
    }
}

TEST_F(ChapterViewModelTest, ABookWithoutRecordedFilesIsNeverRemoved)
{
    auto book = std::make_shared<BookInfoModel>(BookInfoModel::Init{.name = QStringLiteral("bare.txt")});
    store().setString("kBookInfoModelPrefixKey-bare.txt", QString::fromUtf8(book->toJsonText()));
    store().setStringList("kBookListKey", {"bare.txt"});
    start();

    QCoro::Task<void> removal = viewModel->deleteBook("bare.txt");
    time.runDue();

    EXPECT_EQ(viewModel->bookList(), QStringList({"bare.txt"}));
    EXPECT_TRUE(store().contains("kBookInfoModelPrefixKey-bare.txt"));
    EXPECT_TRUE(recorder.deleted.isEmpty());
}

TEST_F(ChapterViewModelTest, TheThrottleSavesAtMostEvery32MsAndKeepsTheLastPosition)
{
    storeBook("a.txt");
    store().setStringList("kBookListKey", {"a.txt"});
    start();
    const Book book = viewModel->currentReadBookInfo();

    struct Step {
        qint64 advanceMs;
        qint64 paragraph;
        std::optional<qint64> stored; // right after the call
    };
    // Saved at 0, skipped at +32, saved at +33 (counted from the last save).
    const QList<Step> steps = {{0, 1, 1}, {32, 2, 1}, {1, 3, 3}, {10, 4, 3}};
    for (const Step &s : steps) {
        time.setNow(time.nowMs() + s.advanceMs);
        book->paragraphIndex = s.paragraph;
        viewModel->syncCurrentBookInfoThrottle();
        EXPECT_EQ(storedBook("a.txt")->paragraphIndex, s.stored) << "paragraph " << s.paragraph;
    }
    // The burst's last position arrives when the interval ends.
    time.advance(23);
    EXPECT_EQ(storedBook("a.txt")->paragraphIndex, 4);

    // And on quit, inside an interval.
    time.setNow(time.nowMs() + 33);
    book->paragraphIndex = 5;
    viewModel->syncCurrentBookInfoThrottle();
    book->paragraphIndex = 6;
    viewModel->syncCurrentBookInfoThrottle();
    EXPECT_EQ(storedBook("a.txt")->paragraphIndex, 5);
    emit QCoreApplication::instance()->aboutToQuit({});
    EXPECT_EQ(storedBook("a.txt")->paragraphIndex, 6);
}

// A step of the wall clock (NTP after a dual boot's local-time clock, the user) between two
// saves: a step back must not hold the saves off until the clock catches up (a kill then loses
// everything read since), a step forward must not let a burst through the throttle.
TEST_F(ChapterViewModelTest, AWallClockStepNeitherHoldsTheSavesBackNorLetsABurstThrough)
{
    const struct {
        const char *name;
        qint64 stepMs;
    } steps[] = {{"a day back", -86400000}, {"a year forward", qint64(365) * 86400000}};
    for (const auto &step : steps) {
        SCOPED_TRACE(step.name);
        Preferences::useFile(dir.filePath(QString::fromUtf8(step.name) + ".json"));
        storeBook("a.txt");
        store().setStringList("kBookListKey", {"a.txt"});
        start();
        const Book book = viewModel->currentReadBookInfo();
        ASSERT_TRUE(book);
        book->paragraphIndex = 1;
        viewModel->syncCurrentBookInfoThrottle();
        ASSERT_EQ(storedBook("a.txt")->paragraphIndex, 1);

        time.stepWallClock(step.stepMs);
        book->paragraphIndex = 2;
        viewModel->syncCurrentBookInfoThrottle();
        EXPECT_EQ(storedBook("a.txt")->paragraphIndex, 1) << "saved inside the interval";
        time.advance(33);
        EXPECT_EQ(storedBook("a.txt")->paragraphIndex, 2) << "the interval's last position was held back";
        time.advance(33);
        book->paragraphIndex = 3;
        viewModel->syncCurrentBookInfoThrottle();
        EXPECT_EQ(storedBook("a.txt")->paragraphIndex, 3) << "a save after the interval was held back";
        viewModel.reset();
        delegator.reset();
    }
}

TEST_F(ChapterViewModelTest, EverySaveStoresTheWholeRecordAsItIsNow)
{
    storeBook("a.txt", 40);
    storeBook("b.txt", 3);
    store().setStringList("kBookListKey", {"a.txt", "b.txt"});
    start();
    const Book book = viewModel->currentReadBookInfo();
    ASSERT_EQ(book->name, "a.txt");

    const auto storedText = [&] { return storedBook("a.txt")->toJsonText(); };
    const auto expectStoredAsNow = [&](const char *after) {
        EXPECT_EQ(storedText(), book->toJson().toJsonText()) << after;
    };
    const auto throttledSave = [&] {
        time.setNow(time.nowMs() + 33);
        viewModel->syncCurrentBookInfoThrottle();
    };

    book->paragraphIndex = 1;
    throttledSave();
    expectStoredAsNow("the first position save");

    // The text tree writes the paragraph counts into the shared chapters, then the reader moves.
    for (const auto &chapter : *book->chapterList)
        chapter->paragraphLength = chapter->index.value_or(0) * 2;
    viewModel->syncBookInfo(book);
    expectStoredAsNow("the paragraph counts");
    book->chapterIndex = 7;
    book->paragraphIndex = 3;
    throttledSave();
    expectStoredAsNow("a position in another chapter");

    // The chapter list replaced as a whole.
    BookInfoModel::ChapterList replaced;
    for (int i = 0; i < 12; ++i) {
        auto chapter = std::make_shared<ChapterInfoModel>();
        chapter->index = i;
        chapter->name = QStringLiteral("卷%1").arg(i);
        replaced.append(chapter);
    }
    // (Whoever changes more than the position stores the book, as re-division and filters do.)
    book->chapterList = replaced;
    viewModel->syncBookInfo(book);
    book->chapterIndex = 2;
    throttledSave();
    expectStoredAsNow("a replaced chapter list");

    viewModel->renameRow(rowOf("a.txt"), "新名字");
    EXPECT_EQ(storedBook("a.txt")->customName, "新名字");
    expectStoredAsNow("a rename");

    // A burst inside the interval: the last position lands when the interval ends.
    throttledSave();
    for (qint64 p = 10; p < 20; ++p) {
        time.setNow(time.nowMs() + 2);
        book->paragraphIndex = p;
        viewModel->syncCurrentBookInfoThrottle();
    }
    EXPECT_NE(storedBook("a.txt")->paragraphIndex, 19);
    time.advance(33);
    EXPECT_EQ(storedBook("a.txt")->paragraphIndex, 19);
    expectStoredAsNow("the trailing save");

    // What reaches the files is that same text.
    ASSERT_TRUE(store().flush());
    const auto fromFile = BookInfoModel::fromJsonText(
        Preferences(store().filePath()).getString("kBookInfoModelPrefixKey-a.txt")->toUtf8());
    BookPositions::apply(*fromFile);
    EXPECT_EQ(fromFile->toJsonText(), storedText());
}

TEST_F(ChapterViewModelTest, APositionSaveWritesOnlyTheBooksSmallRecord)
{
    storeBook("a.txt", 3000);
    Book other = storeBook("b.txt", 2);
    other->paragraphIndex = 9;
    store().setString("kBookInfoModelPrefixKey-b.txt", QString::fromUtf8(other->toJsonText()));
    store().setStringList("kBookListKey", {"a.txt", "b.txt"});
    start();
    const Book book = viewModel->currentReadBookInfo();
    ASSERT_EQ(book->name, "a.txt");
    ASSERT_TRUE(store().flush());
    const int writes = store().writeCount();
    const QString description = *store().getString("kBookInfoModelPrefixKey-a.txt");
    const QString recordPath = BookPositions::filePath("a.txt");
    std::optional<ino_t> inode;

    for (int i = 1; i <= 5; ++i) {
        time.setNow(time.nowMs() + 33);
        book->chapterIndex = 2000 + i;
        book->paragraphIndex = 100 + i;
        book->sentenceIndex = i;
        book->progress = i / 10.0;
        book->speechChapterIndex = 2000;
        book->speechParagraphIndex = 50 + i;
        book->speechSentenceIndex = 2;
        book->speechProgress = 0.25;
        viewModel->syncCurrentBookInfoThrottle();
        // On disk at once, without the store: a kill right after the save loses nothing.
        const Book fromDisk = storedBook("a.txt");
        EXPECT_EQ(fromDisk->paragraphIndex, 100 + i);
        EXPECT_EQ(fromDisk->speechParagraphIndex, 50 + i);
        EXPECT_EQ(fromDisk->progress, i / 10.0);
        // The same file each time: a burst of saves dirties one page, not a new file per save.
        struct stat info {};
        ASSERT_EQ(::stat(QFile::encodeName(recordPath).constData(), &info), 0);
        EXPECT_EQ(inode.value_or(info.st_ino), info.st_ino);
        inode = info.st_ino;
    }
    ASSERT_TRUE(store().flush());
    EXPECT_EQ(store().writeCount(), writes) << "a position save rewrote the preference file";
    EXPECT_EQ(*store().getString("kBookInfoModelPrefixKey-a.txt"), description);
    EXPECT_GT(QFileInfo(recordPath).size(), 0);
    EXPECT_LE(QFileInfo(recordPath).size(), 4096);
    EXPECT_EQ(storedBook("a.txt")->toJsonText(), book->toJsonText());

    // A later start (as after a kill) reads the positions back; the other book keeps its own.
    viewModel.reset();
    start();
    EXPECT_EQ(viewModel->currentReadBookInfo()->chapterIndex, 2005);
    EXPECT_EQ(viewModel->currentReadBookInfo()->speechSentenceIndex, 2);
    EXPECT_EQ(storedBook("b.txt")->paragraphIndex, 9);

    // Quitting rewrites no description: the record holds the positions.
    ASSERT_TRUE(store().flush());
    const int valueWrites = store().valueFileWriteCount();
    emit QCoreApplication::instance()->aboutToQuit({});
    EXPECT_EQ(store().valueFileWriteCount(), valueWrites);
    EXPECT_EQ(storedBook("a.txt")->paragraphIndex, 105);

    // A record that cannot be read leaves the description's positions standing.
    QFile broken(BookPositions::filePath("b.txt"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("{not json");
    broken.close();
    viewModel.reset();
    start();
    EXPECT_EQ(storedBook("b.txt")->paragraphIndex, 9);

    // Deleting the book removes its record.
    viewModel->deleteRowAnswered(rowOf("a.txt"), true, "a");
    time.runDue();
    EXPECT_FALSE(QFileInfo::exists(recordPath));
}

// Whatever its length, a record reads back as written, also after a longer or shorter one.
TEST_F(ChapterViewModelTest, APositionRecordReadsBackAtAnyLength)
{
    for (const QString &name : {QStringLiteral("a.txt"), QString(300, QChar(0x4E66)) + ".txt"}) {
        BookInfoModel book(BookInfoModel::Init{.name = name});
        for (const std::optional<qint64> paragraph : {std::optional<qint64>(123456789012), std::optional<qint64>(),
                                                      std::optional<qint64>(7)}) {
            book.paragraphIndex = paragraph;
            book.progress = paragraph ? std::optional<double>(0.1234567890123) : std::nullopt;
            ASSERT_GT(BookPositions::save(book), 0) << name.size();
            BookInfoModel read(BookInfoModel::Init{.name = name, .paragraphIndex = -1});
            BookPositions::apply(read);
            EXPECT_EQ(read.paragraphIndex, paragraph) << name.size();
            EXPECT_EQ(read.progress, book.progress) << name.size();
        }
        BookPositions::remove(name);
    }
}

TEST_F(ChapterViewModelTest, SwitchingBooksAndChaptersBroadcastsInOrder)
{
    storeBook("a.txt", 2);
    storeBook("b.txt", 3);
    store().setStringList("kBookListKey", {"a.txt", "b.txt"});
    start();
    recorder.events.clear();

    // Unfold b.txt, then double-click its third chapter.
    viewModel->clickRow(rowOf("b.txt"));
    const int chapterRow = rowOf("b.txt") + 3;
    ASSERT_EQ(viewModel->renderList()[chapterRow]->chapterInfo->index, 2);
    viewModel->doubleClickRow(chapterRow);

    EXPECT_EQ(recorder.events, QStringList({"chapter:b.txt"}));
    EXPECT_EQ(viewModel->currentReadBookInfo()->name, "b.txt");
    EXPECT_EQ(store().getString("kCurrentReadBookKey"), "b.txt");
    EXPECT_EQ(storedBook("b.txt")->chapterIndex, 2);

    // Continue reading a.txt; its menu offers "继续阅读", the current book's does not.
    EXPECT_EQ(viewModel->menuItems(rowOf("a.txt")).size(), 5);
    EXPECT_EQ(viewModel->menuItems(rowOf("b.txt")).size(), 4);
    viewModel->continueRow(rowOf("a.txt"));
    EXPECT_EQ(recorder.events, QStringList({"chapter:b.txt", "update:a.txt"}));
    EXPECT_EQ(store().getString("kCurrentReadBookKey"), "a.txt");

    // A finished import of a new book: listed, stored, current, announced.
    const Book c = storeBook("c.txt", 1);
    store().remove("kBookInfoModelPrefixKey-c.txt");
    viewModel->convertBookFinished(c);
    EXPECT_EQ(store().getStringList("kBookListKey"), QStringList({"a.txt", "b.txt", "c.txt"}));
    EXPECT_TRUE(storedBook("c.txt"));
    EXPECT_EQ(recorder.events.last(), "update:c.txt");
    EXPECT_EQ(recorder.books.last(), c);
    EXPECT_EQ(viewModel->currentReadBookInfo(), c);
}

TEST_F(ChapterViewModelTest, ABookDividedAnewReplacesItsOldDescriptionAtOnce)
{
    storeBook("a.txt", 2);
    storeBook("b.txt", 1);
    store().setStringList("kBookListKey", {"a.txt", "b.txt"});
    store().setString("kCurrentReadBookKey", "b.txt");
    start();
    recorder.events.clear();

    // The re-division's result for a.txt, five chapters, announced like an import.
    const QString oldText = *store().getString("kBookInfoModelPrefixKey-a.txt");
    const Book divided = storeBook("a.txt", 5);
    store().setString("kBookInfoModelPrefixKey-a.txt", oldText);
    viewModel->convertBookFinished(divided);

    EXPECT_EQ(store().getStringList("kBookListKey"), QStringList({"a.txt", "b.txt"}));
    EXPECT_EQ(viewModel->currentReadBookInfo(), divided);
    EXPECT_EQ(recorder.events, QStringList({"update:a.txt"}));
    // Stored now, not only once a reader has parsed it.
    EXPECT_EQ(storedBook("a.txt")->chapterList->size(), 5);

    // Leaving the book and coming back finds the new division, not the cached old one.
    viewModel->continueRow(rowOf("b.txt"));
    EXPECT_EQ(viewModel->renderList()[rowOf("a.txt")]->bookInfo, divided);
    viewModel->continueRow(rowOf("a.txt"));
    EXPECT_EQ(viewModel->currentReadBookInfo(), divided);
}

// A book divided anew while a reader is there: its chapter rows are not made while the reader
// builds its tree, but once the reader opened it or gave up on it (the loading notice gone);
// without a reader they come at once.
TEST_F(ChapterViewModelTest, TheChapterRowsOfABookDividedAnewComeOnceTheReaderOpenedIt)
{
    enum class Then { opened, gaveUp, noReader };
    for (const Then then : {Then::opened, Then::gaveUp, Then::noReader}) {
        SCOPED_TRACE(int(then));
        storeBook("a.txt", 2);
        store().setStringList("kBookListKey", {"a.txt"});
        store().setString("kCurrentReadBookKey", "a.txt");
        OneSentenceBook reader;
        if (then == Then::noReader)
            start();
        else
            start({&reader});
        const auto chapterRows = [this] {
            int count = 0;
            for (const auto &row : viewModel->renderList())
                count += row->chapterInfo && row->bookInfo == viewModel->currentReadBookInfo();
            return count;
        };
        ASSERT_EQ(chapterRows(), 2);

        const Book divided = storeBook("a.txt", 5);
        viewModel->convertBookFinished(divided);
        ASSERT_EQ(viewModel->currentReadBookInfo(), divided);
        if (then != Then::noReader) {
            EXPECT_EQ(chapterRows(), 0) << "made while the reader builds the tree";
            if (then == Then::opened)
                viewModel->onBookDataUpdated(reader.book);
            else
                viewModel->onLoadingStatusChanged(false);
        }
        EXPECT_TRUE(test_support::spinUntil([&] { return chapterRows() == 5; })) << chapterRows();
        EXPECT_EQ(viewModel->rowModel()->rowCount(), 6);
        viewModel->dispose();
        viewModel.reset();
    }
}

// What the panel's list is told: "changed a-b", "inserted a-b", "removed a-b", "reset".
class ModelSignals {
public:
    explicit ModelSignals(QAbstractItemModel *model)
    {
        QObject::connect(model, &QAbstractItemModel::dataChanged, &_context,
                         [this](const QModelIndex &from, const QModelIndex &to) { add("changed", from.row(), to.row()); });
        QObject::connect(model, &QAbstractItemModel::rowsInserted, &_context,
                         [this](const QModelIndex &, int from, int to) { add("inserted", from, to); });
        QObject::connect(model, &QAbstractItemModel::rowsRemoved, &_context,
                         [this](const QModelIndex &, int from, int to) { add("removed", from, to); });
        QObject::connect(model, &QAbstractItemModel::modelReset, &_context, [this] { seen.append("reset"); });
    }
    QStringList seen;

private:
    void add(const char *what, int from, int to)
    {
        seen.append(QStringLiteral("%1 %2-%3").arg(QLatin1String(what)).arg(from).arg(to));
    }
    QObject _context;
};

QVariant shown(const ChapterListModel &model, int row, ChapterListModel::Role role)
{
    return model.data(model.index(row), role);
}

// A new reading position comes with every scroll step: only the rows it changes are redrawn, at
// any number of chapters; a fold or an addition moves only the rows concerned.
TEST_F(ChapterViewModelTest, ThePanelIsToldOnlyTheRowsThatChanged)
{
    storeBook("a.txt", 7000);
    storeBook("b.txt", 3);
    store().setStringList("kBookListKey", {"a.txt", "b.txt"});
    start();
    ChapterListModel &model = *viewModel->rowModel();
    ASSERT_EQ(model.rowCount(), 7002);
    const Book a = viewModel->currentReadBookInfo();
    EXPECT_TRUE(shown(model, 1, ChapterListModel::IsCurrentChapterRole).toBool());
    ModelSignals told(&model);

    // The same chapter, further on: the book row's progress only.
    a->progress = 0.125;
    viewModel->onReadProgressChanged(a.get());
    EXPECT_EQ(told.seen, QStringList({"changed 0-0"}));
    EXPECT_EQ(shown(model, 0, ChapterListModel::ProgressRole).toString(), "12.5%");

    // Nothing new to show: nothing told.
    told.seen.clear();
    viewModel->onReadProgressChanged(a.get());
    EXPECT_TRUE(told.seen.isEmpty()) << told.seen.join(", ").toStdString();

    // The next chapters: the mark moves from one chapter row to the next.
    for (const auto &[chapter, expected] : std::vector<std::pair<int, QStringList>>{
             {1, {"changed 1-1", "changed 2-2"}},
             {6999, {"changed 2-2", "changed 7000-7000"}},
             {0, {"changed 7000-7000", "changed 1-1"}}}) {
        told.seen.clear();
        a->chapterIndex = chapter;
        viewModel->onReadProgressChanged(a.get());
        EXPECT_EQ(told.seen, expected) << chapter;
        EXPECT_TRUE(shown(model, chapter + 1, ChapterListModel::IsCurrentChapterRole).toBool()) << chapter;
    }

    // Unfolding b.txt inserts its three chapters after its row and redraws its fold icon.
    told.seen.clear();
    viewModel->clickRow(7001);
    EXPECT_EQ(told.seen, QStringList({"inserted 7002-7004", "changed 7001-7001"}));
    EXPECT_FALSE(shown(model, 7001, ChapterListModel::FoldedRole).toBool());
    // Folding a.txt removes its chapters only.
    told.seen.clear();
    viewModel->clickRow(0);
    EXPECT_EQ(told.seen, QStringList({"removed 1-7000", "changed 0-0"}));
    ASSERT_EQ(model.rowCount(), 5);
    EXPECT_EQ(shown(model, 4, ChapterListModel::NameRole).toString(), "c2");

    // Renaming redraws that book's row.
    told.seen.clear();
    viewModel->renameRow(1, "Other");
    EXPECT_EQ(told.seen, QStringList({"changed 1-1"}));
    EXPECT_EQ(shown(model, 1, ChapterListModel::NameRole).toString(), "Other");
}

TEST_F(ChapterViewModelTest, RenamingStoresTheNameAndTellsOnlyForTheCurrentBook)
{
    storeBook("a.txt");
    storeBook("b.txt");
    store().setStringList("kBookListKey", {"a.txt", "b.txt"});
    start();
    recorder.events.clear();

    viewModel->renameRow(rowOf("b.txt"), " Other ");
    EXPECT_EQ(storedBook("b.txt")->customName, " Other ");
    EXPECT_TRUE(recorder.events.isEmpty());

    // Refused with its toast (dropped and logged here, as no page context exists).
    testing::internal::CaptureStdout();
    viewModel->renameRow(rowOf("a.txt"), "");
    EXPECT_NE(testing::internal::GetCapturedStdout().find("书籍名称不可为空"), std::string::npos);
    EXPECT_FALSE(storedBook("a.txt")->customName);
    viewModel->renameRow(rowOf("a.txt"), "Mine.v2");
    EXPECT_EQ(storedBook("a.txt")->customName, "Mine.v2");
    EXPECT_EQ(recorder.events, QStringList({"rename:a.txt"}));
    EXPECT_EQ(ChapterViewModel::displayName(viewModel->currentReadBookInfo().get()), "Mine");
    // The book keeps its key and files.
    EXPECT_EQ(viewModel->bookList(), QStringList({"a.txt", "b.txt"}));
}

} // namespace
