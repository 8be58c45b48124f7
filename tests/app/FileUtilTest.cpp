#include "BookTestSupport.h"

#include "base/utils/SecureStore.h"
#include "framework/core/Preferences.h"
#include "framework/utils/FileUtil.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

#include <sys/stat.h>

namespace {

// The permission bits of a file, as ls shows them.
unsigned modeOf(const QString &path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return 01000;
    return st.st_mode & 0777;
}

void writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(content);
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "<missing>";
    return file.readAll();
}

// Every entry below `root` (links not followed), as relative paths with a "/" after folders
// and "@" after links.
QStringList listTree(const QString &root)
{
    QStringList entries;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        QString name = QDir(root).relativeFilePath(info.filePath());
        if (info.isSymLink())
            name += QLatin1Char('@');
        else if (info.isDir())
            name += QLatin1Char('/');
        entries.append(name);
    }
    entries.sort();
    return entries;
}

class FileUtilTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString path(const QString &relative) const { return dir.filePath(relative); }

    QTemporaryDir dir;
};

TEST_F(FileUtilTest, CopiesAFileAndReplacesAFileAlreadyThere)
{
    writeFile(path("a.txt"), "alpha");
    EXPECT_TRUE(FileUtil::copy(path("a.txt"), path("b.txt")));
    EXPECT_EQ(readFile(path("b.txt")), "alpha");

    writeFile(path("c.txt"), "a longer old content that must go");
    EXPECT_TRUE(FileUtil::copy(path("a.txt"), path("c.txt")));
    EXPECT_EQ(readFile(path("c.txt")), "alpha");
    EXPECT_EQ(readFile(path("a.txt")), "alpha"); // the source stays
    EXPECT_EQ(listTree(dir.path()), (QStringList{"a.txt", "b.txt", "c.txt"}));
}

TEST_F(FileUtilTest, CopiesAnEmptyFileAndKeepsItsPermissions)
{
    writeFile(path("empty"), "");
    QFile::setPermissions(path("empty"), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    EXPECT_TRUE(FileUtil::copy(path("empty"), path("copy")));
    EXPECT_EQ(readFile(path("copy")), "");
    EXPECT_EQ(modeOf(path("copy")), 0600u);
    QFile::setPermissions(path("empty"), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                             | QFileDevice::ExeOwner | QFileDevice::ReadOther);
    EXPECT_TRUE(FileUtil::copy(path("empty"), path("copy")));
    EXPECT_EQ(modeOf(path("copy")), 0704u);
}

TEST_F(FileUtilTest, AMissingSourceCopiesNothingAndAnswersFalse)
{
    QDir().mkpath(path("target"));
    EXPECT_FALSE(FileUtil::copy(path("missing"), path("target")));
    EXPECT_FALSE(FileUtil::copy(path("missing"), path("target/new.txt")));
    EXPECT_EQ(listTree(dir.path()), (QStringList{"target/"}));
}

TEST_F(FileUtilTest, ADirectoryIntoAnExistingDirectoryCopiesTheWholeTree)
{
    writeFile(path("src/top.txt"), "top");
    writeFile(path("src/.hidden"), "hidden");
    writeFile(path("src/sub/deep/leaf.bin"), QByteArray("\0\1\2", 3));
    QDir().mkpath(path("src/empty"));
    QDir().mkpath(path("dst/sub")); // an existing folder is filled, not an error
    writeFile(path("dst/keep.txt"), "kept");

    EXPECT_TRUE(FileUtil::copy(path("src"), path("dst")));
    EXPECT_EQ(listTree(path("dst")),
              (QStringList{".hidden", "empty/", "keep.txt", "sub/", "sub/deep/",
                           "sub/deep/leaf.bin", "top.txt"}));
    EXPECT_EQ(readFile(path("dst/sub/deep/leaf.bin")), QByteArray("\0\1\2", 3));
    EXPECT_EQ(readFile(path("dst/keep.txt")), "kept");
    // Nothing was taken from the source.
    EXPECT_EQ(listTree(path("src")), (QStringList{".hidden", "empty/", "sub/", "sub/deep/",
                                                  "sub/deep/leaf.bin", "top.txt"}));
    EXPECT_TRUE(FileUtil::copyDirectory(path("src"), path("dst")));
}

TEST_F(FileUtilTest, ADirectoryIntoAMissingDirectoryCopiesNothingAndAnswersFalse)
{
    writeFile(path("src/a.txt"), "a");
    EXPECT_FALSE(FileUtil::copy(path("src"), path("nowhere")));
    EXPECT_FALSE(FileUtil::copyDirectory(path("src"), path("nowhere")));
    EXPECT_FALSE(QFileInfo::exists(path("nowhere")));
}

TEST_F(FileUtilTest, SymbolicLinksInsideTheTreeAreSkippedNotFollowed)
{
    writeFile(path("outside/secret.txt"), "secret");
    writeFile(path("src/real.txt"), "real");
    ASSERT_TRUE(QFile::link(path("outside/secret.txt"), path("src/file-link")));
    ASSERT_TRUE(QFile::link(path("outside"), path("src/dir-link")));
    ASSERT_TRUE(QFile::link(path("no-such-target"), path("src/broken-link")));
    QDir().mkpath(path("dst"));

    EXPECT_TRUE(FileUtil::copy(path("src"), path("dst")));
    EXPECT_EQ(listTree(path("dst")), (QStringList{"real.txt"}));
    EXPECT_EQ(listTree(path("outside")), (QStringList{"secret.txt"}));
}

TEST_F(FileUtilTest, NeverWritesThroughALinkAtTheTarget)
{
    writeFile(path("outside/victim.txt"), "untouched");
    writeFile(path("src/sub/victim.txt"), "attack");
    writeFile(path("src/file.txt"), "new");
    QDir().mkpath(path("dst"));
    ASSERT_TRUE(QFile::link(path("outside"), path("dst/sub")));
    ASSERT_TRUE(QFile::link(path("outside/victim.txt"), path("dst/file.txt")));

    EXPECT_FALSE(FileUtil::copyDirectory(path("src"), path("dst")));
    EXPECT_FALSE(FileUtil::copy(path("src/file.txt"), path("dst/file.txt")));
    EXPECT_EQ(readFile(path("outside/victim.txt")), "untouched");
    EXPECT_EQ(listTree(path("outside")), (QStringList{"victim.txt"}));
}

TEST_F(FileUtilTest, RefusesATargetInsideTheSource)
{
    writeFile(path("src/a.txt"), "a");
    QDir().mkpath(path("src/inner"));
    EXPECT_FALSE(FileUtil::copyDirectory(path("src"), path("src/inner")));
    EXPECT_FALSE(FileUtil::copyDirectory(path("src"), path("src")));
    EXPECT_EQ(listTree(path("src")), (QStringList{"a.txt", "inner/"}));
}

TEST_F(FileUtilTest, StopsAtTheFirstFailingEntryAndAnswersFalse)
{
    writeFile(path("src/a/file.txt"), "a");
    writeFile(path("src/b.txt"), "b");
    QDir().mkpath(path("dst"));
    writeFile(path("dst/a"), "a file where the folder would go");
    EXPECT_FALSE(FileUtil::copy(path("src"), path("dst")));
    EXPECT_EQ(readFile(path("dst/a")), "a file where the folder would go");
    EXPECT_FALSE(QFileInfo::exists(path("dst/b.txt")));
}

TEST_F(FileUtilTest, AFileIntoAnUnwritablePlaceAnswersFalse)
{
    writeFile(path("a.txt"), "a");
    EXPECT_FALSE(FileUtil::copy(path("a.txt"), path("missing-folder/a.txt")));
    QDir().mkpath(path("folder"));
    // A folder at the target is not replaced by a file.
    EXPECT_FALSE(FileUtil::copy(path("a.txt"), path("folder")));
    EXPECT_TRUE(QFileInfo(path("folder")).isDir());
}

// A record is rewritten in place only over a file of its own size: a kill between the write and
// a cut could otherwise leave the new record before the old one's tail. Every other file (missing,
// longer, shorter) is replaced whole by a new one, and each reads back exactly as written.
TEST_F(FileUtilTest, OverwritesInPlaceOnlyAFileOfTheSameSize)
{
    const struct {
        const char *name;
        std::optional<QByteArray> before;
        bool inPlace;
    } cases[] = {
        {"missing, in a missing folder", std::nullopt, false},
        {"same size", QByteArray(8, 'o'), true},
        {"longer", QByteArray(20, 'o'), false},
        {"shorter", QByteArray(3, 'o'), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = path(QString::fromUtf8(c.name) + "/record");
        struct stat old {};
        if (c.before) {
            writeFile(file, *c.before);
            ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &old), 0);
        }
        ASSERT_TRUE(FileUtil::overwriteFile(file, "12345678"));
        EXPECT_EQ(readFile(file), "12345678");
        struct stat now {};
        ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &now), 0);
        EXPECT_EQ(c.before && now.st_ino == old.st_ino, c.inPlace);
        EXPECT_EQ(listTree(path(QString::fromUtf8(c.name))), QStringList{"record"});
    }
}

