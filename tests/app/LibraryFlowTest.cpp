#include "BookTestSupport.h"
#include "EpubBuilder.h"

#include "business/home/main/base/model/BookInfoModel.h"
#include "business/home/main/base/model/TextDecoder.h"
#include "business/home/main/modules/chapter/BookPositions.h"
#include "business/home/main/modules/chapter/ChapterViewModel.h"
#include "business/home/main/modules/chapter/ChapterViewModelEvent.h"
#include "business/home/main/modules/fileManage/FileManageEvent.h"
#include "business/home/main/modules/fileManage/FileManageViewModel.h"
#include "business/home/main/modules/resetChapter/ResetChapterViewModel.h"
#include "business/home/main/modules/textFilter/ITextFilterEvent.h"
#include "business/home/main/modules/textFilter/TextFilterViewModel.h"
#include "framework/bind/BusinessDelegator.h"
#include "framework/core/Preferences.h"
#include "framework/core/VirtualTimeSource.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

using Book = std::shared_ptr<BookInfoModel>;
using Files = QMap<QString, QByteArray>;

// Stands where the title bar and the reader listen: counts what the library announces.
class PageListener : public BaseChangeNotifier,
                     public FileManageEvent,
                     public ChapterViewModelEvent,
                     public ITextFilterEvent {
public:
    void convertBookBegin() override
    {
        ++begun;
        if (onBegin)
            onBegin();
    }
    void convertBookFinished(Book book) override { finished.append(book); }
    void onBookInfoUpdate(Book book) override { updates.append(book); }
    void onChapterChanged(Book book) override { chapters.append(book); }
    void onUserCustomBookName(Book book) override { renamed.append(book); }
    void textFilterUpdate() override { ++filterUpdates; }

    int begun = 0;
    QList<Book> finished;
    QList<Book> updates;
    QList<Book> chapters;
    QList<Book> renamed;
    int filterUpdates = 0;
    // What happens in the documents folder while an import runs.
    std::function<void()> onBegin;
};

// Every file under `dir` (relative path to bytes), hidden ones included.
Files snapshot(const QString &dir)
{
    Files files;
    QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        files.insert(QDir(dir).relativeFilePath(path), file.open(QIODevice::ReadOnly) ? file.readAll() : "<unreadable>");
    }
    return files;
}

// The library as the main page runs it: the real view models on one registry, over real files
// imported from a "user" folder into a documents folder the user also keeps files of their own in.
class LibraryFlowTest : public testing::Test {
protected:
    void SetUp() override
    {
        books = test_support::envPath("QUORVEL_FIXTURES_DIR");
        if (books.isEmpty() || !QFileInfo::exists(books + "/books/hongloumeng_gbk.txt"))
            GTEST_SKIP() << test_support::kFixturesAbsent << "books/hongloumeng_gbk.txt";
        books += "/books";
        ASSERT_TRUE(temp.isValid());
        QDir(temp.path()).mkpath("user");
        QDir(temp.path()).mkpath("docs");
        for (const char *name : {"hongloumeng_gbk.txt", "georgia-cfi.epub", "trees.epub"})
            ASSERT_TRUE(QFile::copy(books + "/" + name, user(name)));
        // The user's own files in the documents folder: one of them has a book's file name.
        book_test::writeFile(docs("notes.txt"), "my notes\n");
        book_test::writeFile(docs("trees.epub"), "not the book, the user's own file");
        userFiles = snapshot(temp.filePath("user"));
        userDocs = snapshot(temp.filePath("docs"));
        Preferences::useFile(temp.filePath("preferences.json"));
        start();
    }

    void TearDown() override { stop(); }

    QString user(const QString &name) const { return temp.filePath("user/" + name); }
    QString docs(const QString &name) const { return temp.filePath("docs/" + name); }

    // The main page's view models in its registration order, with the listener among them.
    void start()
    {
        listener = std::make_unique<PageListener>();
        chapter = std::make_unique<ChapterViewModel>();
        files = std::make_unique<FileManageViewModel>();
        files->setDocumentPath(temp.filePath("docs"));
        files->setToast([this](const QString &text) { toasts.append(text); });
        files->setConfirm([this](const QString &title, const QString &, auto answer) {
            toasts.append(title);
            answers.push_back(std::move(answer));
        });
        filter = std::make_unique<TextFilterViewModel>();
        filter->setToast([this](const QString &text) { toasts.append(text); });
        reset = std::make_unique<ResetChapterViewModel>();
        registry = BusinessDelegator::create();
        registry->init({chapter.get(), files.get(), listener.get(), filter.get(), reset.get()});
        ASSERT_TRUE(test_support::spinUntil([&] {
            time.runDue();
            return chapter->loaded();
        }));
    }

