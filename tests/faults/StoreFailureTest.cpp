// The library's store on a folder it cannot write and on a full disk: the user is told once and
// why, an import is not reported done without its record, and the file on disk stays whole.

#include "TestSupport.h"

#include "base/widget/ToastUtils.h"
#include "business/home/main/base/model/BookInfoModel.h"
#include "business/home/main/modules/chapter/BookPositions.h"
#include "business/home/main/modules/chapter/ChapterViewModel.h"
#include "business/home/main/modules/fileManage/FileManageEvent.h"
#include "business/home/main/modules/fileManage/FileManageViewModel.h"
#include "business/index/Index.h"
#include "framework/bind/BusinessDelegator.h"
#include "framework/core/BasePageState.h"
#include "framework/core/Preferences.h"
#include "framework/core/VirtualTimeSource.h"
#include "framework/utils/FileUtil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <utility>

namespace {

// A tmpfs at `dir` with `options`, seen only by this process (the test runs in a mount
// namespace of its own when it can); false where no such mount can be made.
bool mountTmpfs(const QString &dir, unsigned long flags, const char *options)
{
    if (qgetenv("QUORVEL_PRIVATE_MOUNTS") != "1")
        return false;
    return ::mount("tmpfs", QFile::encodeName(dir).constData(), "tmpfs", flags, options) == 0;
}

void unmount(const QString &dir)
{
    ::umount2(QFile::encodeName(dir).constData(), MNT_DETACH);
}

// A folder nobody may write into: a read-only mount, or for a user who is not root, its rights.
// Answers why a write there fails, as the system words it; nothing where neither can be made.
std::optional<QString> makeReadOnly(const QString &dir)
{
    if (mountTmpfs(dir, MS_RDONLY, "size=64k"))
        return QStringLiteral("Read-only file system");
    if (::geteuid() != 0 && QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::ExeOwner))
        return QStringLiteral("Permission denied");
    return std::nullopt;
}

// The toasts on screen and waiting, in order.
QStringList shownToasts()
{
    QStringList all = ToastUtils::fToast().waiting();
    if (!ToastUtils::fToast().message().isEmpty())
        all.prepend(ToastUtils::fToast().message());
    return all;
}

class StoreFailureTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(temp.isValid());
        config = temp.filePath("config");
        ASSERT_TRUE(QDir().mkpath(config));
    }
    void TearDown() override
    {
        Preferences::useFile(temp.filePath("elsewhere.json"));
        Preferences::instance().setFailureNotice({});
        unmount(config);
        QFile::setPermissions(config, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    QTemporaryDir temp;
    QString config;
};

TEST_F(StoreFailureTest, AFolderThatCannotBeWrittenIsToldOnceWithItsReason)
{
    const std::optional<QString> why = makeReadOnly(config);
    if (!why)
        GTEST_SKIP() << "no read-only folder can be made here";
    Preferences store(config + "/preferences.json");
    QList<Preferences::Failure> told;
    store.setFailureNotice([&](const Preferences::Failure &failure) { told.append(failure); });
    store.setString("kBookListKey", "a book");
    EXPECT_FALSE(store.flush());
    store.setString("kCurrentReadBookKey", "a book");
    EXPECT_FALSE(store.flush());
    ASSERT_EQ(told.size(), 1);
    EXPECT_EQ(told[0].kind, Preferences::Failure::Kind::writeFailed);
    EXPECT_EQ(told[0].file, config + "/preferences.json");
    EXPECT_EQ(told[0].reason, *why);
}

// A full disk: the write fails with the disk's own words, and the file keeps its last whole
// state instead of being replaced by a cut or empty one.
TEST_F(StoreFailureTest, AFullDiskSaysNoSpaceLeftAndKeepsTheFileWhole)
{
    if (!mountTmpfs(config, 0, "size=64k"))
        GTEST_SKIP() << "no small file system can be mounted here";
    const QString path = config + "/preferences.json";
    {
        Preferences store(path);
        store.setString("kBookListKey", "before");
        ASSERT_TRUE(store.flush());
    }
    for (int size : {200000, 10}) {
        SCOPED_TRACE(size);
        QFile filler(config + "/filler");
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Every block the disk has left.
        while (filler.write(QByteArray(4096, 'f')) > 0 && filler.flush()) {
        }
        filler.close();
        Preferences store(path);
        ASSERT_EQ(store.getString("kBookListKey"), "before");
        QList<Preferences::Failure> told;
        store.setFailureNotice([&](const Preferences::Failure &failure) { told.append(failure); });
        store.setString("kBookListKey", QString(size, 'x'));
        EXPECT_FALSE(store.flush());
        ASSERT_EQ(told.size(), 1);
        EXPECT_EQ(told[0].file, path);
        EXPECT_EQ(told[0].reason, "No space left on device");
        EXPECT_EQ(Preferences(path).getString("kBookListKey"), "before");
        // A book's copy the same way: whole or not at all.
        const QString copy = config + "/book.txt";
        if (!QFileInfo::exists(copy)) {
            QFile::remove(config + "/filler");
            QFile old(copy);
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            old.write("old copy");
            old.close();
            continue;
        }
        const QString source = temp.filePath("source.txt");
        {
            QFile file(source);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(QByteArray(size, 'n'));
        }
        EXPECT_FALSE(FileUtil::copy(source, copy));
        QFile kept(copy);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), "old copy");
        QFile::remove(config + "/filler");
    }
}

