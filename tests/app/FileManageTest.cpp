#include "BookTestSupport.h"
#include "EpubBuilder.h"
#include "Hold.h"

#include "base/track/EventTrackService.h"
#include "business/home/main/base/model/BookDataParser.h"
#include "business/home/main/base/model/BookImport.h"
#include "business/home/main/base/model/BookInfoModel.h"
#include "business/home/main/base/model/BookTextCache.h"
#include "business/home/main/base/model/TextDecoder.h"
#include "business/home/main/modules/chapter/ChapterViewModelInterface.h"
#include "business/home/main/modules/fileManage/FileManageEvent.h"
#include "business/home/main/modules/fileManage/FileManageViewModel.h"
#include "business/home/main/modules/fileManage/FilePicker.h"
#include "business/home/main/modules/fileManage/LaunchRequests.h"
#include "business/index/Index.h"
#include "framework/utils/Workers.h"
#include "framework/bind/BusinessDelegator.h"
#include "framework/core/Preferences.h"
#include "framework/core/VirtualTimeSource.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

namespace {

using book_test::readFile;
using book_test::writeFile;

// Stands in for the book list: stores what an import finishes, so ownership is on record.
class FakeBookList : public BaseChangeNotifier,
                     public FileManageEvent,
                     public ChapterViewModelInterface {
    Q_OBJECT
public:
    void convertBookBegin() override { ++begun; }
    void convertBookFinished(std::shared_ptr<BookInfoModel> book) override
    {
        finished.push_back(book);
        // What tracking has been told of finished imports by the time the finish is announced.
        importsDoneTracked.clear();
        for (const DotModel &dot : EventTrackService::instance().dotList) {
            if (dot.ea == QLatin1String("Import_done"))
                importsDoneTracked.append(dot.params.value_or(EventTracker::Params()));
        }
        if (!book)
            return;
        auto &store = Preferences::instance();
        QStringList names = store.getStringList("kBookListKey").value_or(QStringList());
        if (!names.contains(*book->name))
            names.append(*book->name);
        store.setStringList("kBookListKey", names);
        store.setString("kBookInfoModelPrefixKey-" + *book->name, book->toJsonText());
    }
    QCoro::Task<void> deleteBook(QString name) override
    {
        deleted.append(name);
        auto &store = Preferences::instance();
        const auto json = store.getString("kBookInfoModelPrefixKey-" + name);
        if (json) {
            // Named: a range over a member of a temporary would outlive the temporary.
            const auto book = BookInfoModel::fromJsonText(json->toUtf8());
            for (const QString &path : *book->localPathList)
                QFile::remove(path);
            QStringList names = store.getStringList("kBookListKey").value_or(QStringList());
            names.removeAll(name);
            store.setStringList("kBookListKey", names);
            store.remove("kBookInfoModelPrefixKey-" + name);
        }
        co_return;
    }
    void syncBookInfo(std::shared_ptr<BookInfoModel>) override {}
    void syncCurrentBookInfoThrottle() override {}
    QStringList bookList() const override
    {
        return Preferences::instance().getStringList("kBookListKey").value_or(QStringList());
    }

    int begun = 0;
    std::vector<std::shared_ptr<BookInfoModel>> finished;
    QList<EventTracker::Params> importsDoneTracked;
    QStringList deleted;
};

class FixedPicker : public FilePicker {
public:
    explicit FixedPicker(QStringList paths) : _paths(std::move(paths)) {}
    QCoro::Task<QStringList> pickFiles(QString, QStringList extensions) override
    {
        offered = extensions;
        co_return _paths;
    }
    QStringList offered;

private:
    QStringList _paths;
};

// "第一章\n中文中文" in GBK.
// Runs a task that answers nothing to its end; rethrows its failure.
void run(QCoro::Task<void> task)
{
    auto wrap = [](QCoro::Task<void> inner) -> QCoro::Task<bool> {
        co_await std::move(inner);
        co_return true;
    };
    book_test::await(wrap(std::move(task)));
}

const QByteArray kGbk = QByteArray::fromHex("b5dad2bbd5c20ad6d0cec4d6d0cec4");

class FileManageTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(temp.isValid());
        QDir(temp.path()).mkpath("docs");
        QDir(temp.path()).mkpath("src");
        QDir(temp.path()).mkpath("other");
        Preferences::useFile(temp.filePath("preferences.json"));
        viewModel.setDocumentPath(docs());
        viewModel.setToast([this](const QString &text) { toasts.append(text); });
        viewModel.setConfirm([this](const QString &title, const QString &, auto answer) {
            questions.append(title);
            answers.push_back(std::move(answer));
        });
        registry->init({&books, &viewModel});
    }

    QString docs() const { return temp.filePath("docs"); }
    QString source(const QString &name, const QByteArray &bytes, const QString &dir = "src")
    {
        const QString path = temp.filePath(dir + "/" + name);
        writeFile(path, bytes);
        return path;
    }
    // Imports and waits until `finishes` finish broadcasts arrived in all, or a message came.
    void import(const QStringList &paths, size_t finishes)
    {
        const int toastsBefore = toasts.size();
        const int questionsBefore = questions.size();
        viewModel.importLocalFile(paths);
        test_support::spinUntil([&] {
            return books.finished.size() >= finishes || toasts.size() > toastsBefore
                   || questions.size() > questionsBefore;
        });
    }

    VirtualTimeSource time{0};
    QTemporaryDir temp;
    FakeBookList books;
    FileManageViewModel viewModel;
    std::shared_ptr<BusinessDelegator> registry = BusinessDelegator::create();
    QStringList toasts;
    QStringList questions;
    std::vector<std::function<void(bool)>> answers;
};