    // Quits as the application does and reads the store back from its file.
    void stop()
    {
        for (BaseChangeNotifier *member : std::initializer_list<BaseChangeNotifier *>{
                 chapter.get(), files.get(), listener.get(), filter.get(), reset.get()}) {
            if (member)
                member->dispose();
        }
        reset.reset();
        filter.reset();
        files.reset();
        chapter.reset();
        listener.reset();
        registry.reset();
        Preferences::useFile(temp.filePath("preferences.json"));
    }

    void restart()
    {
        stop();
        start();
    }

    // No file of the user's was changed, moved or added to; the documents folder holds the
    // user's files and exactly `appFiles` besides.
    void expectOnlyOwnFilesTouched(const QStringList &appFiles, const char *step)
    {
        SCOPED_TRACE(step);
        EXPECT_EQ(snapshot(temp.filePath("user")), userFiles);
        const Files now = snapshot(temp.filePath("docs"));
        for (auto it = userDocs.cbegin(); it != userDocs.cend(); ++it)
            EXPECT_EQ(now.value(it.key(), "<gone>"), it.value()) << it.key().toStdString();
        QStringList own = now.keys();
        for (const QString &name : userDocs.keys())
            own.removeAll(name);
        QStringList expected = appFiles;
        expected.sort();
        EXPECT_EQ(own.join(", ").toStdString(), expected.join(", ").toStdString());
    }

    int rowOfBook(const QString &name) const
    {
        const auto &rows = chapter->renderList();
        for (int i = 0; i < rows.size(); ++i)
            if (!rows[i]->chapterInfo && rows[i]->bookInfo && rows[i]->bookInfo->name == name)
                return i;
        return -1;
    }

    int rowOfChapter(const QString &book, qint64 index) const
    {
        const auto &rows = chapter->renderList();
        for (int i = 0; i < rows.size(); ++i)
            if (rows[i]->chapterInfo && rows[i]->bookInfo && rows[i]->bookInfo->name == book
                && rows[i]->chapterInfo->index == index)
                return i;
        return -1;
    }

    // The listed book's description, as its panel row holds it.
    Book bookNamed(const QString &name) const
    {
        const int row = rowOfBook(name);
        return row < 0 ? nullptr : chapter->renderList()[row]->bookInfo;
    }

    Book storedBook(const QString &name) const
    {
        const auto text = Preferences::instance().getString("kBookInfoModelPrefixKey-" + name);
        return text ? BookInfoModel::fromJsonText(text->toUtf8()) : nullptr;
    }

    // Imports a book stored before and confirms the overwrite question.
    void overwriteWith(const QString &path)
    {
        answers.clear();
        files->importLocalFile({path});
        ASSERT_TRUE(test_support::spinUntil([&] { return !answers.empty(); }));
        EXPECT_EQ(toasts.last(), "此书籍已存在, 是否覆盖?");
        const qsizetype finishedBefore = listener->finished.size();
        answers.back()(true);
        ASSERT_TRUE(test_support::spinUntil([&] { return listener->finished.size() > finishedBefore; }, 60000));
        time.runDue();
    }

    void run(QCoro::Task<void> task)
    {
        auto wrap = [](QCoro::Task<void> inner) -> QCoro::Task<bool> {
            co_await std::move(inner);
            co_return true;
        };
        book_test::await(wrap(std::move(task)));
        time.runDue();
    }

    QString books;
    QTemporaryDir temp;
    VirtualTimeSource time;
    Files userFiles;
    Files userDocs;
    QStringList toasts;
    std::vector<std::function<void(bool)>> answers;
    std::unique_ptr<PageListener> listener;
    std::unique_ptr<ChapterViewModel> chapter;
    std::unique_ptr<FileManageViewModel> files;
    std::unique_ptr<TextFilterViewModel> filter;
    std::unique_ptr<ResetChapterViewModel> reset;
    std::shared_ptr<BusinessDelegator> registry;
};