class Finished : public BaseChangeNotifier, public FileManageEvent {
public:
    void convertBookFinished(std::shared_ptr<BookInfoModel> book) override { books.append(book); }
    QList<std::shared_ptr<BookInfoModel>> books;
};

// The book list and the file import of the main page over a documents folder, the import's
// toasts collected.
struct Library {
    explicit Library(const QString &documents)
    {
        files.setDocumentPath(documents);
        files.setToast([this](const QString &text) { toasts.append(text); });
    }
    ~Library() { dispose(); }

    void start(VirtualTimeSource &time)
    {
        registry->init({&chapter, &files, &listener});
        ASSERT_TRUE(test_support::spinUntil([&] {
            time.runDue();
            return chapter.loaded();
        }));
    }

    void dispose()
    {
        if (std::exchange(disposed, true))
            return;
        for (BaseChangeNotifier *member : std::initializer_list<BaseChangeNotifier *>{&chapter, &files, &listener})
            member->dispose();
    }

    ChapterViewModel chapter;
    FileManageViewModel files;
    Finished listener;
    QStringList toasts;
    std::shared_ptr<BusinessDelegator> registry = BusinessDelegator::create();
    bool disposed = false;
};

// An import while the library cannot be saved fails as an import, leaves no copy and lists no
// book that a restart would lose; the page tells why once.
TEST_F(StoreFailureTest, AnImportIsNotDoneWithoutItsRecordStored)
{
    const std::optional<QString> why = makeReadOnly(config);
    if (!why)
        GTEST_SKIP() << "no read-only folder can be made here";
    VirtualTimeSource time;
    Preferences::useFile(config + "/preferences.json");
    Index::installStoreFailureNotice();
    ToastUtils::fToast().clear();
    BasePageState page;
    ToastUtils::injectContext(&page);

    QDir(temp.path()).mkpath("docs");
    const QString book = temp.filePath("book.txt");
    {
        QFile file(book);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("第一章 开始\n正文。\n");
    }
    Library library(temp.filePath("docs"));
    ASSERT_NO_FATAL_FAILURE(library.start(time));

    for (int attempt = 0; attempt < 2; ++attempt) {
        library.files.importLocalFile({book});
        ASSERT_TRUE(test_support::spinUntil([&] { return library.listener.books.size() > attempt; }, 30000));
        EXPECT_EQ(library.listener.books.last(), nullptr);
    }
    EXPECT_EQ(library.toasts, QStringList({"文件导入失败, 请重试", "文件导入失败, 请重试"}));
    EXPECT_TRUE(library.chapter.bookList().isEmpty());
    EXPECT_TRUE(QDir(temp.filePath("docs")).entryList(QDir::Files | QDir::Hidden).isEmpty());
    // The positions' folder would be made in the folder that cannot be written: they are lost
    // too.
    EXPECT_EQ(shownToasts(), QStringList{"书库无法保存: 无法写入 " + config + "/preferences.json（" + *why
                                         + "）; 书籍列表、设置和阅读进度的更改会在能写入时保存, 退出前仍不能写入则会丢失"});

    library.dispose();
    ToastUtils::fToast().clear();
    ToastUtils::injectContext(nullptr);
}

