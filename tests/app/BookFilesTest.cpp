#include "BookTestSupport.h"
#include "EpubBuilder.h"

#include "business/home/main/base/model/BookInfoModel.h"
#include "business/home/main/base/model/BookInfoParser.h"
#include "business/home/main/modules/chapter/ChapterViewModel.h"
#include "business/home/main/modules/fileManage/FileManageEvent.h"
#include "business/home/main/modules/fileManage/FileManageViewModel.h"
#include "business/home/main/modules/resetChapter/ResetChapterViewModel.h"
#include "framework/bind/BusinessDelegator.h"
#include "framework/core/Preferences.h"
#include "framework/core/VirtualTimeSource.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

using Book = std::shared_ptr<BookInfoModel>;

const QByteArray kMine = "the user's own file";
const QByteArray kOldText = "第一章 旧\n旧的正文。\n";
const QByteArray kNewText = "第一章 新\n新的正文。\n";

class FinishedBooks : public BaseChangeNotifier, public FileManageEvent {
public:
    void convertBookFinished(Book book) override { finished.append(book); }
    QList<Book> finished;
};

// One stored book over real files: the documents folder "docs", the user's folder "elsewhere"
// beside it, and the main page's library view models on one registry.
class Library {
public:
    Library()
    {
        for (const char *folder : {"docs", "elsewhere/deep", "new"})
            QDir(temp.path()).mkpath(folder);
        Preferences::useFile(temp.filePath("preferences.json"));
    }

    ~Library()
    {
        for (BaseChangeNotifier *member : std::initializer_list<BaseChangeNotifier *>{
                 chapter.get(), files.get(), listener.get(), reset.get()}) {
            if (member)
                member->dispose();
        }
    }

    QString path(const QString &relative) const { return temp.filePath(relative); }

    // The user's file, and links (from, to) the case makes, before the book's files are written.
    void userFile(const QString &relative) const { book_test::writeFile(path(relative), kMine); }
    void link(const std::pair<QString, QString> &link) const
    {
        ASSERT_TRUE(QFile::link(path(link.second), path(link.first))) << link.first.toStdString();
    }

    // Stores a book whose description records `recorded` (relative to the temporary folder),
    // writing its files where nothing is yet; listed under `named` where one is given.
    void store(const QStringList &recorded, bool epub, const char *named = nullptr)
    {
        for (const QString &relative : recorded)
            localPaths.append(path(relative));
        Book book;
        newBytes = epub ? epub_build::book("Title", "Author", {"<h1>One</h1><p>New text.</p>"}) : kNewText;
        if (epub) {
            const QByteArray bytes = epub_build::book("Title", "Author", {"<h1>One</h1><p>Text.</p>"});
            BookInfoParser::Described described = BookInfoParser::epubBookInfo(bytes, localPaths[0], std::nullopt);
            writeIfFree(localPaths[0], bytes);
            writeIfFree(described.book->localPathList->last(), described.text->toUtf8());
            book = described.book;
        } else {
            writeIfFree(localPaths[0], kOldText);
            book = BookInfoParser::txtBookInfo(localPaths[0], QString::fromUtf8(kOldText), kOldText.size(), std::nullopt);
        }
        book->localPathList = localPaths;
        if (named)
            book->name = QString::fromUtf8(named);
        name = *book->name;
        Preferences::instance().setStringList("kBookListKey", {name});
        Preferences::instance().setUtf8("kBookInfoModelPrefixKey-" + name, book->toJsonText());
    }

    // Lists after it another text book, named by its copy's file name, whose copy is `relative`.
    void storeOther(const QString &relative)
    {
        const QString copy = path(relative);
        writeIfFree(copy, kOldText);
        const Book other = BookInfoParser::txtBookInfo(copy, QString::fromUtf8(kOldText), kOldText.size(), std::nullopt);
        Preferences::instance().setStringList("kBookListKey", {name, *other->name});
        Preferences::instance().setUtf8("kBookInfoModelPrefixKey-" + *other->name, other->toJsonText());
    }