TEST_F(LibraryFlowTest, ImportChooseRestartRenameFilterRedivideOverwriteAndDelete)
{
    // Import: three books chosen together.
    files->importLocalFile({user("hongloumeng_gbk.txt"), user("georgia-cfi.epub"), user("trees.epub")});
    ASSERT_TRUE(test_support::spinUntil([&] { return listener->finished.size() >= 3; }, 60000))
        << toasts.join(" | ").toStdString();
    time.runDue();
    EXPECT_EQ(listener->begun, 3);
    for (const Book &book : listener->finished)
        ASSERT_TRUE(book) << toasts.join(" | ").toStdString();
    ASSERT_EQ(chapter->bookList().size(), 3);
    EXPECT_TRUE(chapter->bookList().contains("hongloumeng_gbk.txt"));
    // The user's own trees.epub is left alone; the book's copy goes beside it.
    const QStringList stored = {"hongloumeng_gbk.txt", "georgia-cfi.epub", "georgia-cfi.epub.txt",
                                "trees (1).epub", "trees (1).epub.txt"};
    expectOnlyOwnFilesTouched(stored, "import");
    // The GBK book is stored as UTF-8 with its text intact.
    QFile original(user("hongloumeng_gbk.txt"));
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    const QString text = TextDecoder::gbk(original.readAll());
    EXPECT_EQ(TextDecoder::readUtf8File(docs("hongloumeng_gbk.txt")), text);

    Book hong = bookNamed("hongloumeng_gbk.txt");
    ASSERT_TRUE(hong);
    ASSERT_TRUE(hong->chapterList);
    ASSERT_GE(hong->chapterList->size(), 100);
    EXPECT_TRUE(hong->chapterList->at(1)->name.value_or("").contains("第一回"))
        << hong->chapterList->at(1)->name.value_or("").toStdString();
    for (const QString &name : chapter->bookList()) {
        if (name == "hongloumeng_gbk.txt")
            continue;
        const Book epub = bookNamed(name);
        ASSERT_TRUE(epub) << name.toStdString();
        EXPECT_FALSE(epub->chapterList.value_or(BookInfoModel::ChapterList()).isEmpty()) << name.toStdString();
        ASSERT_TRUE(epub->localPathList);
        EXPECT_EQ(epub->localPathList->size(), 2);
    }

    // Choose the GBK book and its chapter "第三回".
    int row = rowOfBook("hongloumeng_gbk.txt");
    ASSERT_GE(row, 0);
    if (chapter->renderList()[row]->isFoldBookItem())
        chapter->clickRow(row);
    int third = -1;
    for (const auto &info : *hong->chapterList)
        if (info->name.value_or("").contains("第三回"))
            third = int(*info->index);
    ASSERT_GE(third, 0);
    run(chapter->onBookListItemDoubleClicked(chapter->renderList()[rowOfChapter("hongloumeng_gbk.txt", third)]));
    ASSERT_TRUE(chapter->currentReadBookInfo());
    EXPECT_EQ(chapter->currentReadBookInfo()->name, "hongloumeng_gbk.txt");
    EXPECT_EQ(chapter->currentReadBookInfo()->chapterIndex, third);
    ASSERT_FALSE(listener->chapters.isEmpty());
    EXPECT_EQ(listener->chapters.last(), chapter->currentReadBookInfo());

    // Restart: the book and the chapter come back, announced once.
    restart();
    ASSERT_TRUE(chapter->currentReadBookInfo());
    EXPECT_EQ(chapter->currentReadBookInfo()->name, "hongloumeng_gbk.txt");
    EXPECT_EQ(chapter->currentReadBookInfo()->chapterIndex, third);
    ASSERT_EQ(listener->updates.size(), 1);
    EXPECT_EQ(listener->updates.first(), chapter->currentReadBookInfo());
    EXPECT_EQ(chapter->bookList().size(), 3);
    expectOnlyOwnFilesTouched(stored, "restart");

    // Rename.
    row = rowOfBook("hongloumeng_gbk.txt");
    chapter->renameRow(row, "红楼梦", "hongloumeng_gbk");
    EXPECT_EQ(chapter->currentReadBookInfo()->customName, "红楼梦");
    ASSERT_EQ(listener->renamed.size(), 1);
    EXPECT_EQ(storedBook("hongloumeng_gbk.txt")->customName, "红楼梦");
    EXPECT_EQ(chapter->rowModel()->data(chapter->rowModel()->index(row), ChapterListModel::NameRole).toString(), "红楼梦");
    expectOnlyOwnFilesTouched(stored, "rename");

    // A text filter through the panel's menu.
    chapter->filterRow(row);
    ASSERT_EQ(filter->bookInfo(), chapter->currentReadBookInfo());
    filter->onInputChanged("甄士隐");
    filter->saveFilterText();
    EXPECT_EQ(listener->filterUpdates, 1);
    const QList<FilterTextModel> filters = {FilterTextModel{QStringLiteral("甄士隐"), false}};
    EXPECT_EQ(chapter->currentReadBookInfo()->filterTextList, filters);
    EXPECT_EQ(storedBook("hongloumeng_gbk.txt")->filterTextList, filters);
    expectOnlyOwnFilesTouched(stored, "filter");

    // Re-divide with a custom rule: one chapter per "回".
    const Book before = chapter->currentReadBookInfo();
    reset->initData(before);
    reset->selectRegex(1);
    ASSERT_TRUE(reset->customSelected());
    const QString rule = QStringLiteral("^ 第[一二三四五六七八九十百]+回");
    reset->setText(rule);
    run(reset->resetChapter());
    const Book after = chapter->currentReadBookInfo();
    ASSERT_TRUE(after);
    EXPECT_NE(after, before);
    EXPECT_EQ(after->name, "hongloumeng_gbk.txt");
    EXPECT_EQ(after->customName, "红楼梦");
    EXPECT_EQ(after->filterTextList, filters);
    ASSERT_TRUE(after->chapterRegex);
    EXPECT_EQ(after->chapterRegex->regex, rule);
    ASSERT_TRUE(after->chapterList);
    // The text before the first match, then one chapter per "回", named by what the rule matched.
    ASSERT_EQ(after->chapterList->size(), 121);
    EXPECT_EQ(after->chapterList->first()->name, "前言");
    EXPECT_EQ(after->chapterList->at(1)->name, "第一回");
    const QRegularExpression heading(QStringLiteral("^第[一二三四五六七八九十百]+回$"));
    for (qsizetype i = 1; i < after->chapterList->size(); ++i) {
        const QString name = after->chapterList->at(i)->name.value_or("");
        EXPECT_TRUE(heading.match(name).hasMatch()) << name.toStdString();
    }
    EXPECT_EQ(after->chapterIndex.value_or(0), 0);
    EXPECT_EQ(chapter->bookList().size(), 3);
    const qsizetype divided = after->chapterList->size();
    expectOnlyOwnFilesTouched(stored, "re-divide");

    // Restart: the new division comes back with the name and the filters.
    restart();
    const Book reloaded = chapter->currentReadBookInfo();
    ASSERT_TRUE(reloaded);
    EXPECT_EQ(reloaded->customName, "红楼梦");
    EXPECT_EQ(reloaded->filterTextList, filters);
    ASSERT_TRUE(reloaded->chapterRegex && reloaded->customChapterRegex);
    EXPECT_EQ(reloaded->chapterRegex->regex, rule);
    EXPECT_EQ(reloaded->customChapterRegex->regex, rule);
    EXPECT_EQ(reloaded->chapterList.value_or(BookInfoModel::ChapterList()).size(), divided);
    expectOnlyOwnFilesTouched(stored, "restart after re-divide");

    // Import the GBK book again and confirm the overwrite: a fresh book in place of the old one,
    // from the same untouched original.
    overwriteWith(user("hongloumeng_gbk.txt"));
    const Book fresh = chapter->currentReadBookInfo();
    ASSERT_TRUE(fresh);
    EXPECT_NE(fresh, reloaded);
    EXPECT_EQ(fresh->name, "hongloumeng_gbk.txt");
    EXPECT_FALSE(fresh->customName);
    EXPECT_FALSE(fresh->chapterRegex);
    EXPECT_EQ(fresh->chapterIndex.value_or(0), 0);
    EXPECT_EQ(chapter->bookList().size(), 3);
    EXPECT_EQ(TextDecoder::readUtf8File(docs("hongloumeng_gbk.txt")), text);
    expectOnlyOwnFilesTouched(stored, "overwrite");

    // Delete a book that is not current: its copy and extracted text go, nothing else.
    QString treesName;
    for (const QString &name : chapter->bookList()) {
        const Book book = bookNamed(name);
        if (book && book->localPathList && book->localPathList->first().endsWith("trees (1).epub"))
            treesName = name;
    }
    ASSERT_FALSE(treesName.isEmpty());
    run(chapter->onBookListDeleteClicked(chapter->renderList()[rowOfBook(treesName)]));
    EXPECT_EQ(chapter->bookList().size(), 2);
    EXPECT_EQ(chapter->currentReadBookInfo(), fresh);
    expectOnlyOwnFilesTouched({"hongloumeng_gbk.txt", "georgia-cfi.epub", "georgia-cfi.epub.txt"}, "delete other");

    // Delete the current book: the remaining one becomes current.
    run(chapter->onBookListDeleteClicked(chapter->renderList()[rowOfBook("hongloumeng_gbk.txt")]));
    ASSERT_EQ(chapter->bookList().size(), 1);
    ASSERT_TRUE(chapter->currentReadBookInfo());
    EXPECT_EQ(chapter->currentReadBookInfo()->name, chapter->bookList().first());
    EXPECT_FALSE(Preferences::instance().contains("kBookInfoModelPrefixKey-hongloumeng_gbk.txt"));
    expectOnlyOwnFilesTouched({"georgia-cfi.epub", "georgia-cfi.epub.txt"}, "delete current");

    restart();
    EXPECT_EQ(chapter->bookList().size(), 1);
    ASSERT_TRUE(chapter->currentReadBookInfo());
    expectOnlyOwnFilesTouched({"georgia-cfi.epub", "georgia-cfi.epub.txt"}, "final restart");
}