// A folder made read-only where it is: bound over itself and remounted read-only, or for a user
// who is not root, its rights; false where neither can be done.
bool makeReadOnlyInPlace(const QString &dir)
{
    const QByteArray path = QFile::encodeName(dir);
    if (qgetenv("QUORVEL_PRIVATE_MOUNTS") == "1")
        return ::mount(path.constData(), path.constData(), nullptr, MS_BIND, nullptr) == 0
            && ::mount(nullptr, path.constData(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    return ::geteuid() != 0 && QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
}

// A book removed from the panel while the documents folder is read-only leaves the list, and the
// user hears which file stayed, where, and the system's reason.
TEST_F(StoreFailureTest, ABookRemovedFromAReadOnlyDocumentsFolderTellsWhichFileStays)
{
    VirtualTimeSource time;
    Preferences::useFile(config + "/preferences.json");
    const QString docs = temp.filePath("docs");
    QDir().mkpath(docs);
    const QString source = temp.filePath("测试书.txt");
    {
        QFile file(source);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("第一章 开始\n正文。\n");
    }
    Library library(docs);
    ASSERT_NO_FATAL_FAILURE(library.start(time));
    const auto done = qScopeGuard([&] {
        library.dispose();
        unmount(docs);
        QFile::setPermissions(docs, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    });
    library.files.importLocalFile({source});
    ASSERT_TRUE(test_support::spinUntil([&] { return !library.listener.books.isEmpty(); }, 30000));
    ASSERT_TRUE(library.listener.books.last());
    const QString copy = docs + "/测试书.txt";
    ASSERT_TRUE(QFileInfo::exists(copy));
    if (!makeReadOnlyInPlace(docs))
        GTEST_SKIP() << "no read-only folder can be made here";

    ChapterViewModel &chapter = library.chapter;
    ASSERT_FALSE(chapter.renderList().isEmpty());
    bool removed = false;
    auto removal = [&]() -> QCoro::Task<void> {
        co_await chapter.onBookListDeleteClicked(chapter.renderList().first());
        removed = true;
    };
    removal();
    ASSERT_TRUE(test_support::spinUntil([&] { return removed; }));
    EXPECT_TRUE(chapter.bookList().isEmpty());
    EXPECT_TRUE(QFileInfo::exists(copy));
    const QStringList &toasts = library.toasts;
    ASSERT_EQ(toasts.size(), 1) << toasts.join(" | ").toStdString();
    EXPECT_TRUE(toasts[0] == "书籍已删除, 以下文件保留在原处: " + copy + "（Read-only file system）"
                || toasts[0] == "书籍已删除, 以下文件保留在原处: " + copy + "（Permission denied）")
        << toasts[0].toStdString();
}

// A disk too full for a new book's description: the toast names that file, not the main one, and
// says what is at stake; once there is room the next write stores the book, and a restart lists
// it.
TEST_F(StoreFailureTest, ADescriptionThatDoesNotFitIsNamedAndStoredOnceThereIsRoom)
{
    if (!mountTmpfs(config, 0, "size=256k"))
        GTEST_SKIP() << "no small file system can be mounted here";
    VirtualTimeSource time;
    const QString path = config + "/preferences.json";
    Preferences::useFile(path);
    Index::installStoreFailureNotice();
    ToastUtils::fToast().clear();
    BasePageState page;
    ToastUtils::injectContext(&page);
    const auto started = [&](ChapterViewModel &chapter, std::shared_ptr<BusinessDelegator> &registry) {
        registry = BusinessDelegator::create();
        registry->init({&chapter});
        time.runDue();
        return chapter.loaded();
    };
    {
        ChapterViewModel chapter;
        std::shared_ptr<BusinessDelegator> registry;
        ASSERT_TRUE(started(chapter, registry));
        ASSERT_TRUE(Preferences::instance().saveNow());
        QFile filler(config + "/filler");
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
        while (filler.write(QByteArray(4096, 'f')) > 0 && filler.flush()) {
        }
        filler.close();

        BookInfoModel::ChapterList chapters;
        for (int i = 0; i < 400; ++i) {
            auto one = std::make_shared<ChapterInfoModel>();
            one->index = i;
            one->name = QStringLiteral("第%1章").arg(i + 1);
            chapters.append(one);
        }
        chapter.convertBookFinished(std::make_shared<BookInfoModel>(BookInfoModel::Init{
            .name = "长书.txt", .localPathList = QStringList{config + "/长书.txt"}, .chapterList = chapters, .chapterIndex = 0}));
        EXPECT_FALSE(Preferences::instance().flush());
        const QString description = Preferences::instance().valueFilePath("kBookInfoModelPrefixKey-长书.txt");
        ASSERT_FALSE(description.isEmpty());
        EXPECT_EQ(shownToasts(), QStringList{"书库无法保存: 无法写入 " + description
                                             + "（No space left on device）; 书籍列表和设置的更改会在能写入时保存, "
                                               "退出前仍不能写入则会丢失"});

        // Room again: the next write takes what failed.
        ASSERT_TRUE(QFile::remove(config + "/filler"));
        EXPECT_TRUE(Preferences::instance().flush());
        chapter.dispose();
    }
    Preferences::useFile(path);
    {
        ChapterViewModel chapter;
        std::shared_ptr<BusinessDelegator> registry;
        ASSERT_TRUE(started(chapter, registry));
        EXPECT_EQ(chapter.bookList(), QStringList{"长书.txt"});
        ASSERT_TRUE(chapter.currentReadBookInfo());
        EXPECT_EQ(chapter.currentReadBookInfo()->chapterList->size(), 400);
        chapter.dispose();
    }
    ToastUtils::fToast().clear();
    ToastUtils::injectContext(nullptr);
}

// A home of two books whose main file is then found damaged, or replaced by a folder, where the
// main file cannot be written at all: the books taken back from their description files are
// listed for the session, the user is told what cannot be written and why, in the app's words,
// with the path once and only what will be lost, and no file of theirs changes.
TEST_F(StoreFailureTest, BooksTakenBackAreListedWhenTheMainFileCannotBeWritten)
{
    struct Case {
        const char *name;
        // Mounted before the home is made, for a disk that fills.
        bool smallDisk;
        // After the home is made: what keeps the main file from being written; false when it
        // cannot be done here.
        std::function<bool(const QString &folder)> prevent;
        // The toast that says so, for the main file's path.
        std::function<QString(const QString &path)> told;
    };
    // How the read-only folder was made, for the system's words.
    QString readOnlyWhy;
    const auto damage = [](const QString &folder) {
        QFile main(folder + "/preferences.json");
        return main.open(QIODevice::ReadWrite) && main.resize(main.size() - 40);
    };
    const QList<Case> cases = {
        {"a folder in the main file's place", false,
         [](const QString &folder) {
             return QFile::remove(folder + "/preferences.json") && QDir(folder).mkdir("preferences.json");
         },
         [](const QString &path) {
             return "书库无法保存: 无法读取 " + path + "（Is a directory）; 为不覆盖它, 本次书籍列表和设置的更改都不会保存";
         }},
        {"a read-only folder", false,
         [&](const QString &folder) {
             if (!damage(folder))
                 return false;
             const QByteArray path = QFile::encodeName(folder);
             if (qgetenv("QUORVEL_PRIVATE_MOUNTS") == "1") {
                 readOnlyWhy = "Read-only file system";
                 return ::mount(path.constData(), path.constData(), nullptr, MS_BIND, nullptr) == 0
                     && ::mount(nullptr, path.constData(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) == 0;
             }
             readOnlyWhy = "Permission denied";
             return ::geteuid() != 0
                 && QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
         },
         // The positions' records are on the same read-only mount; the folder's rights leave
         // their own folder writable.
         [&](const QString &path) {
             const QString lost = readOnlyWhy == "Read-only file system" ? "书籍列表、设置和阅读进度的更改"
                                                                          : "书籍列表和设置的更改";
             return "书库无法保存: " + path + " 已损坏, 也无法另存一份（" + readOnlyWhy + "）; 为不覆盖它, 本次" + lost
                 + "都不会保存";
         }},
        {"a full disk", true,
         [&](const QString &folder) {
             if (!damage(folder))
                 return false;
             QFile filler(folder + "/filler");
             if (!filler.open(QIODevice::WriteOnly))
                 return false;
             while (filler.write(QByteArray(4096, 'f')) > 0 && filler.flush()) {
             }
             return true;
         },
         // Kept aside under a second name, which takes no room; positions are written in place.
         [](const QString &path) {
             return "书库无法保存: 无法写入 " + path
                 + "（No space left on device）; 书籍列表和设置的更改会在能写入时保存, 退出前仍不能写入则会丢失";
         }},
    };
    const QStringList books = {"a.txt", "b.txt"};
    QStringList notMade;
    BasePageState page;
    ToastUtils::injectContext(&page);
    Index::installStoreFailureNotice();
    for (int i = 0; i < cases.size(); ++i) {
        const Case &c = cases[i];
        SCOPED_TRACE(c.name);
        const QString folder = temp.filePath(QStringLiteral("home%1").arg(i));
        ASSERT_TRUE(QDir().mkpath(folder));
        if (c.smallDisk && !mountTmpfs(folder, 0, "size=256k")) {
            notMade.append(c.name);
            continue;
        }
        {
            Preferences home(folder + "/preferences.json");
            for (const QString &name : books) {
                const BookInfoModel book(BookInfoModel::Init{.name = name,
                                                             .localPathList = QStringList{folder + "/" + name},
                                                             .chapterIndex = 0});
                home.setUtf8("kBookInfoModelPrefixKey-" + name, book.toJsonText());
            }
            home.setStringList("kBookListKey", books);
            ASSERT_TRUE(home.flush());
        }
        // Each book has its position record, as every imported one does.
        Preferences::useFile(folder + "/preferences.json");
        for (const QString &name : books)
            ASSERT_GT(BookPositions::save(BookInfoModel(BookInfoModel::Init{.name = name, .chapterIndex = 0})), 0);
        Preferences::useFile(temp.filePath("elsewhere.json"));
        QMap<QString, QByteArray> descriptions;
        const QDir valueFolder(folder + "/preferences.d");
        for (const QString &name : valueFolder.entryList(QDir::Files)) {
            QFile file(valueFolder.filePath(name));
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            descriptions.insert(name, file.readAll());
        }
        ASSERT_EQ(descriptions.size(), 2);
        if (!c.prevent(folder)) {
            unmount(folder);
            notMade.append(c.name);
            continue;
        }

        VirtualTimeSource time;
        Preferences::useFile(folder + "/preferences.json");
        ToastUtils::fToast().clear();
        {
            ChapterViewModel chapter;
            auto registry = BusinessDelegator::create();
            registry->init({&chapter});
            time.runDue();
            ASSERT_TRUE(chapter.loaded());
            EXPECT_EQ(chapter.bookList(), books);
            ASSERT_TRUE(chapter.currentReadBookInfo());
            EXPECT_EQ(chapter.currentReadBookInfo()->name, "a.txt");
            // A position read meanwhile.
            chapter.currentReadBookInfo()->paragraphIndex = 9;
            chapter.syncCurrentBookInfoThrottle();
            EXPECT_FALSE(Preferences::instance().flush());
            chapter.dispose();
        }
        QStringList shown = shownToasts();
        // In either order: a store that never writes tells at the first change, one whose write
        // fails once the write has failed.
        shown.sort();
        ASSERT_EQ(shown.size(), 2) << shown.join(" | ").toStdString();
        EXPECT_EQ(shown[0], c.told(folder + "/preferences.json"));
        EXPECT_TRUE(shown[1].startsWith("设置无法读取, 已重置") && shown[1].endsWith("已恢复 2 本书"))
            << shown[1].toStdString();
        // The position reached its record unless the toast names it among the losses.
        BookInfoModel read(BookInfoModel::Init{.name = "a.txt"});
        BookPositions::apply(read);
        EXPECT_EQ(read.paragraphIndex == 9, !shown[0].contains("阅读进度")) << shown[0].toStdString();
        for (auto it = descriptions.cbegin(); it != descriptions.cend(); ++it) {
            QFile file(valueFolder.filePath(it.key()));
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_EQ(file.readAll(), it.value());
        }
        Preferences::useFile(temp.filePath("elsewhere.json"));
        unmount(folder);
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    ToastUtils::fToast().clear();
    ToastUtils::injectContext(nullptr);
    if (!notMade.isEmpty())
        GTEST_SKIP() << "not made here: " << notMade.join(", ").toStdString();
}

} // namespace
