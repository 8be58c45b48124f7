// The library's store on a folder it cannot write and on a full disk: the user is told once and
// why, an import is not reported done without its record, and the file on disk stays whole.

#include "TestSupport.h"

#include "base/widget/ToastUtils.h"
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
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <unistd.h>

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
bool makeReadOnly(const QString &dir)
{
    if (mountTmpfs(dir, MS_RDONLY, "size=64k"))
        return true;
    return ::geteuid() != 0
        && QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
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
    if (!makeReadOnly(config))
        GTEST_SKIP() << "no read-only folder can be made here";
    Preferences store(config + "/preferences.json");
    QStringList told;
    store.setFailureNotice([&](const QString &reason) { told.append(reason); });
    store.setString("kBookListKey", "a book");
    EXPECT_FALSE(store.flush());
    store.setString("kCurrentReadBookKey", "a book");
    EXPECT_FALSE(store.flush());
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told[0].contains("Read-only file system") || told[0].contains("Permission denied"))
        << told[0].toStdString();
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
        QStringList told;
        store.setFailureNotice([&](const QString &reason) { told.append(reason); });
        store.setString("kBookListKey", QString(size, 'x'));
        EXPECT_FALSE(store.flush());
        ASSERT_EQ(told.size(), 1);
        EXPECT_TRUE(told[0].contains("No space left on device")) << told[0].toStdString();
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

// An import while the library cannot be saved fails as an import, leaves no copy and lists no
// book that a restart would lose; the page tells why once.
TEST_F(StoreFailureTest, AnImportIsNotDoneWithoutItsRecordStored)
{
    if (!makeReadOnly(config))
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
    ChapterViewModel chapter;
    FileManageViewModel files;
    Finished listener;
    files.setDocumentPath(temp.filePath("docs"));
    QStringList toasts;
    files.setToast([&](const QString &text) { toasts.append(text); });
    auto registry = BusinessDelegator::create();
    registry->init({&chapter, &files, &listener});
    ASSERT_TRUE(test_support::spinUntil([&] {
        time.runDue();
        return chapter.loaded();
    }));

    for (int attempt = 0; attempt < 2; ++attempt) {
        files.importLocalFile({book});
        ASSERT_TRUE(test_support::spinUntil([&] { return listener.books.size() > attempt; }, 30000));
        EXPECT_EQ(listener.books.last(), nullptr);
    }
    EXPECT_EQ(toasts, QStringList({"文件导入失败, 请重试", "文件导入失败, 请重试"}));
    EXPECT_TRUE(chapter.bookList().isEmpty());
    EXPECT_TRUE(QDir(temp.filePath("docs")).entryList(QDir::Files | QDir::Hidden).isEmpty());
    QStringList shown = ToastUtils::fToast().waiting();
    shown.prepend(ToastUtils::fToast().message());
    ASSERT_EQ(shown.size(), 1) << shown.join(" | ").toStdString();
    EXPECT_TRUE(shown[0].startsWith("书库无法保存")) << shown[0].toStdString();
    EXPECT_TRUE(shown[0].contains(config + "/preferences.json"));

    for (BaseChangeNotifier *member : std::initializer_list<BaseChangeNotifier *>{&chapter, &files, &listener})
        member->dispose();
    ToastUtils::fToast().clear();
    ToastUtils::injectContext(nullptr);
}

} // namespace