// A book divided anew replaces its record everywhere: nothing of the library, nor the dialog,
// keeps the one it replaced, whose chapters would stay beside the new ones.
TEST_F(LibraryFlowTest, ARedivisionLeavesNoHolderOfTheRecordItReplaced)
{
    book_test::writeFile(user("small.txt"), "第1章 一\n正文。\n第2章 二\n正文。\n");
    files->importLocalFile({user("small.txt")});
    ASSERT_TRUE(test_support::spinUntil([&] { return !listener->finished.isEmpty(); }, 60000));
    time.runDue();
    Book before = chapter->currentReadBookInfo();
    ASSERT_TRUE(before) << toasts.join(" | ").toStdString();
    ASSERT_EQ(before->name, "small.txt");
    const std::weak_ptr<BookInfoModel> replaced = before;

    reset->initData(before);
    before.reset();
    run(reset->resetChapter());
    const Book after = chapter->currentReadBookInfo();
    ASSERT_TRUE(after);
    EXPECT_EQ(after->name, "small.txt");
    EXPECT_EQ(after->chapterList.value_or(BookInfoModel::ChapterList()).size(), 2);
    // The listener's lists are the test's own holders.
    listener->finished.clear();
    listener->updates.clear();
    EXPECT_TRUE(replaced.expired()) << "the replaced record is still held";
}