TEST_F(FileManageTest, TheSizeLimitAcceptsExactly100MiB)
{
    struct Case {
        qint64 bytes;
        QString toast;
    };
    // Of a kind no import takes: a size the limit lets through meets the next check, which
    // reads nothing.
    const QList<Case> cases = {
        {0, "文件为空, 导入失败"},
        {104857601, "仅支持小于100MB文件"},
        {104857600, "不支持的文件格式: size.bin, 只能导入 TXT 和 EPUB 文件"},
    };
    for (const Case &c : cases) {
        const QString path = temp.filePath("src/size.bin");
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_TRUE(file.resize(c.bytes));
        file.close();
        toasts.clear();
        const int begun = books.begun;
        import({path}, books.finished.size() + 1);
        EXPECT_EQ(toasts, QStringList{c.toast}) << c.bytes;
        EXPECT_EQ(books.begun, begun) << c.bytes;
        EXPECT_FALSE(QFile::exists(docs() + "/size.bin")) << c.bytes;
    }
    toasts.clear();
    import({temp.filePath("src/missing.txt")}, 99);
    EXPECT_EQ(toasts, QStringList{"文件解析异常"});
}

TEST_F(FileManageTest, TextIsStoredAsUtf8AndUtf8KeepsItsBytes)
{
    const QByteArray utf8 = QByteArray("第一章 开始\n正文一段。\n第二章 继续\n正文二段。\n");
    struct Case {
        QString name;
        QByteArray bytes;
        QByteArray stored; // empty: refused
    };
    const QList<Case> cases = {
        {"plain.txt", utf8, utf8},
        {"bom.TXT", "\xEF\xBB\xBF" + utf8, "\xEF\xBB\xBF" + utf8},
        {"gbk.txt", kGbk, QString::fromUtf8("第一章\n中文中文").toUtf8()},
        {"neither.txt", QByteArray("\x80\xff\xfe\x80", 4), {}},
    };
    for (const Case &c : cases) {
        toasts.clear();
        import({source(c.name, c.bytes)}, books.finished.size() + 1);
        ASSERT_FALSE(books.finished.empty()) << c.name.toStdString();
        if (c.stored.isEmpty()) {
            EXPECT_EQ(toasts, QStringList{"无法解析该书籍"});
            EXPECT_EQ(books.finished.back(), nullptr);
            EXPECT_FALSE(QFile::exists(docs() + "/" + c.name));
        } else {
            EXPECT_TRUE(toasts.isEmpty()) << toasts.join(",").toStdString();
            EXPECT_EQ(readFile(docs() + "/" + c.name), c.stored) << c.name.toStdString();
            ASSERT_NE(books.finished.back(), nullptr);
            EXPECT_EQ(books.finished.back()->name, c.name);
        }
    }
    EXPECT_EQ(books.begun, int(cases.size()));
}

