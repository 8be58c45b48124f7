/*
 * Tests XLog::zipXLog against a temporary documents directory. Each case builds the log folder,
 * runs the archiver to its end through zip, then checks the path given to the callback and reads
 * the archive back with libzip. readArchive keys the entries by name and keeps each one's content,
 * modification time and Unix mode. The fixture points LogPlugin at its own documents directory in
 * SetUp and clears it again in TearDown, so logFolder is always inside the test's own temporary
 * tree. The cases cover which files are packed, where the archive goes, what a repeated call does,
 * and failure when the folder is missing.
 */
#include "BookTestSupport.h"
#include "NativeChannelHarness.h"

#include "log_plugin/LogPlugin.h"
#include "log_plugin/XLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <zip.h>

#include <sys/stat.h>
#include <utime.h>

#include <gtest/gtest.h>

#include <map>

namespace {

using namespace native_channels;

// One entry as read back; mode holds only the Unix mode bits, already shifted down from the
// external attributes.
struct ArchivedFile {
    QByteArray content;
    time_t mtime = 0;
    zip_uint32_t mode = 0;
};

// The entries of a ZIP archive as libzip reads them, by name; nothing when it cannot be opened.
std::optional<std::map<std::string, ArchivedFile>> readArchive(const QString &path)
{
    int error = 0;
    // ZIP_CHECKCONS makes libzip check the archive's consistency on open, so a malformed archive
    // gives nullopt instead of entries.
    zip_t *archive = zip_open(path.toUtf8().constData(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (!archive)
        return std::nullopt;
    std::map<std::string, ArchivedFile> entries;
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
        zip_stat_t stat;
        zip_stat_index(archive, zip_uint64_t(i), 0, &stat);
        // operator[] creates the entry on first sight of a name, so entries with the same name end
        // up in one slot.
        ArchivedFile &entry = entries[stat.name];
        entry.mtime = stat.mtime;
        zip_uint8_t system = 0;
        zip_file_get_external_attributes(archive, zip_uint64_t(i), 0, &system, &entry.mode);
        // An archive written on a Unix host keeps st_mode in the high 16 bits, so a regular file
        // with 0640 reads back as S_IFREG | 0640.
        entry.mode >>= 16;
        // The buffer is sized to the uncompressed size first, so the single zip_fread can fill it
        // in place.
        entry.content.resize(qsizetype(stat.size));
        zip_file_t *file = zip_fopen_index(archive, zip_uint64_t(i), 0);
        zip_fread(file, entry.content.data(), stat.size);
        zip_fclose(file);
    }
    zip_close(archive);
    return entries;
}

using book_test::writeFile;

// A documents directory of the test's own; the log folder in it is made by each case.
class LogArchiveTest : public testing::Test {
protected:
    void SetUp() override { LogPlugin::setDocumentsDirectory(_documents.path()); }
    void TearDown() override { LogPlugin::setDocumentsDirectory({}); }

    QString logFolder() const { return _documents.path() + "/log"; }

    // Runs the archive to its end; answers the paths the callback got.
    Outcome<bool> zip(QStringList *calls)
    {
        // finish drives the Outcome to completion; the callback appends every path it is given, so
        // a test can count the calls.
        return finish(XLog::zipXLog([calls](const QString &path) { calls->append(path); }));
    }

    QTemporaryDir _documents;
    // A second temporary tree outside the documents directory, used as the target of symbolic
    // links from the log folder.
    QTemporaryDir _outside;
};

TEST_F(LogArchiveTest, PacksOnlyTheRegularXlogFilesIntoAPrivateDirectory)
{
    // A directory whose name ends in .xlog, so the test shows that the suffix alone is not enough
    // to be packed.
    ASSERT_TRUE(QDir().mkpath(logFolder() + "/nested.xlog"));
    writeFile(logFolder() + "/2024-06-07.xlog", "line one\nline two\n");
    writeFile(logFolder() + "/today.xlog", QByteArray(100000, 'x'));
    writeFile(logFolder() + "/notes.txt", "not a log");
    writeFile(logFolder() + "/old.xlog.bak", "not a log either");
    writeFile(logFolder() + "/nested.xlog/inner.xlog", "not directly in the folder");
    writeFile(_outside.path() + "/secret.xlog", "outside the log folder");
    ASSERT_TRUE(QFile::link(_outside.path() + "/secret.xlog", logFolder() + "/secret.xlog"));
    ASSERT_TRUE(QFile::link(_outside.path() + "/missing.xlog", logFolder() + "/dangling.xlog"));
    // A fixed time and mode are set so that both can be compared after they pass through the
    // archive.
    const time_t mtime = 1717750000;
    const utimbuf times{mtime, mtime};
    ASSERT_EQ(::utime(QFile::encodeName(logFolder() + "/2024-06-07.xlog").constData(), &times), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(logFolder() + "/2024-06-07.xlog").constData(), 0640), 0);

    QStringList calls;
    Outcome<bool> outcome = zip(&calls);
    ASSERT_TRUE(outcome.value) << outcome.otherError;
    ASSERT_EQ(calls.size(), 1);

    const QFileInfo archive(calls[0]);
    EXPECT_EQ(archive.fileName(), "xlog.zip");
    // The archive's directory must equal its own canonical path, so no symbolic link lies on the
    // way to it.
    EXPECT_EQ(archive.dir().absolutePath(), QDir(archive.dir().absolutePath()).canonicalPath());
    EXPECT_EQ(QFileInfo(archive.dir().absolutePath()).dir().canonicalPath(),
              QDir(QDir::tempPath()).canonicalPath());
    struct stat folder {};
    ASSERT_EQ(::stat(QFile::encodeName(archive.dir().absolutePath()).constData(), &folder), 0);
    // Only the owner may read, write or enter the archive's directory.
    EXPECT_EQ(folder.st_mode & 0777, 0700u);

    std::optional<std::map<std::string, ArchivedFile>> entries = readArchive(calls[0]);
    ASSERT_TRUE(entries);
    // Only 2024-06-07.xlog and today.xlog count: the subdirectory, other suffixes, the file inside
    // nested.xlog and both links are all left out.
    ASSERT_EQ(entries->size(), 2u);
    const ArchivedFile &dated = entries->at("2024-06-07.xlog");
    EXPECT_EQ(dated.content, "line one\nline two\n");
    // ZIP times have a resolution of two seconds.
    EXPECT_LE(std::abs(double(dated.mtime - mtime)), 2.0);
    EXPECT_EQ(dated.mode, zip_uint32_t(S_IFREG | 0640));
    EXPECT_EQ(entries->at("today.xlog").content, QByteArray(100000, 'x'));
}

TEST_F(LogArchiveTest, AnEmptyFolderStillYieldsAnArchiveAndTheNextCallReplacesIt)
{
    ASSERT_TRUE(QDir().mkpath(logFolder()));
    writeFile(logFolder() + "/first.xlog", "first");
    QStringList calls;
    ASSERT_TRUE(zip(&calls).value);
    ASSERT_TRUE(QFile::remove(logFolder() + "/first.xlog"));

    // With the folder now empty, a second call still succeeds and reports the same path, and the
    // empty archive replaces the first.
    ASSERT_TRUE(zip(&calls).value);
    ASSERT_EQ(calls.size(), 2);
    EXPECT_EQ(calls[0], calls[1]);
    std::optional<std::map<std::string, ArchivedFile>> entries = readArchive(calls[1]);
    ASSERT_TRUE(entries);
    EXPECT_TRUE(entries->empty());

    writeFile(logFolder() + "/second.xlog", "second");
    ASSERT_TRUE(zip(&calls).value);
    entries = readArchive(calls[2]);
    ASSERT_TRUE(entries);
    EXPECT_EQ(entries->size(), 1u);
    EXPECT_EQ(entries->count("second.xlog"), 1u);
}

TEST_F(LogArchiveTest, AMissingFolderFailsWithoutCallingBack)
{
    QStringList calls;
    Outcome<bool> outcome = zip(&calls);
    EXPECT_FALSE(outcome.value);
    EXPECT_NE(outcome.otherError.find("cannot be listed"), std::string::npos)
        << outcome.otherError;
    EXPECT_TRUE(calls.isEmpty());
    // A failed run must not create the log folder.
    EXPECT_FALSE(QFileInfo::exists(logFolder()));
}

} // namespace