// An EPUB names two files, its copy and its extracted text ("a.epub.txt"); a text file may carry
// that second name. Whatever the order and however many come together, each book gets files of
// its own, found again after a restart, and deleting one book leaves the others' files.
TEST_F(LibraryFlowTest, ImportsWhoseFileNamesMeetKeepEachBookItsOwnFiles)
{
    struct Case {
        const char *name;
        QList<QStringList> steps; // each step's files imported together, the next after them
        QMap<QString, QStringList> storedAs; // each source's files in the documents folder
    };
    const QList<Case> cases = {
        {"the EPUB first, together", {{"p.epub", "p.epub.txt"}},
         {{"p.epub", {"p.epub", "p.epub.txt"}}, {"p.epub.txt", {"p.epub (1).txt"}}}},
        {"the text first, together", {{"q.epub.txt", "q.epub"}},
         {{"q.epub.txt", {"q.epub.txt"}}, {"q.epub", {"q (1).epub", "q (1).epub.txt"}}}},
        {"the text after the EPUB is stored", {{"r.epub"}, {"r.epub.txt"}},
         {{"r.epub", {"r.epub", "r.epub.txt"}}, {"r.epub.txt", {"r.epub (1).txt"}}}},
        {"the EPUB after the text is stored", {{"s.epub.txt"}, {"s.epub"}},
         {{"s.epub.txt", {"s.epub.txt"}}, {"s.epub", {"s (1).epub", "s (1).epub.txt"}}}},
        {"four together", {{"t.epub", "t.epub.txt", "t (1).epub", "t (1).epub.txt"}},
         {{"t.epub", {"t.epub", "t.epub.txt"}},
          {"t.epub.txt", {"t.epub (1).txt"}},
          {"t (1).epub", {"t (1).epub", "t (1).epub.txt"}},
          {"t (1).epub.txt", {"t (1).epub (1).txt"}}}},
    };
    // Each source's bytes tell its book apart: an EPUB's copy is its bytes, a UTF-8 text's too.
    QMap<QString, QByteArray> sources;
    for (const Case &c : cases) {
        for (const QStringList &step : c.steps) {
            for (const QString &name : step) {
                const QByteArray bytes = name.endsWith(".epub")
                    ? epub_build::book(name.toUtf8(), "Author", {"<h1>One</h1><p>The EPUB " + name.toUtf8() + ".</p>"})
                    : "第一章 开始\n这是文本 " + name.toUtf8() + "。\n";
                sources.insert(name, bytes);
                book_test::writeFile(user(name), bytes);
            }
        }
    }
    userFiles = snapshot(temp.filePath("user"));
    // The listed book whose copy holds `source`'s bytes.
    const auto bookOf = [&](const QString &source) -> Book {
        for (const QString &name : chapter->bookList()) {
            const Book book = bookNamed(name);
            if (book && book->localPathList && !book->localPathList->isEmpty()
                && book_test::readFile(book->localPathList->first()) == sources.value(source))
                return book;
        }
        return nullptr;
    };
    const auto expectStored = [&](const Case &c, const char *step) {
        SCOPED_TRACE(step);
        QStringList all;
        for (auto it = c.storedAs.cbegin(); it != c.storedAs.cend(); ++it) {
            const Book book = bookOf(it.key());
            ASSERT_TRUE(book) << "no book holds " << it.key().toStdString();
            QStringList expected;
            for (const QString &file : it.value())
                expected.append(docs(file));
            EXPECT_EQ(book->localPathList->join(", ").toStdString(), expected.join(", ").toStdString())
                << it.key().toStdString();
            if (it.key().endsWith(".epub")) {
                EXPECT_TRUE(book_test::readFile(expected.last()).contains("The EPUB " + it.key().toUtf8()))
                    << expected.last().toStdString();
            }
            all += expected;
        }
        QStringList unique = all;
        unique.removeDuplicates();
        EXPECT_EQ(unique.size(), all.size()) << "two books record one file: " << all.join(", ").toStdString();
    };

    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        toasts.clear();
        for (const QStringList &step : c.steps) {
            const qsizetype before = listener->finished.size();
            QStringList paths;
            for (const QString &name : step)
                paths.append(user(name));
            files->importLocalFile(paths);
            ASSERT_TRUE(test_support::spinUntil(
                [&] { return listener->finished.size() >= before + step.size() || !answers.empty(); }, 60000));
            ASSERT_TRUE(answers.empty()) << "asked: " << toasts.join(" | ").toStdString();
            time.runDue();
        }
        EXPECT_TRUE(toasts.isEmpty()) << "asked or told: " << toasts.join(" | ").toStdString();
        expectStored(c, "imported");
    }
    restart();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        expectStored(c, "restarted");
        // Delete the books one by one: the files of those left stay whole.
        QStringList left = c.storedAs.keys();
        while (!left.isEmpty()) {
            const Book gone = bookOf(left.takeFirst());
            ASSERT_TRUE(gone);
            run(chapter->onBookListDeleteClicked(chapter->renderList()[rowOfBook(*gone->name)]));
            for (const QString &file : *gone->localPathList)
                EXPECT_FALSE(QFile::exists(file)) << file.toStdString();
            for (const QString &source : left) {
                for (const QString &file : c.storedAs.value(source))
                    EXPECT_TRUE(QFile::exists(docs(file))) << "deleting " << gone->name->toStdString()
                                                           << " took " << file.toStdString();
            }
        }
    }
    expectOnlyOwnFilesTouched({}, "all deleted");
}