// A file the import cannot take is told with its name when it is of another kind (a command line
// or a later launch can name any file), and as an empty book when its text is blank; nothing is
// stored, nothing listed.
TEST_F(FileManageTest, AFileOfAnotherKindOrABlankBookIsRefusedAndLeavesNothing)
{
    const QString kind = QStringLiteral("不支持的文件格式: %1, 只能导入 TXT 和 EPUB 文件");
    const QString empty = QStringLiteral("文件为空, 导入失败");
    struct Case {
        QString name;
        QByteArray bytes;
        QString toast;
        // Passed the checks: copied and read, then refused.
        bool read;
    };
    const QList<Case> cases = {
        {"book.pdf", "%PDF-1.4\n第一章 开始\n正文。\n", kind.arg("book.pdf"), false},
        {"notes.CHM", "ITSF", kind.arg("notes.CHM"), false},
        {"README", "第一章 开始\n正文。\n", kind.arg("README"), false},
        {"book.txt.bak", "第一章 开始\n正文。\n", kind.arg("book.txt.bak"), false},
        {"blank.txt", " \t\n\r\n\n \t", empty, true},
        // U+3000 and U+00A0 in UTF-8, a byte-order mark and line ends.
        {"wide blanks.txt", "\xEF\xBB\xBF\xE3\x80\x80\xC2\xA0\r\n\xE3\x80\x80\n", empty, true},
        // U+3000 in GBK.
        {"gbk blanks.TXT", "\xA1\xA1\n\xA1\xA1 \n", empty, true},
        {"no text.epub", epub_build::book("空书", "作者", {"<p> </p>", "<p>\xE3\x80\x80<br/></p>"}), empty, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        toasts.clear();
        const int begun = books.begun;
        const size_t finished = books.finished.size();
        import({source(c.name, c.bytes)}, finished + 1);
        EXPECT_EQ(toasts, QStringList{c.toast});
        EXPECT_EQ(books.begun, begun + (c.read ? 1 : 0));
        // Who saw the begin hears the end, with no book.
        ASSERT_EQ(books.finished.size(), finished + (c.read ? 1 : 0));
        if (c.read) {
            EXPECT_EQ(books.finished.back(), nullptr);
        }
        EXPECT_EQ(QDir(docs()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    }
    EXPECT_TRUE(books.bookList().isEmpty());
}

// With more than one file named, each failure names the file it is about, whichever it is, and the
// good files are imported all the same; with one file named, the message is the app's alone.
TEST_F(FileManageTest, WithSeveralFilesNamedEachFailureNamesItsFile)
{
    QDir(temp.path()).mkpath("src/somefolder");
    const QStringList named = {
        source("a.txt", "第一章 甲\n正文。\n"), temp.filePath("src/somefolder"), source("b.epub", "not a zip"),
        source("c.pdf", "%PDF"), source("d.txt", " \n\t"), temp.filePath("src/missing.txt"),
        source("e.txt", "\x80\xff\xfe\x80"),
    };
    viewModel.importLocalFile(named);
    // a.txt, b.epub, d.txt and e.txt begin and finish; the others are refused at their checks.
    ASSERT_TRUE(test_support::spinUntil([&] { return books.finished.size() >= 4 && toasts.size() >= 6; }))
        << books.finished.size() << " finished; told: " << toasts.join(" | ").toStdString();
    QStringList told = toasts;
    told.sort();
    QStringList expected = {
        "文件解析异常: somefolder",
        "无法解析该书籍: b.epub",
        "不支持的文件格式: c.pdf, 只能导入 TXT 和 EPUB 文件",
        "文件为空, 导入失败: d.txt",
        "文件解析异常: missing.txt",
        "无法解析该书籍: e.txt",
    };
    expected.sort();
    EXPECT_EQ(told, expected);
    EXPECT_EQ(books.bookList(), QStringList{"a.txt"});
    EXPECT_EQ(QDir(docs()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"a.txt"});

    for (const QString &one : {temp.filePath("src/somefolder"), temp.filePath("src/b.epub")}) {
        toasts.clear();
        import({one}, books.finished.size() + 1);
        ASSERT_EQ(toasts.size(), 1);
        EXPECT_FALSE(toasts[0].contains(QFileInfo(one).fileName())) << toasts[0].toStdString();
    }
}

// An allocation that fails while a book is read is told as what it is, with the file's name, not
// as a file that cannot be read; nothing is stored, and the same file imports once memory allows.
TEST_F(FileManageTest, AFailedAllocationIsToldAsLackOfMemoryAndLeavesNothing)
{
    const QByteArray epub = epub_build::book("Title", "Author", {"<h1>One</h1><p>Text.</p>"});
    for (const auto &[name, bytes] : {std::pair<QString, QByteArray>{"big100.txt", "第一章 开始\n正文。\n"},
                                      std::pair<QString, QByteArray>{"big100.epub", epub}}) {
        SCOPED_TRACE(name.toStdString());
        toasts.clear();
        const QString path = source(name, bytes);
        const auto stored = [&] { return QDir(docs()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot); };
        const QStringList storedBefore = stored();
        {
            const book_test::NoMemoryForBooks noMemory;
            const size_t before = books.finished.size();
            import({path}, before + 1);
            ASSERT_EQ(books.finished.size(), before + 1);
            EXPECT_EQ(books.finished.back(), nullptr);
            EXPECT_EQ(toasts, QStringList{"内存不足, 无法导入书籍《" + name + "》"});
            EXPECT_EQ(stored(), storedBefore);
        }
        toasts.clear();
        import({path}, books.finished.size() + 1);
        ASSERT_NE(books.finished.back(), nullptr);
        EXPECT_TRUE(toasts.isEmpty()) << toasts.join(" | ").toStdString();
    }
}

TEST_F(FileManageTest, TheRealGbkBookArrivesAsUtf8)
{
    const QString fixture = book_test::fixture("books/hongloumeng_gbk.txt");
    if (fixture.isEmpty())
        GTEST_SKIP() << test_support::kFixturesAbsent << "books/hongloumeng_gbk.txt";
    import({fixture}, 1);
    ASSERT_EQ(books.finished.size(), 1u);
    ASSERT_NE(books.finished[0], nullptr);
    const QByteArray stored = readFile(docs() + "/hongloumeng_gbk.txt");
    EXPECT_EQ(QString::fromUtf8(stored).toUtf8(), stored);
    EXPECT_TRUE(QString::fromUtf8(stored).contains(QString::fromUtf8("红楼梦"))
                || QString::fromUtf8(stored).contains(QString::fromUtf8("紅樓夢")));
    EXPECT_FALSE(stored.startsWith("\xEF\xBB\xBF"));
}

TEST_F(FileManageTest, OverwriteAsksOnlyForABooksOwnFileAndNeverDeletesTheSource)
{
    import({source("book.txt", "第一章 旧\n旧的正文。\n")}, 1);
    ASSERT_EQ(books.finished.size(), 1u);

    // Cancel: nothing changes.
    import({source("book.txt", "第一章 新\n新的正文。\n", "other")}, 2);
    ASSERT_EQ(questions, QStringList{"此书籍已存在, 是否覆盖?"});
    answers.back()(false);
    EXPECT_EQ(readFile(docs() + "/book.txt"), QByteArray("第一章 旧\n旧的正文。\n"));
    EXPECT_TRUE(books.deleted.isEmpty());

    // Confirm: the old book goes and the new file takes its place.
    import({temp.filePath("other/book.txt")}, 2);
    ASSERT_EQ(questions.size(), 2);
    answers.back()(true);
    test_support::spinUntil([&] { return books.finished.size() >= 2; });
    EXPECT_EQ(books.deleted, QStringList{"book.txt"});
    EXPECT_EQ(readFile(docs() + "/book.txt"), QByteArray("第一章 新\n新的正文。\n"));
    EXPECT_TRUE(QFile::exists(temp.filePath("other/book.txt")));

    // The stored copy itself: no question, no deletion.
    toasts.clear();
    import({docs() + "/book.txt"}, 3);
    EXPECT_EQ(questions.size(), 2);
    EXPECT_EQ(toasts, QStringList{"此书籍已存在"});
    EXPECT_EQ(readFile(docs() + "/book.txt"), QByteArray("第一章 新\n新的正文。\n"));
}

TEST_F(FileManageTest, AUsersOwnFileInTheDocumentsFolderIsNeverWrittenOver)
{
    writeFile(docs() + "/notes.txt", "mine");
    import({source("notes.txt", "第一章 书\n正文。\n")}, 1);
    EXPECT_TRUE(questions.isEmpty());
    EXPECT_EQ(readFile(docs() + "/notes.txt"), QByteArray("mine"));
    ASSERT_EQ(books.finished.size(), 1u);
    ASSERT_NE(books.finished[0], nullptr);
    EXPECT_EQ(books.finished[0]->name, QString("notes (1).txt"));

    // Picking that very file copies it beside itself and keeps it.
    import({docs() + "/notes.txt"}, 2);
    EXPECT_EQ(readFile(docs() + "/notes.txt"), QByteArray("mine"));
    ASSERT_EQ(books.finished.size(), 2u);
}

// A killed import's copy that a start kept, its book not known then, is never written over: the
// name it is to take counts as taken.
TEST_F(FileManageTest, ACopyKeptUnderItsTemporaryNameIsNeverWrittenOver)
{
    const QString kept = BookImport::temporaryPath(docs() + "/kept.txt");
    writeFile(kept, "a book's only copy");
    import({source("kept.txt", "第一章 书\n正文。\n")}, 1);
    EXPECT_TRUE(questions.isEmpty());
    EXPECT_EQ(readFile(kept), QByteArray("a book's only copy"));
    ASSERT_EQ(books.finished.size(), 1u);
    ASSERT_NE(books.finished[0], nullptr);
    EXPECT_EQ(books.finished[0]->name, QString("kept (1).txt"));
    EXPECT_FALSE(QFile::exists(docs() + "/kept.txt"));
}

// Every file an import writes counts: an EPUB's extracted text as much as its copy.
TEST_F(FileManageTest, AnEpubsExtractedTextNeverWritesOverTheUsersOwnFile)
{
    const QByteArray epub = epub_build::book("Title", "Author", {"<h1>One</h1><p>Text.</p>"});
    struct Case {
        QString name;
        QByteArray bytes;
        QStringList usersOwn;  // already in the documents folder
        QString storedAs;      // empty: the import fails
    };
    const QList<Case> cases = {
        {"book.epub", epub, {"book.epub.txt"}, "book (1).epub"},
        {"twice.epub", epub, {"twice.epub.txt", "twice (1).epub.txt"}, "twice (2).epub"},
        {"taken.epub", epub, {"taken.epub", "taken (1).epub.txt"}, "taken (2).epub"},
        {"broken.epub", "not a zip", {"broken.epub.txt"}, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        for (const QString &own : c.usersOwn)
            writeFile(docs() + "/" + own, "mine: " + own.toUtf8());
        const size_t before = books.finished.size();
        import({source(c.name, c.bytes)}, before + 1);
        ASSERT_EQ(books.finished.size(), before + 1);
        for (const QString &own : c.usersOwn)
            EXPECT_EQ(readFile(docs() + "/" + own), "mine: " + own.toUtf8()) << own.toStdString();
        const auto &book = books.finished.back();
        if (c.storedAs.isEmpty()) {
            EXPECT_EQ(book, nullptr);
            continue;
        }
        ASSERT_NE(book, nullptr);
        const QString stored = docs() + "/" + c.storedAs;
        EXPECT_EQ(book->localPathList, QStringList({stored, stored + ".txt"}));
        EXPECT_EQ(readFile(stored), c.bytes);
        EXPECT_TRUE(readFile(stored + ".txt").contains("Text."));
    }
}

// The import-done event is sent before the finish is announced, and quotes the start of a text
// book only: an EPUB's extracted text is never sent.
TEST_F(FileManageTest, TheImportDoneEventPrecedesTheFinishAndQuotesOnlyATextBook)
{
    const QString hundred = QString(QStringLiteral("第一章 开")) + QString(95, QChar(0x5B57));
    const QByteArray longBody = "<h1>One</h1><p>" + QByteArray("Text of the chapter. ").repeated(20) + "</p>";
    struct Case {
        QString name;
        QByteArray bytes;
        QString kv1;
    };
    const QList<Case> cases = {
        {"hundred.txt", hundred.toUtf8(), ""},
        {"more.txt", (hundred + QStringLiteral("多")).toUtf8(), hundred},
        {"gbk.txt", kGbk + QByteArray(60, 'x') + QByteArray(60, 'y'),
         QStringLiteral("第一章\n中文中文") + QString(60, 'x') + QString(32, 'y')},
        {"long.epub", epub_build::book("Title", "Author", {longBody}), ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        EventTrackService::resetForTests();
        const size_t before = books.finished.size();
        import({source(c.name, c.bytes)}, before + 1);
        ASSERT_EQ(books.finished.size(), before + 1);
        ASSERT_NE(books.finished.back(), nullptr);
        ASSERT_EQ(books.importsDoneTracked.size(), 1);
        const EventTracker::Params &params = books.importsDoneTracked.first();
        QStringList keys;
        for (const auto &[key, value] : params)
            keys.append(key);
        EXPECT_EQ(keys, (QStringList{"ev", "k1", "kv1", "od", "og", "oid", "ot"}));
        for (const auto &[key, value] : params) {
            if (key == QLatin1String("kv1")) {
                EXPECT_EQ(value.toString(), c.kv1);
            }
        }
    }
    EventTrackService::resetForTests();
}

TEST_F(FileManageTest, EachOfSeveralFilesBeginsAndFinishesOnce)
{
    auto picker = std::make_shared<FixedPicker>(QStringList{
        source("a.txt", "第一章 甲\n正文。\n"), source("b.txt", "第一章 乙\n正文。\n"),
        source("c.txt", "第一章 丙\n正文。\n")});
    viewModel.setFilePicker(picker);
    run(viewModel.importFileWithSelectorAsync(1));
    EXPECT_EQ(viewModel.importSource(), 1);
    EXPECT_EQ(picker->offered, (QStringList{"txt", "epub"}));
    test_support::spinUntil([&] { return books.finished.size() >= 3; });
    EXPECT_EQ(books.begun, 3);
    ASSERT_EQ(books.finished.size(), 3u);
    QStringList names;
    for (const auto &book : books.finished)
        names.append(book ? *book->name : QString());
    names.sort();
    EXPECT_EQ(names, (QStringList{"a.txt", "b.txt", "c.txt"}));
}

// A book that cannot be read, or is refused as hostile, is told to the user and leaves no file.
TEST_F(FileManageTest, ARefusedBookFinishesWithAMessageAndLeavesNoFile)
{
    const QList<std::pair<QByteArray, QByteArray>> opened = {
        {"META-INF/container.xml", epub_build::kContainer},
        {"OEBPS/content.opf",
         epub_build::package("<dc:title>T</dc:title>",
                             R"(<item id="a" href="a.xhtml" media-type="application/xhtml+xml"/>)", "")}};
    const struct {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        {"not a zip", "not a zip at all"},
        {"a page nested past any real book",
         epub_build::zipOf(opened + QList<std::pair<QByteArray, QByteArray>>{
                                        {"OEBPS/a.xhtml", epub_build::page(QByteArray("<i>").repeated(100000))}})},
        {"a page of 1 GiB", epub_build::zipInflating(opened, {{"OEBPS/a.xhtml", 1024LL * 1024 * 1024}})},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const int begun = books.begun;
        const size_t finished = books.finished.size();
        toasts.clear();
        import({source("broken.epub", c.bytes)}, finished + 1);
        EXPECT_EQ(books.begun, begun + 1);
        ASSERT_EQ(books.finished.size(), finished + 1);
        EXPECT_EQ(books.finished.back(), nullptr);
        EXPECT_EQ(toasts, QStringList{"无法解析该书籍"});
        EXPECT_EQ(QDir(docs()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    }
}

TEST_F(FileManageTest, TwoFilesOfOneNameInOneSelectionDoNotRace)
{
    const QString first = source("same.txt", "第一章 一\n第一份。\n");
    const QString second = source("same.txt", "第一章 二\n第二份。\n", "other");
    import({first, second}, 1);
    test_support::spinUntil([&] { return !questions.isEmpty(); });
    // The second meets the first's stored copy as if imported afterwards.
    EXPECT_EQ(books.begun, 1);
    ASSERT_EQ(books.finished.size(), 1u);
    EXPECT_EQ(questions, QStringList{"此书籍已存在, 是否覆盖?"});
    EXPECT_EQ(readFile(docs() + "/same.txt"), QByteArray("第一章 一\n第一份。\n"));
    EXPECT_TRUE(QFile::exists(first));
    EXPECT_TRUE(QFile::exists(second));
}

// A later launch's files, each a request in the store until the user has its outcome.
class LaunchImportTest : public FileManageTest {
protected:
    void SetUp() override
    {
        FileManageTest::SetUp();
        // A new run: nothing taken from the store yet.
        LaunchRequests::resetForTest();
    }
    void TearDown() override
    {
        // The next test's first view model reads whatever store is open then.
        Preferences::instance().remove(LaunchRequests::kStoreKey);
        Preferences::instance().flush();
        LaunchRequests::resetForTest();
    }

    // The files the store on the disk still asks for: what the next start would import.
    QStringList requested() const
    {
        Preferences::instance().flush();
        QFile file(temp.filePath("preferences.json"));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        const QJsonValue value =
            QJsonDocument::fromJson(file.readAll())["entries"][LaunchRequests::kStoreKey]["value"];
        QStringList paths;
        for (const QJsonValue &path : value.toArray())
            paths.append(path.toString());
        return paths;
    }
    // A view model of a page, registered with the book list, as the page shown makes it.
    std::unique_ptr<FileManageViewModel> pageModel()
    {
        auto model = std::make_unique<FileManageViewModel>();
        model->setDocumentPath(docs());
        model->setToast([this](const QString &text) { toasts.append(text); });
        model->setConfirm([this](const QString &title, const QString &, auto answer) {
            questions.append(title);
            answers.push_back(std::move(answer));
        });
        pageRegistry->init({&books, model.get()});
        return model;
    }

    std::shared_ptr<BusinessDelegator> pageRegistry = BusinessDelegator::create();
};

// Imported, refused, or asked about and answered: the request goes only with its outcome, and
// the next start asks again for one that is still open.
TEST_F(LaunchImportTest, AHandedOverFileIsRequestedUntilTheUserHasItsOutcome)
{
    import({source("甲书.txt", "第一章 旧\n旧的正文。\n")}, 1);
    struct Case {
        const char *what;
        QString file;
        // The overwrite question's answer; none when none is asked.
        std::optional<bool> answer;
        QStringList toasts;
        QByteArray stored;
    };
    const Case cases[] = {
        {"imported", source("乙书.txt", "第一章 乙\n乙的正文。\n", "other"), std::nullopt, {}, "第一章 乙\n乙的正文。\n"},
        {"refused", source("空书.txt", "", "other"), std::nullopt, {"文件为空, 导入失败"}, {}},
        {"asked, kept", source("甲书.txt", "第一章 新\n新的正文。\n", "other"), false, {}, "第一章 旧\n旧的正文。\n"},
        {"asked, replaced", temp.filePath("other/甲书.txt"), true, {}, "第一章 新\n新的正文。\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        toasts.clear();
        questions.clear();
        answers.clear();
        const size_t finished = books.finished.size();
        FileManageViewModel::importLaunchPaths({c.file});
        ASSERT_TRUE(test_support::spinUntil([&] {
            return books.finished.size() > finished || !toasts.isEmpty() || !questions.isEmpty();
        }));
        if (c.answer) {
            ASSERT_EQ(questions, QStringList{"此书籍已存在, 是否覆盖?"});
            for (int i = 0; i < 20; ++i)
                QCoreApplication::processEvents();
            EXPECT_EQ(requested(), QStringList{c.file}) << "not asked again after a quit";
            answers.back()(*c.answer);
            if (*c.answer) {
                ASSERT_TRUE(test_support::spinUntil([&] { return books.finished.size() > finished; }));
            }
        }
        EXPECT_EQ(toasts, c.toasts);
        EXPECT_EQ(requested(), QStringList()) << "asked for again at the next start";
        const QString stored = docs() + "/" + QFileInfo(c.file).fileName();
        EXPECT_EQ(readFile(stored), c.stored);
    }
}

// Handed over again before its import has an outcome, a file is imported once.
TEST_F(LaunchImportTest, AFileHandedOverAgainWhileRequestedIsImportedOnce)
{
    const QString file = source("乙书.txt", "第一章 乙\n乙的正文。\n");
    FileManageViewModel::importLaunchPaths({file});
    FileManageViewModel::importLaunchPaths({file});
    ASSERT_TRUE(test_support::spinUntil([&] { return !books.finished.empty(); }));
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(books.begun, 1);
    EXPECT_TRUE(questions.isEmpty());
    EXPECT_EQ(requested(), QStringList());
    // Once it has its outcome, another hand-over is a request of its own.
    FileManageViewModel::importLaunchPaths({file});
    ASSERT_TRUE(test_support::spinUntil([&] { return !questions.isEmpty(); }));
    EXPECT_EQ(requested(), QStringList{file});
    answers.back()(false);
    EXPECT_EQ(requested(), QStringList());
}

// Files handed over while no page can import them (between the main window and the mini window,
// say) wait for the next page's view model; those a run left requested when it ended are imported
// by the next run's first, before the files this run was started with.
TEST_F(LaunchImportTest, RequestsWaitForTheNextViewModelAndOutliveTheRun)
{
    viewModel.dispose();
    const QString waiting = source("乙书.txt", "第一章 乙\n乙的正文。\n");
    const QString gone = temp.filePath("src/不见了.txt");
    FileManageViewModel::importLaunchPaths({waiting, gone});
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(books.begun, 0) << "imported by a page that left";
    EXPECT_EQ(requested(), (QStringList{waiting, gone}));

    // The run ends here; the next start's first view model takes them.
    LaunchRequests::resetForTest();
    const std::unique_ptr<FileManageViewModel> next = pageModel();
    ASSERT_TRUE(test_support::spinUntil([&] { return !books.finished.empty() && !toasts.isEmpty(); }));
    ASSERT_EQ(books.finished.size(), 1u);
    EXPECT_EQ(books.finished[0]->name, QStringLiteral("乙书.txt"));
    EXPECT_EQ(toasts, QStringList{"文件解析异常: 不见了.txt"});
    EXPECT_EQ(requested(), QStringList());
}

// The page whose view model imports a handed-over file leaves while the import's work is still to
// run: the view model of the page that follows imports it, but only once that work has ended and
// let go of the temporary file it writes (the same name its own import would write), and once.
TEST_F(LaunchImportTest, AnImportWhosePageLeftIsTakenUpByTheNextPageOnceItsWorkEnded)
{
    // Both workers busy: the import's work waits behind them.
    const auto holds = std::make_shared<std::array<test_support::Hold, 2>>();
    for (test_support::Hold &hold : *holds)
        Index::workerPool().start([holds, &hold] { hold.begin(); });
    for (test_support::Hold &hold : *holds)
        ASSERT_TRUE(hold.waitUntilBegun());
    const auto release = [holds] {
        for (test_support::Hold &hold : *holds)
            hold.release();
    };
    // Also when a check below ends the test early.
    const auto released = qScopeGuard(release);

    const QString file = source("乙书.txt", "第一章 乙\n乙的正文。\n");
    std::unique_ptr<FileManageViewModel> leaving = pageModel();
    FileManageViewModel::importLaunchPaths({file});
    ASSERT_TRUE(test_support::spinUntil([&] { return books.begun == 1; }));
    const std::unique_ptr<FileManageViewModel> next = pageModel();
    leaving.reset();
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(books.begun, 1) << "begun again while the first import's work was still to run";
    EXPECT_EQ(requested(), QStringList{file});

    release();
    ASSERT_TRUE(test_support::spinUntil([&] { return !books.finished.empty() && requested().isEmpty(); }));
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    ASSERT_EQ(books.finished.size(), 1u);
    ASSERT_NE(books.finished[0], nullptr);
    EXPECT_EQ(books.finished[0]->name, QStringLiteral("乙书.txt"));
    EXPECT_EQ(readFile(docs() + "/乙书.txt"), QByteArray("第一章 乙\n乙的正文。\n"));
    EXPECT_TRUE(questions.isEmpty());
    EXPECT_TRUE(toasts.isEmpty()) << toasts.join('|').toStdString();
}

// A file name of exactly `bytes` bytes in UTF-8, of `filler` (a Chinese character, or one outside
// the Basic Multilingual Plane, a surrogate pair in UTF-16) and `last` but for the ASCII letters
// that make up the count at its start, so that a cut by bytes or by UTF-16 units would fall inside
// a character.
QString nameOfBytes(int bytes, const QString &extension, const QString &last = QStringLiteral(u"尾"),
                    const QString &filler = QStringLiteral(u"书"))
{
    const int width = int(filler.toUtf8().size());
    const int fillers = (bytes - int(extension.size()) - 3) / width;
    const int ascii = bytes - int(extension.size()) - 3 - width * fillers;
    return QString(ascii, u'a') + filler.repeated(fillers) + last + extension;
}

QString fileNameOf(const QString &path)
{
    return QFileInfo(path).fileName();
}

// Names of 250 to 255 bytes, the longest a file may have, in both formats, of Chinese characters
// or of characters outside the Basic Multilingual Plane: each is imported under its own name
// where it and an EPUB's text fit, else under a shortened one that does, cut between characters;
// importing the same name again asks before overwriting and replaces the book under the same name.
TEST_F(FileManageTest, AFileOfAnyValidNameIsImportedAndKnownAgain)
{
    for (const QString extension : {".txt", ".epub"}) {
        for (int bytes = 250; bytes <= 255; ++bytes) {
            const QString name = nameOfBytes(bytes, extension, QStringLiteral(u"尾"),
                                             bytes % 2 ? QStringLiteral(u"书") : QStringLiteral(u"\U00020000"));
            ASSERT_EQ(name.toUtf8().size(), bytes);
            SCOPED_TRACE(name.toStdString());
            const bool epub = extension == ".epub";
            const auto bookBytes = [&](const QByteArray &text) {
                return epub ? epub_build::book("Long " + QByteArray::number(bytes), "Author",
                                               {"<h1>One</h1><p>" + text + "</p>"})
                            : "第一章 开始\n" + text + "\n";
            };
            toasts.clear();
            const size_t before = books.finished.size();
            import({source(name, bookBytes("Old text."))}, before + 1);
            EXPECT_TRUE(toasts.isEmpty()) << toasts.join(", ").toStdString();
            ASSERT_EQ(books.finished.size(), before + 1);
            const std::shared_ptr<BookInfoModel> book = books.finished.back();
            ASSERT_NE(book, nullptr);
            const QStringList stored = *book->localPathList;
            ASSERT_EQ(stored.size(), epub ? 2 : 1);
            for (const QString &path : stored) {
                EXPECT_TRUE(QFile::exists(path)) << path.toStdString();
                EXPECT_LE(QFile::encodeName(fileNameOf(path)).size(), 255) << path.toStdString();
            }
            const QString storedName = fileNameOf(stored.first());
            if (bytes + (epub ? 4 : 0) <= 255) {
                EXPECT_EQ(storedName.toStdString(), name.toStdString());
            } else {
                EXPECT_TRUE(storedName.endsWith(extension));
                EXPECT_TRUE(name.startsWith(storedName.left(storedName.indexOf(u'…'))));
                EXPECT_GT(storedName.indexOf(u'…'), 70);
                // A surrogate pair cut in two does not come back from UTF-8.
                EXPECT_EQ(QString::fromUtf8(storedName.toUtf8()), storedName);
            }
            EXPECT_TRUE(QDir(docs()).entryList({".quorvel-import-*"}, QDir::Files | QDir::Hidden).isEmpty());

            // The same name again, from elsewhere: the question, then the new book in its place.
            const int asked = questions.size();
            import({source(name, bookBytes("New text."), "other")}, before + 2);
            ASSERT_EQ(questions.size(), asked + 1);
            answers.back()(true);
            test_support::spinUntil([&] { return books.finished.size() >= before + 2; });
            ASSERT_EQ(books.finished.size(), before + 2);
            ASSERT_NE(books.finished.back(), nullptr);
            EXPECT_EQ(books.finished.back()->localPathList->join(", ").toStdString(), stored.join(", ").toStdString());
            EXPECT_TRUE(readFile(stored.last()).contains("New text.")) << stored.last().toStdString();
            EXPECT_TRUE(toasts.isEmpty()) << toasts.join(", ").toStdString();
        }
    }
}

// EPUB names too long for their text's ".txt" that are alike up to the cut are different books:
// neither is offered to overwrite the other. A file of the user's in a long name's place makes the
// book take the next number, shortened to fit.
TEST_F(FileManageTest, LongNamesAlikeUpToTheCutStayApart)
{
    const QByteArray epub = epub_build::book("Alike", "Author", {"<h1>One</h1><p>Text.</p>"});
    QStringList stored;
    for (const QString &last : {QStringLiteral(u"甲"), QStringLiteral(u"乙")}) {
        const size_t before = books.finished.size();
        import({source(nameOfBytes(255, ".epub", last), epub)}, before + 1);
        ASSERT_EQ(books.finished.size(), before + 1);
        ASSERT_NE(books.finished.back(), nullptr);
        stored.append(books.finished.back()->localPathList->first());
    }
    EXPECT_TRUE(questions.isEmpty());
    EXPECT_NE(stored[0], stored[1]);
    EXPECT_EQ(fileNameOf(stored[0]).left(70), fileNameOf(stored[1]).left(70));

    for (const QString extension : {".txt", ".epub"}) {
        SCOPED_TRACE(extension.toStdString());
        const QString name = nameOfBytes(255, extension, QStringLiteral(u"丙"));
        const QString taken = docs() + "/" + BookImport::storedName(name, 0, 255);
        writeFile(taken, "mine");
        const size_t before = books.finished.size();
        import({source(name, extension == ".epub" ? epub : QByteArray("第一章 开始\n正文。\n"))}, before + 1);
        ASSERT_EQ(books.finished.size(), before + 1);
        ASSERT_NE(books.finished.back(), nullptr);
        const QString numbered = BookImport::storedName(name, 1, 255);
        EXPECT_TRUE(numbered.endsWith(" (1)" + extension)) << numbered.toStdString();
        EXPECT_EQ(books.finished.back()->localPathList->first().toStdString(),
                  (docs() + "/" + numbered).toStdString());
        EXPECT_TRUE(QFile::exists(docs() + "/" + numbered));
        EXPECT_EQ(readFile(taken), QByteArray("mine"));
        EXPECT_TRUE(questions.isEmpty());
    }
}

// A book that cannot be written is not one that cannot be read: the user is told which file failed
// and why, and nothing is left.
TEST_F(FileManageTest, AFailedWriteNamesTheFileAndTheCause)
{
    const QString notAFolder = temp.filePath("file");
    writeFile(notAFolder, "a file where the documents folder should be");
    viewModel.setDocumentPath(notAFolder);
    const QByteArray epub = epub_build::book("Title", "Author", {"<h1>One</h1><p>Text.</p>"});
    for (const auto &[name, bytes] : {std::pair<QString, QByteArray>{"book.txt", "第一章 开始\n正文。\n"},
                                      std::pair<QString, QByteArray>{"book.epub", epub}}) {
        SCOPED_TRACE(name.toStdString());
        toasts.clear();
        const size_t before = books.finished.size();
        testing::internal::CaptureStdout();
        import({source(name, bytes)}, before + 1);
        const std::string log = testing::internal::GetCapturedStdout();
        ASSERT_EQ(books.finished.size(), before + 1);
        EXPECT_EQ(books.finished.back(), nullptr);
        ASSERT_EQ(toasts.size(), 1);
        // The app's words around the path and the system's reason; the log keeps its own.
        EXPECT_EQ(toasts[0], "文件导入失败: 无法写入 " + notAFolder + "/" + name + "（"
                                 + QString::fromLocal8Bit(std::strerror(ENOTDIR)) + "）");
        EXPECT_NE(log.find(("cannot write " + notAFolder + "/" + name + ": ").toStdString()), std::string::npos) << log;
    }
    EXPECT_EQ(readFile(notAFolder), QByteArray("a file where the documents folder should be"));
}

// The tree's shape and its sentences' texts.
QByteArray treeOf(const BookInfoModel &book, const BookDataModel &tree)
{
    return book_test::treeDigest(book, tree) + book_test::sentenceTexts(tree).toUtf8();
}

QByteArray treeFromText(const BookInfoModel &record, const QString &text)
{
    auto book = std::make_shared<BookInfoModel>(record);
    const auto tree = BookDataParser::generateBookDataModel(book, std::make_shared<const QString>(text));
    return tree ? treeOf(*book, *tree) : QByteArray();
}

TEST_F(FileManageTest, AnImportCachesItsTextForLaterOpeningsAndDeletionRemovesTheCache)
{
    const book_test::CacheEveryCopy large;
    const QByteArray bytes = "第一章 开始\n他说：“走吧。”她笑了！\n第二章 终\n最后一句。\n";
    import({source("book.txt", bytes)}, 1);
    ASSERT_EQ(books.finished.size(), 1u);
    const std::shared_ptr<BookInfoModel> book = books.finished[0];
    const QString copy = book->localPathList->last();
    BookTextCache::waitForWrites();
    const QString cache = BookTextCache::filePath(copy);
    ASSERT_TRUE(QFile::exists(cache));
    const QString imported = TextDecoder::readUtf8File(copy);

    // The first opening takes the text the import handed over.
    const auto first = book_test::await(viewModel.generateBookDataModel(book));
    ASSERT_TRUE(first);
    EXPECT_EQ(treeOf(*book, *first), treeFromText(*book, imported));

    // The copy's bytes changed behind its unchanged size, time and inode: only a read of the
    // cache still gives the imported text, so a later opening that gives it read the cache.
    struct stat before {};
    ASSERT_EQ(::stat(QFile::encodeName(copy).constData(), &before), 0);
    QByteArray changed = bytes;
    changed.replace("开始", "结束");
    {
        QFile file(copy);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_EQ(file.write(changed), changed.size());
    }
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(copy).constData(), times, 0), 0);
    const auto again = std::make_shared<BookInfoModel>(*book);
    const auto second = book_test::await(viewModel.generateBookDataModel(again));
    ASSERT_TRUE(second);
    EXPECT_EQ(treeOf(*again, *second), treeFromText(*book, imported));

    run(viewModel.deleteFile(*book->localPathList));
    EXPECT_FALSE(QFile::exists(copy));
    EXPECT_FALSE(QFile::exists(cache));
}

// A book whose decoding is quick is decoded at every opening: a cache would cost more disk than
// it saves time.
TEST_F(FileManageTest, ASmallBookGetsNoTextCache)
{
    import({source("book.txt", "第一章 开始\n他说：“走吧。”\n")}, 1);
    ASSERT_EQ(books.finished.size(), 1u);
    const std::shared_ptr<BookInfoModel> book = books.finished[0];
    ASSERT_TRUE(book_test::await(viewModel.generateBookDataModel(std::make_shared<BookInfoModel>(*book))));
    BookTextCache::waitForWrites();
    EXPECT_FALSE(QFile::exists(BookTextCache::filePath(book->localPathList->last())));
}

// A book imported over another of the same size in the same place never opens from the old
// book's cache, even when the old cache is still there.
TEST_F(FileManageTest, ABookImportedOverAnotherNeverOpensFromItsCache)
{
    const book_test::CacheEveryCopy large;
    import({source("book.txt", "第一章 旧\n旧的正文。\n")}, 1);
    ASSERT_EQ(books.finished.size(), 1u);
    const QString copy = books.finished[0]->localPathList->last();
    BookTextCache::waitForWrites();
    const QByteArray oldCache = readFile(BookTextCache::filePath(copy));
    ASSERT_FALSE(oldCache.isEmpty());

    import({source("book.txt", "第一章 新\n新的正文。\n", "other")}, 2);
    ASSERT_EQ(questions.size(), 1);
    answers.back()(true);
    test_support::spinUntil([&] { return books.finished.size() >= 2; });
    ASSERT_EQ(books.finished.size(), 2u);
    BookTextCache::waitForWrites();
    writeFile(BookTextCache::filePath(copy), oldCache);

    const std::shared_ptr<BookInfoModel> book = books.finished[1];
    const auto tree = book_test::await(
        viewModel.generateBookDataModel(std::make_shared<BookInfoModel>(*book)));
    ASSERT_TRUE(tree);
    EXPECT_EQ(treeOf(*book, *tree), treeFromText(*book, QStringLiteral(u"第一章 新\n新的正文。\n")));
}

TEST_F(FileManageTest, DeleteFileSkipsMissingPathsAndStopsAtAFailure)
{
    writeFile(docs() + "/one.txt", "1");
    run(viewModel.deleteFile({docs() + "/one.txt", docs() + "/none.txt"}));
    EXPECT_FALSE(QFile::exists(docs() + "/one.txt"));
    // An EPUB's text goes first: one that cannot be deleted keeps its copy, the file after it.
    QDir(docs()).mkpath("dir.epub.txt/inner");
    writeFile(docs() + "/dir.epub", "2");
    EXPECT_TRUE(toasts.isEmpty()) << toasts.join('\n').toStdString();
    EXPECT_ANY_THROW(run(viewModel.deleteFile({docs() + "/dir.epub", docs() + "/dir.epub.txt"})));
    EXPECT_TRUE(QFile::exists(docs() + "/dir.epub"));
    // The user hears which files stayed, and why.
    ASSERT_EQ(toasts.size(), 1);
    EXPECT_TRUE(toasts[0].startsWith("书籍已删除, 以下文件保留在原处: " + docs() + "/dir.epub.txt（")) << toasts[0].toStdString();
    EXPECT_TRUE(toasts[0].endsWith("; " + docs() + "/dir.epub（其文本未能删除）")) << toasts[0].toStdString();
    QDir(docs()).rmdir("dir.epub.txt/inner");
    QDir(docs()).rmdir("dir.epub.txt");
    run(viewModel.deleteFile({docs() + "/dir.epub", docs() + "/dir.epub.txt"}));
    EXPECT_FALSE(QFile::exists(docs() + "/dir.epub"));
}

} // namespace

#include "FileManageTest.moc"