    void start()
    {
        listener = std::make_unique<FinishedBooks>();
        chapter = std::make_unique<ChapterViewModel>();
        files = std::make_unique<FileManageViewModel>();
        files->setDocumentPath(path("docs"));
        files->setToast([this](const QString &text) { toasts.append(text); });
        files->setConfirm([this](const QString &, const QString &, auto answer) { answers.push_back(std::move(answer)); });
        reset = std::make_unique<ResetChapterViewModel>();
        registry = BusinessDelegator::create();
        registry->init({chapter.get(), files.get(), listener.get(), reset.get()});
        ASSERT_TRUE(test_support::spinUntil([&] {
            time.runDue();
            return chapter->loaded();
        }));
    }

    ChapterViewModel::Row bookRow() const
    {
        for (const ChapterViewModel::Row &row : chapter->renderList())
            if (!row->chapterInfo && row->bookInfo && row->bookInfo->name == name)
                return row;
        return nullptr;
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

    // Imports a file of the stored copy's name and confirms the question.
    void overwrite()
    {
        const QString source = path("new/" + QFileInfo(localPaths[0]).fileName());
        book_test::writeFile(source, newBytes);
        files->importLocalFile({source});
        ASSERT_TRUE(test_support::spinUntil([&] { return !answers.empty(); })) << "no question";
        answers.back()(true);
        ASSERT_TRUE(test_support::spinUntil([&] { return !listener->finished.isEmpty(); }, 60000));
        time.runDue();
    }

    QTemporaryDir temp;
    VirtualTimeSource time;
    QStringList localPaths;
    QString name;
    // What a file of the copy's name imported over it holds.
    QByteArray newBytes;
    QStringList toasts;
    std::vector<std::function<void(bool)>> answers;
    std::unique_ptr<FinishedBooks> listener;
    std::unique_ptr<ChapterViewModel> chapter;
    std::unique_ptr<FileManageViewModel> files;
    std::unique_ptr<ResetChapterViewModel> reset;
    std::shared_ptr<BusinessDelegator> registry;

private:
    static void writeIfFree(const QString &path, const QByteArray &bytes)
    {
        if (!QFileInfo(path).isSymLink() && !QFileInfo::exists(path))
            book_test::writeFile(path, bytes);
    }
};

std::string contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : "<gone>";
}

using Links = QList<std::pair<QString, QString>>;

// The descriptions of a home copied under another path, or edited, or damaged.
struct Stray {
    const char *what;
    bool epub;
    QStringList recorded;
    // The user's file the description leads to, and the links (from, to) that lead there.
    QString mine;
    Links links;
    // The stored copy is where an import of its name meets it, and asks about this book.
    bool asked;
    // Another listed book whose copy is the user's file `mine` (this book listed as "two.txt").
    const char *otherCopy;
};

const QList<Stray> kStrays = {
    {"an outside path beside the copy", false, {"docs/two.txt", "elsewhere/mine.txt"}, "elsewhere/mine.txt", {}, true,
     nullptr},
    {"the copy named outside", false, {"elsewhere/two.txt"}, "elsewhere/two.txt", {}, false, nullptr},
    {"the copy named by a '..' path out of the documents folder", false, {"docs/../elsewhere/two.txt"},
     "elsewhere/two.txt", {}, false, nullptr},
    {"the copy named by a '..' path through a link in the documents folder", false, {"docs/sub/../two.txt"},
     "elsewhere/two.txt", {{"docs/sub", "elsewhere/deep"}}, false, nullptr},
    {"a link in the documents folder to a file outside, beside the copy", false, {"docs/two.txt", "docs/link.txt"},
     "elsewhere/mine.txt", {{"docs/link.txt", "elsewhere/mine.txt"}}, true, nullptr},
    {"the copy itself a link to a file outside", false, {"docs/two.txt"}, "elsewhere/mine.txt",
     {{"docs/two.txt", "elsewhere/mine.txt"}}, true, nullptr},
    {"an EPUB whose text is named in another folder", true, {"docs/b.epub", "elsewhere/b.epub.txt"},
     "elsewhere/b.epub.txt", {}, true, nullptr},
    // An import of that name asks about the other book, whose copy it is.
    {"the copy of another listed book", false, {"docs/other.txt"}, "docs/other.txt", {}, false, "docs/other.txt"},
};