// Files that cannot take their names (here one of the user's appears under a name while the
// import runs): the user is told, and no record, no file of the import and no current book of it
// stays, also after a restart.
TEST_F(LibraryFlowTest, ABookWhoseFilesCannotBeNamedIsTakenBackWhole)
{
    book_test::writeFile(user("late.txt"), "第一章 迟\n迟到的书。\n");
    book_test::writeFile(user("late.epub"), epub_build::book("Late", "Author", {"<h1>One</h1><p>Late text.</p>"}));
    book_test::writeFile(user("earlier.txt"), "第一章 早\n早到的书。\n");
    book_test::writeFile(user("first.txt"), "第一章 先\n最先的书。\n");
    userFiles = snapshot(temp.filePath("user"));
    struct Case {
        const char *name;
        QString source;
        QString taken;       // the name the user's file takes while the import runs
        QString current;     // the book read before, current again afterwards; empty: none
    };
    const QList<Case> cases = {
        {"a text book, nothing listed before", "late.txt", "late.txt", ""},
        {"an EPUB whose text cannot be named, another book current before", "late.epub", "late.epub.txt",
         "earlier.txt"},
        {"an EPUB whose copy cannot be named", "late.epub", "late.epub", "earlier.txt"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Two books listed, the second one read: it is read again afterwards, not the first.
        for (const QString &book : c.current.isEmpty() ? QStringList() : QStringList{"first.txt", c.current}) {
            if (chapter->bookList().contains(book))
                continue;
            files->importLocalFile({user(book)});
            ASSERT_TRUE(test_support::spinUntil([&] { return chapter->bookList().contains(book); }, 60000));
            time.runDue();
        }
        const QStringList listedBefore = chapter->bookList();
        toasts.clear();
        listener->onBegin = [&] { book_test::writeFile(docs(c.taken), "the user's " + c.taken.toUtf8()); };
        const qsizetype updates = listener->updates.size();
        files->importLocalFile({user(c.source)});
        ASSERT_TRUE(test_support::spinUntil([&] { return !toasts.isEmpty(); }, 60000));
        time.runDue();
        listener->onBegin = nullptr;
        EXPECT_EQ(toasts, QStringList{"文件导入失败, 请重试"});
        EXPECT_EQ(chapter->bookList().join(", ").toStdString(), listedBefore.join(", ").toStdString());
        const auto expectLibrary = [&](const char *step) {
            SCOPED_TRACE(step);
            const Preferences &store = Preferences::instance();
            EXPECT_EQ(store.getStringList("kBookListKey").value_or(QStringList()).join(", ").toStdString(),
                      listedBefore.join(", ").toStdString());
            for (const QString &key : store.keys()) {
                if (key.startsWith("kBookInfoModelPrefixKey-")) {
                    EXPECT_TRUE(listedBefore.contains(key.mid(24))) << "a record stays: " << key.toStdString();
                }
            }
            EXPECT_EQ(store.getString("kCurrentReadBookKey").value_or("").toStdString(), c.current.toStdString())
                << "the book read before the import is not the stored current book";
            EXPECT_EQ((chapter->currentReadBookInfo() ? *chapter->currentReadBookInfo()->name : QString()).toStdString(),
                      c.current.toStdString())
                << "the book read before the import is not current again";
            QStringList stored;
            for (const QString &name : listedBefore)
                stored += storedBook(name)->localPathList.value_or(QStringList()).replaceInStrings(docs(""), "");
            stored.append(c.taken);
            expectOnlyOwnFilesTouched(stored, step);
            EXPECT_EQ(book_test::readFile(docs(c.taken)), "the user's " + c.taken.toUtf8());
        };
        // The reader was told the book, then the one current after it; its opening of the book
        // taken back, ending now, stores nothing of it again.
        ASSERT_GE(listener->updates.size(), updates + 2);
        EXPECT_EQ(listener->updates.last(), chapter->currentReadBookInfo());
        const Book takenBack = listener->finished.last();
        ASSERT_TRUE(takenBack);
        try {
            book_test::await(files->generateBookDataModel(takenBack));
        } catch (const std::exception &) {
            // Its files are gone; the reader shows that and goes on.
        }
        EXPECT_FALSE(QFile::exists(BookPositions::filePath(*takenBack->name)));
        expectLibrary("taken back");
        restart();
        expectLibrary("restarted");
        QFile::remove(docs(c.taken));
    }
}

// Two EPUBs of one title and author are two books, "T" and "T (2)", and each stays itself
// through a re-division and an overwrite: neither record lands under the other's name.
TEST_F(LibraryFlowTest, TwoEpubsOfOneTitleKeepTheirIdentityThroughRedivisionAndOverwrite)
{
    book_test::writeFile(user("first.epub"),
                         epub_build::book("Same Title", "Same Author",
                                          {"<h1>Part A</h1><p>Alpha one.</p>", "<h1>Part B</h1><p>Alpha two.</p>"}));
    book_test::writeFile(user("second.epub"),
                         epub_build::book("Same Title", "Same Author",
                                          {"<h1>Part A</h1><p>Beta one.</p>", "<h1>Part B</h1><p>Beta two.</p>",
                                           "<h1>Part C</h1><p>Beta three.</p>"}));
    userFiles = snapshot(temp.filePath("user"));
    const QString firstName = "Same Title - Same Author";
    const QString secondName = "Same Title - Same Author (2)";
    const auto importOne = [&](const QString &path) {
        const qsizetype before = listener->finished.size();
        files->importLocalFile({path});
        ASSERT_TRUE(test_support::spinUntil([&] { return listener->finished.size() > before; }, 60000));
        time.runDue();
        ASSERT_TRUE(listener->finished.last()) << toasts.join(" | ").toStdString();
    };
    importOne(user("first.epub"));
    importOne(user("second.epub"));
    ASSERT_EQ(chapter->bookList(), QStringList({firstName, secondName}));
    const QStringList stored = {"first.epub", "first.epub.txt", "second.epub", "second.epub.txt"};
    expectOnlyOwnFilesTouched(stored, "import");

    // The first book's own state: a custom name, a filter and a chapter.
    const int firstRow = rowOfBook(firstName);
    ASSERT_GE(firstRow, 0);
    chapter->renameRow(firstRow, "My first", "Same Title");
    chapter->filterRow(firstRow);
    filter->onInputChanged("Alpha");
    filter->saveFilterText();
    const QList<FilterTextModel> filters = {FilterTextModel{QStringLiteral("Alpha"), false}};
    const auto expectFirstIntact = [&](const char *step) {
        SCOPED_TRACE(step);
        const Book first = storedBook(firstName);
        ASSERT_TRUE(first);
        EXPECT_EQ(first->name, firstName);
        EXPECT_EQ(first->customName, "My first");
        EXPECT_EQ(first->filterTextList, filters);
        EXPECT_FALSE(first->chapterRegex);
        EXPECT_EQ(first->localPathList, QStringList({docs("first.epub"), docs("first.epub.txt")}));
    };
    expectFirstIntact("first book's state");

    // Re-divide the second book with a custom rule.
    const Book second = storedBook(secondName);
    ASSERT_TRUE(second);
    reset->initData(bookNamed(secondName));
    reset->selectRegex(1);
    ASSERT_TRUE(reset->customSelected());
    reset->setText("Beta");
    run(reset->resetChapter());
    EXPECT_EQ(chapter->bookList(), QStringList({firstName, secondName}));
    const Book divided = storedBook(secondName);
    ASSERT_TRUE(divided);
    EXPECT_EQ(divided->name, secondName);
    ASSERT_TRUE(divided->chapterRegex);
    EXPECT_EQ(divided->chapterRegex->regex, "Beta");
    EXPECT_EQ(divided->localPathList, QStringList({docs("second.epub"), docs("second.epub.txt")}));
    ASSERT_TRUE(chapter->currentReadBookInfo());
    EXPECT_EQ(chapter->currentReadBookInfo()->name, secondName);
    expectFirstIntact("re-divide");
    expectOnlyOwnFilesTouched(stored, "re-divide");

    restart();
    EXPECT_EQ(chapter->bookList(), QStringList({firstName, secondName}));
    ASSERT_TRUE(storedBook(secondName) && storedBook(secondName)->chapterRegex);
    expectFirstIntact("restart");

    // Overwrite the second book from its original: it is replaced, not added as a third.
    overwriteWith(user("second.epub"));
    EXPECT_EQ(chapter->bookList(), QStringList({firstName, secondName}));
    const Book fresh = storedBook(secondName);
    ASSERT_TRUE(fresh);
    EXPECT_FALSE(fresh->chapterRegex);
    EXPECT_EQ(fresh->localPathList, QStringList({docs("second.epub"), docs("second.epub.txt")}));
    expectFirstIntact("overwrite");
    expectOnlyOwnFilesTouched(stored, "overwrite");

    // Deleting the second book leaves the first book's files.
    run(chapter->onBookListDeleteClicked(chapter->renderList()[rowOfBook(secondName)]));
    EXPECT_EQ(chapter->bookList(), QStringList({firstName}));
    expectFirstIntact("delete");
    expectOnlyOwnFilesTouched({"first.epub", "first.epub.txt"}, "delete");
}

} // namespace