// The config folder holds the library and the secrets: whichever writer makes it first makes it
// readable by the user only, folders above it included; a folder already there keeps its rights.
TEST_F(FileUtilTest, TheConfigFolderIsPrivateWhicheverWriterMakesItFirst)
{
    struct Case {
        const char *writer;
        std::function<void(const QString &file)> write;
    };
    const QList<Case> cases = {
        {"preference store",
         [](const QString &file) {
             Preferences store(file);
             store.setString("k", "v");
             EXPECT_TRUE(store.flush());
         }},
        {"secret store",
         [](const QString &file) {
             SecureStore::useFileOnly(file);
             auto writing = [](QString key) -> QCoro::Task<bool> {
                 co_await SecureStore::write(key, "secret");
                 co_return true;
             };
             EXPECT_TRUE(book_test::await(writing("token")));
             SecureStore::useFileOnly({});
         }},
        {"folder maker", [](const QString &file) { EXPECT_TRUE(FileUtil::makePrivatePath(QFileInfo(file).absolutePath())); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.writer);
        const QString home = path(c.writer);
        ASSERT_TRUE(QDir().mkpath(home));
        ASSERT_TRUE(QFile::setPermissions(home, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                                     | QFileDevice::ReadGroup | QFileDevice::ExeGroup
                                                     | QFileDevice::ReadOther | QFileDevice::ExeOther));
        c.write(home + "/.config/quorvel/store.json");
        EXPECT_TRUE(QFileInfo::exists(home + "/.config/quorvel/store.json") || QString(c.writer) == "folder maker");
        EXPECT_EQ(modeOf(home + "/.config"), 0700u);
        EXPECT_EQ(modeOf(home + "/.config/quorvel"), 0700u);
        EXPECT_EQ(modeOf(home), 0755u);
    }
    writeFile(path("plain"), "a file");
    EXPECT_FALSE(FileUtil::makePrivatePath(path("plain/below")));
}

} // namespace