// Removing a book, or replacing it by a file of its name, deletes only its copy and an EPUB's
// text of it in the documents folder, and no file another listed book records: any other file its
// description names is left alone, the log says so, and a toast names each file kept.
TEST(BookFilesTest, RemovingOrOverwritingABookDeletesOnlyItsOwnFilesInTheDocumentsFolder)
{
    for (const bool overwrite : {false, true}) {
        for (const Stray &c : kStrays) {
            if (overwrite && !c.asked)
                continue;
            SCOPED_TRACE(std::string(overwrite ? "overwritten: " : "removed: ") + c.what);
            Library library;
            library.userFile(c.mine);
            for (const auto &link : c.links)
                library.link(link);
            library.store(c.recorded, c.epub, c.otherCopy ? "two.txt" : nullptr);
            if (c.otherCopy)
                library.storeOther(c.otherCopy);
            library.start();
            ASSERT_TRUE(library.bookRow());

            testing::internal::CaptureStdout();
            if (overwrite)
                library.overwrite();
            else
                library.run(library.chapter->onBookListDeleteClicked(library.bookRow()));
            const QString log = QString::fromStdString(testing::internal::GetCapturedStdout());

            EXPECT_EQ(contentOf(library.path(c.mine)), kMine.toStdString());
            for (const auto &link : c.links)
                EXPECT_TRUE(QFileInfo(library.path(link.first)).isSymLink()) << link.first.toStdString() << " went";
            // The entry that leads out of the folder: the copy, where it is the only one.
            EXPECT_TRUE(log.contains("[BookFiles] left alone: " + library.localPaths.last())) << log.toStdString();
            const QString told = library.toasts.join('\n');
            EXPECT_TRUE(told.contains("书籍已删除, 以下文件保留在原处: ")) << told.toStdString();
            EXPECT_TRUE(told.contains(library.localPaths.last() + "（")) << told.toStdString();
            if (c.otherCopy) {
                EXPECT_TRUE(log.contains("(recorded by the book other.txt)")) << log.toStdString();
                EXPECT_TRUE(told.contains("书籍《other》也在使用")) << told.toStdString();
            }
            if (overwrite) {
                // The new book is stored in the documents folder (under the next free name where
                // a file the old book named was left there).
                ASSERT_EQ(library.chapter->bookList().size(), 1);
                const Book now = library.chapter->currentReadBookInfo();
                ASSERT_TRUE(now && now->localPathList);
                EXPECT_EQ(QFileInfo(now->localPathList->first()).path(), library.path("docs"));
                EXPECT_EQ(contentOf(now->localPathList->first()), library.newBytes.toStdString());
            } else {
                EXPECT_EQ(library.chapter->bookList(), c.otherCopy ? QStringList{"other.txt"} : QStringList());
                // The book's own copy, where it has one, went with it.
                if (c.asked && c.recorded.size() > 1) {
                    EXPECT_FALSE(QFileInfo::exists(library.localPaths[0]));
                }
            }
        }
    }
}

// A copy that two listed books record (one description damaged): replacing the first of them by a
// file of that name leaves the file to the other book, and the import asks about that book in
// turn; a "取消" then keeps it.
TEST(BookFilesTest, AnOverwriteLeavesTheFileToAnotherBookThatRecordsIt)
{
    Library library;
    library.userFile("docs/other.txt");
    library.store({"docs/other.txt"}, false, "two.txt");
    library.storeOther("docs/other.txt");
    library.start();
    const QString source = library.path("new/other.txt");
    book_test::writeFile(source, kNewText);

    testing::internal::CaptureStdout();
    library.files->importLocalFile({source});
    ASSERT_TRUE(test_support::spinUntil([&] { return library.answers.size() == 1; })) << "no question";
    library.answers.back()(true);
    const bool askedAgain = test_support::spinUntil([&] { return library.answers.size() == 2; });
    const QString log = QString::fromStdString(testing::internal::GetCapturedStdout());
    ASSERT_TRUE(askedAgain) << "the import did not ask about the other book\n" << log.toStdString();
    EXPECT_EQ(library.chapter->bookList(), QStringList{"other.txt"});
    EXPECT_EQ(contentOf(library.path("docs/other.txt")), kMine.toStdString());
    EXPECT_TRUE(log.contains("[BookFiles] left alone: " + library.path("docs/other.txt")
                             + " (recorded by the book other.txt)"))
        << log.toStdString();
    library.answers.back()(false);
    library.time.runDue();
    EXPECT_EQ(library.chapter->bookList(), QStringList{"other.txt"});
    EXPECT_EQ(contentOf(library.path("docs/other.txt")), kMine.toStdString());
    EXPECT_TRUE(library.listener->finished.isEmpty());
}

// Dividing an EPUB anew writes its extracted text again: only over the book's own text file in the
// documents folder, never through a link or into another folder. A refused division says so and
// keeps the book as it was.
TEST(BookFilesTest, DividingAnEpubAnewWritesItsTextOnlyOverItsOwnFileInTheDocumentsFolder)
{
    struct Case {
        const char *what;
        QStringList recorded;
        QString mine; // empty: no file of the user's is named
        Links links;
        bool divided;
    };
    const QList<Case> cases = {
        {"its own files", {"docs/b.epub", "docs/b.epub.txt"}, {}, {}, true},
        {"stored outside", {"elsewhere/b.epub", "elsewhere/b.epub.txt"}, "elsewhere/b.epub.txt", {}, false},
        {"named by '..' paths through a link in the documents folder",
         {"docs/sub/../b.epub", "docs/sub/../b.epub.txt"}, "elsewhere/b.epub.txt", {{"docs/sub", "elsewhere/deep"}},
         false},
        {"its text a link to a file outside", {"docs/b.epub", "docs/b.epub.txt"}, "elsewhere/mine.txt",
         {{"docs/b.epub.txt", "elsewhere/mine.txt"}}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Library library;
        if (!c.mine.isEmpty())
            library.userFile(c.mine);
        for (const auto &link : c.links)
            library.link(link);
        library.store(c.recorded, true);
        library.start();
        ASSERT_TRUE(library.bookRow());
        const std::string textBefore = contentOf(library.localPaths[1]);

        library.reset->initData(library.bookRow()->bookInfo);
        library.reset->selectRegex(1);
        library.reset->setText("One");
        testing::internal::CaptureStdout();
        library.run(library.reset->resetChapter());
        const QString log = QString::fromStdString(testing::internal::GetCapturedStdout());

        if (!c.mine.isEmpty()) {
            EXPECT_EQ(contentOf(library.path(c.mine)), kMine.toStdString());
        }
        for (const auto &link : c.links)
            EXPECT_TRUE(QFileInfo(library.path(link.first)).isSymLink()) << link.first.toStdString() << " went";
        const Book stored = BookInfoModel::fromJsonText(
            *Preferences::instance().getUtf8("kBookInfoModelPrefixKey-" + library.name));
        ASSERT_TRUE(stored);
        EXPECT_EQ(bool(stored->chapterRegex), c.divided);
        EXPECT_EQ(library.listener->finished.size(), c.divided ? 1 : 0);
        EXPECT_EQ(log.contains("[ResetChapter] not divided: the text of " + library.localPaths[0]), !c.divided)
            << log.toStdString();
        if (c.divided) {
            EXPECT_EQ(contentOf(library.localPaths[1]), textBefore);
        }
    }
}

} // namespace
