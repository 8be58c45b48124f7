// A book's description in the preference store lives in a file of its own: a change of any other
// key never rewrites it, a change of it never rewrites the others, an earlier store is moved over
// once and safely under kill -9, and a description file that cannot be read costs only itself.

#include "BookTestSupport.h"
#include "TestSupport.h"

#include "framework/core/Preferences.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

const QString kPrefix = QStringLiteral("kBookInfoModelPrefixKey-");

using book_test::readFile;
using book_test::writeFile;

struct FileId {
    ino_t inode = 0;
    qint64 modified = 0;
    bool operator==(const FileId &) const = default;
};

// Which file is at `path` and when it was last written: a rewrite in place or by rename shows.
FileId idOf(const QString &path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    return {st.st_ino, qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

unsigned modeOf(const QString &path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return 01000;
    return st.st_mode & 0777;
}

QString fileNameOf(const QString &key)
{
    return QString::fromLatin1(QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha1).toHex())
        + ".json";
}

QJsonObject entriesOf(const QString &path)
{
    return QJsonDocument::fromJson(readFile(path)).object()["entries"].toObject();
}

// A description of a book with `chapters` chapters, as the book list stores it.
QString description(const QString &name, int chapters)
{
    QString text = "{\"name\":\"" + name + "\",\"chapterList\":[";
    for (int i = 0; i < chapters; ++i)
        text += QStringLiteral("%1{\"index\":%2,\"name\":\"第%2章\"}").arg(i ? "," : "").arg(i);
    return text + "]}";
}

// The files in the value folder, temporary ones too.
QStringList valueFolderEntries(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

class PreferencesValueFileTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString file() const { return dir.filePath("preferences.json"); }
    QString folder() const { return dir.filePath("preferences.d"); }
    QString valueFile(const QString &key) const { return folder() + "/" + fileNameOf(key); }

    QTemporaryDir dir;
};

TEST_F(PreferencesValueFileTest, ADescriptionLivesInAFileOfItsOwnWrittenOnlyWhenItChanges)
{
    const QString key = kPrefix + "红楼梦.txt";
    const QString big = description("红楼梦.txt", 100000);
    Preferences store(file());
    store.setStringList("kBookListKey", {"红楼梦.txt"});
    store.setString(key, big);
    store.setString("kCurrentReadBookKey", "红楼梦.txt");
    ASSERT_TRUE(store.flush());

    // The main file names the value's file; the file holds the text itself, private.
    EXPECT_EQ(entriesOf(file())[key].toObject(),
              (QJsonObject{{"type", "stringFile"}, {"value", fileNameOf(key)}}));
    EXPECT_EQ(store.valueFilePath(key), valueFile(key));
    EXPECT_EQ(store.valueFilePath("kBookListKey"), QString());
    EXPECT_EQ(readFile(valueFile(key)), big.toUtf8());
    EXPECT_LT(QFileInfo(file()).size(), 4096);
    EXPECT_EQ(modeOf(valueFile(key)), 0600u);
    EXPECT_EQ(modeOf(folder()), 0700u);
    EXPECT_EQ(store.getString(key), big);
    EXPECT_EQ(store.keys(), (QStringList{key, "kBookListKey", "kCurrentReadBookKey"}));

    struct Change {
        const char *what;
        std::function<void()> change;
        bool mainWritten;
        bool valueWritten;
    };
    const QString changed = description("红楼梦.txt", 100001);
    const QList<Change> changes = {
        {"another key", [&] { store.setString("kCurrentReadBookKey", "x"); }, true, false},
        {"a new key", [&] { store.setInt("kTotalFocusTimeKey", 5); }, true, false},
        {"the description", [&] { store.setString(key, changed); }, false, true},
        // Its text no longer held in memory: the writer finds its file already holds it.
        {"the same description again", [&] { store.setString(key, changed); }, false, false},
    };
    for (const Change &c : changes) {
        SCOPED_TRACE(c.what);
        const FileId main = idOf(file());
        const FileId value = idOf(valueFile(key));
        const int mainWrites = store.writeCount();
        c.change();
        ASSERT_TRUE(store.flush());
        EXPECT_EQ(store.writeCount() > mainWrites, c.mainWritten);
        EXPECT_EQ(!(idOf(file()) == main), c.mainWritten);
        EXPECT_EQ(!(idOf(valueFile(key)) == value), c.valueWritten);
    }

    // Read back by a later start, from the file; once written it is read from there, not
    // held in memory.
    EXPECT_EQ(Preferences(file()).getString(key), changed);
    writeFile(valueFile(key), "{\"name\":\"edited on disk\"}");
    EXPECT_EQ(store.getString(key), QStringLiteral("{\"name\":\"edited on disk\"}"));

    // Removed: the main file forgets it, then its file goes.
    store.remove(key);
    EXPECT_FALSE(store.contains(key));
    ASSERT_TRUE(store.flush());
    EXPECT_FALSE(entriesOf(file()).contains(key));
    EXPECT_TRUE(valueFolderEntries(folder()).isEmpty());

    // A value that UTF-8 cannot carry (a lone surrogate) stays in the main file, as any other
    // key's value; another type under the key does too, and takes the file's place.
    const QString lone = QStringLiteral("{\"name\":\"") + QChar(0xD800) + "\"}";
    store.setString(key, lone);
    ASSERT_TRUE(store.flush());
    EXPECT_EQ(entriesOf(file())[key].toObject()["type"].toString(), "string");
    EXPECT_EQ(Preferences(file()).getString(key), lone);
    store.setString(key, big);
    ASSERT_TRUE(store.flush());
    store.setInt(key, 3);
    ASSERT_TRUE(store.flush());
    EXPECT_EQ(Preferences(file()).getInt(key), 3);
    EXPECT_TRUE(valueFolderEntries(folder()).isEmpty());
}

// A write that fails on the way (abandoned just before a rename, as a crash there would leave
// it) keeps both files as they were; the undone part goes out with the next write.
TEST_F(PreferencesValueFileTest, AFailedWriteLeavesBothFilesWholeAndIsDoneLater)
{
    const QString a = kPrefix + "a.txt";
    const QString b = kPrefix + "b.txt";
    Preferences store(file());
    store.setString(a, description("a.txt", 2));
    ASSERT_TRUE(store.flush());
    const QByteArray mainBefore = readFile(file());

    store.setAbandonWritesForTest(true);
    store.setString(a, description("a.txt", 3));
    store.setString(b, description("b.txt", 1));
    testing::internal::CaptureStdout();
    EXPECT_FALSE(store.flush());
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(readFile(file()), mainBefore);
    EXPECT_EQ(readFile(valueFile(a)), description("a.txt", 2).toUtf8());
    EXPECT_EQ(valueFolderEntries(folder()), QStringList{fileNameOf(a)});
    {
        Preferences reader(file());
        EXPECT_FALSE(reader.contains(b));
        EXPECT_EQ(reader.getString(a), description("a.txt", 2));
    }

    // The next write carries what the failed one left, with no new change.
    store.setAbandonWritesForTest(false);
    EXPECT_TRUE(store.flush());
    Preferences reader(file());
    EXPECT_EQ(reader.getString(a), description("a.txt", 3));
    EXPECT_EQ(reader.getString(b), description("b.txt", 1));
}

// A description handed over as UTF-8 is held and written as those bytes, through every path a
// text takes: the first write, an unchanged and a changed one, a failed write carried into the
// next; anything else given so is kept as the text it decodes to.
TEST_F(PreferencesValueFileTest, ADescriptionGivenAsUtf8IsWrittenAsItsBytes)
{
    const QString key = kPrefix + "红楼梦.txt";
    const QByteArray first = description("红楼梦.txt", 1000).toUtf8();
    Preferences store(file());
    store.setUtf8(key, first);
    EXPECT_EQ(store.getUtf8(key), first);
    EXPECT_EQ(store.getString(key), QString::fromUtf8(first));
    ASSERT_TRUE(store.flush());
    EXPECT_EQ(entriesOf(file())[key].toObject(),
              (QJsonObject{{"type", "stringFile"}, {"value", fileNameOf(key)}}));
    EXPECT_EQ(readFile(valueFile(key)), first);
    EXPECT_EQ(modeOf(valueFile(key)), 0600u);

    const FileId written = idOf(valueFile(key));
    store.setUtf8(key, first);
    ASSERT_TRUE(store.flush());
    EXPECT_EQ(idOf(valueFile(key)), written) << "the same bytes were written again";

    // A write that fails keeps the file as it was; the next one writes the new bytes.
    const QByteArray second = description("红楼梦.txt", 1001).toUtf8();
    store.setAbandonWritesForTest(true);
    store.setUtf8(key, second);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(store.flush());
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(readFile(valueFile(key)), first);
    EXPECT_EQ(store.getUtf8(key), second);
    store.setAbandonWritesForTest(false);
    ASSERT_TRUE(store.flush());
    EXPECT_EQ(readFile(valueFile(key)), second);
    EXPECT_EQ(Preferences(file()).getUtf8(key), second);

    // Bytes that are not UTF-8, and a key kept in the main file, take the text's way.
    const QByteArray broken = "{\"name\":\"\xff\"}";
    store.setUtf8(key, broken);
    store.setUtf8("kCurrentReadBookKey", "红楼梦.txt");
    ASSERT_TRUE(store.flush());
    Preferences reader(file());
    EXPECT_EQ(reader.getString(key), QString::fromUtf8(broken));
    EXPECT_EQ(reader.getString("kCurrentReadBookKey"), QStringLiteral("红楼梦.txt"));
    EXPECT_EQ(entriesOf(file())["kCurrentReadBookKey"].toObject()["type"].toString(), "string");
}

struct UnreadableRow {
    const char *name;
    // Does to the value's file what the case is about.
    std::function<void(const QString &path)> damage;
    const char *logged;
    // Nothing is there: the store tells it apart from a file that is there and cannot be read.
    bool missing;
};

void PrintTo(const UnreadableRow &row, std::ostream *os)
{
    *os << row.name;
}

class UnreadableValueFileTest : public PreferencesValueFileTest,
                                public testing::WithParamInterface<UnreadableRow> {
};

// A value file that cannot be read reads as no value, with a log line naming it; the key stays,
// its file is never written over or removed by other changes, and every other key reads on.
TEST_P(UnreadableValueFileTest, ReadsAsNoValueAndLosesNothingElse)
{
    const QString broken = kPrefix + "broken.txt";
    const QString good = kPrefix + "good.txt";
    {
        Preferences store(file());
        store.setStringList("kBookListKey", {"broken.txt", "good.txt"});
        store.setString(broken, description("broken.txt", 2));
        store.setString(good, description("good.txt", 2));
    }
    GetParam().damage(valueFile(broken));
    const QByteArray damaged = readFile(valueFile(broken));

    testing::internal::CaptureStdout();
    Preferences store(file());
    EXPECT_EQ(store.getString(broken), std::nullopt);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find(GetParam().logged), std::string::npos) << out;
    EXPECT_NE(out.find(fileNameOf(broken).toStdString()), std::string::npos) << out;
    EXPECT_TRUE(store.contains(broken));
    EXPECT_EQ(store.valueFileMissing(broken), GetParam().missing);
    EXPECT_FALSE(store.valueFileMissing(good));
    EXPECT_FALSE(store.valueFileMissing("kBookListKey"));
    EXPECT_EQ(store.getString(good), description("good.txt", 2));

    store.setString(good, description("good.txt", 3));
    store.setStringList("kBookListKey", {"broken.txt", "good.txt", "new.txt"});
    ASSERT_TRUE(store.flush());
    EXPECT_EQ(readFile(valueFile(broken)), damaged);
    EXPECT_EQ(entriesOf(file())[broken].toObject()["type"].toString(), "stringFile");
    EXPECT_EQ(Preferences(file()).getString(good), description("good.txt", 3));

    // Setting the key again (the book imported anew) replaces it; held before its write.
    store.setString(broken, description("broken.txt", 1));
    EXPECT_FALSE(store.valueFileMissing(broken));
    ASSERT_TRUE(store.flush());
    EXPECT_FALSE(store.valueFileMissing(broken));
    EXPECT_EQ(Preferences(file()).getString(broken), description("broken.txt", 1));
}

INSTANTIATE_TEST_SUITE_P(
    Files, UnreadableValueFileTest,
    testing::Values(UnreadableRow{"missing", [](const QString &path) { QFile::remove(path); }, "No such file", true},
                    UnreadableRow{"not_utf8", [](const QString &path) { writeFile(path, "{\"name\":\"\xff\xfe\"}"); },
                                  "not UTF-8", false},
                    // It leads nowhere, yet something is there that is not the store's to judge.
                    UnreadableRow{"a_link_to_nothing",
                                  [](const QString &path) {
                                      QFile::remove(path);
                                      QFile::link(path + ".gone", path);
                                  },
                                  "No such file", false}),
    [](const testing::TestParamInfo<UnreadableRow> &info) { return std::string(info.param.name); });

// A description's entry that names another file is refused, and the key's own file, when there,
// is what the key reads; it is never deleted for it, and the next write names it.
TEST_F(PreferencesValueFileTest, AnEntryNamingAnotherFileLeavesTheKeysOwnFileToBeRead)
{
    const QString key = kPrefix + "a.txt";
    QDir().mkpath(folder());
    writeFile(valueFile(key), description("a.txt", 2).toUtf8());
    writeFile(dir.filePath("x.json"), "not a description");
    writeFile(file(), QJsonDocument(QJsonObject{
                                        {"version", 1},
                                        {"entries", QJsonObject{{key, QJsonObject{{"type", "stringFile"},
                                                                                  {"value", "../../x.json"}}}}}})
                          .toJson());
    testing::internal::CaptureStdout();
    {
        Preferences store(file());
        EXPECT_EQ(store.getString(key), description("a.txt", 2));
        EXPECT_TRUE(store.unnamedValueFiles().isEmpty());
        store.setInt("n", 1);
        ASSERT_TRUE(store.flush());
    }
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("names a file not its own; read from its own file"), std::string::npos) << out;
    EXPECT_EQ(entriesOf(file())[key].toObject()["value"].toString(), fileNameOf(key));
    EXPECT_EQ(Preferences(file()).getString(key), description("a.txt", 2));
    EXPECT_EQ(readFile(dir.filePath("x.json")), "not a description");
}

TEST_F(PreferencesValueFileTest, AnEntryNamingAnotherFileIsSkippedAndKeptAsItWas)
{
    writeFile(file(), R"({
        "version": 1,
        "entries": {
            "kBookInfoModelPrefixKey-a.txt": {"type": "stringFile", "value": "../../secret.json"},
            "kOther": {"type": "stringFile", "value": "x.json"}
        }
    })");
    QDir().mkpath(dir.filePath("x"));
    writeFile(dir.filePath("secret.json"), "secret");
    testing::internal::CaptureStdout();
    Preferences store(file());
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("names a file not its own"), std::string::npos) << out;
    EXPECT_FALSE(store.contains(kPrefix + "a.txt"));
    EXPECT_TRUE(store.keys().isEmpty());
    store.setInt("n", 1);
    ASSERT_TRUE(store.flush());
    EXPECT_EQ(entriesOf(file())[kPrefix + "a.txt"].toObject()["value"].toString(), "../../secret.json");
    EXPECT_EQ(readFile(dir.filePath("secret.json")), "secret");
}

// The files of the value folder and their bytes.
QMap<QString, QByteArray> folderContent(const QString &folder)
{
    QMap<QString, QByteArray> content;
    for (const QString &name : valueFolderEntries(folder))
        content.insert(name, readFile(folder + "/" + name));
    return content;
}

// A value file is deleted at start only to end a removal this store recorded: one that a kill cut
// between the main file's commit and the deletion. Any other file no entry names is kept (and
// told), a write's leftover temporary goes, and a file the user put there stays.
TEST_F(PreferencesValueFileTest, AtStartOnlyARemovalTheStoreRecordedDeletesAValueFile)
{
    const QString kept = kPrefix + "kept.txt";
    const QString removed = kPrefix + "removed.txt";
    Preferences store(file());
    store.setString(kept, description("kept.txt", 1));
    store.setString(removed, description("removed.txt", 2));
    ASSERT_TRUE(store.flush());

    // The main file of the removal, as it is on the disk before the deletion.
    QByteArray committed;
    store.setBeforeCommitForTest([&committed](const QByteArray &bytes) { committed = bytes; });
    store.remove(removed);
    ASSERT_TRUE(store.flush());
    store.setBeforeCommitForTest({});
    EXPECT_FALSE(QFileInfo::exists(valueFile(removed)));
    const QJsonObject root = QJsonDocument::fromJson(committed).object();
    EXPECT_FALSE(root["entries"].toObject().contains(removed));
    EXPECT_EQ(root["removedFiles"].toArray(), QJsonArray{fileNameOf(removed)});
    // Written in the file's one layout.
    EXPECT_EQ(committed, QJsonDocument(root).toJson(QJsonDocument::Indented));

    // The next write no longer lists it: the file's deletion was seen.
    store.setInt("n", 1);
    ASSERT_TRUE(store.flush());
    EXPECT_FALSE(QJsonDocument::fromJson(readFile(file())).object().contains("removedFiles"));

    // A removal whose write failed is finished by a later one, whose main file lists it too.
    const QString again = kPrefix + "again.txt";
    store.setString(again, description("again.txt", 1));
    ASSERT_TRUE(store.flush());
    store.setAbandonWritesForTest(true);
    store.remove(again);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(store.flush());
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(QFileInfo::exists(valueFile(again)));
    store.setAbandonWritesForTest(false);
    QByteArray later;
    store.setBeforeCommitForTest([&later](const QByteArray &bytes) { later = bytes; });
    store.setInt("n", 2);
    ASSERT_TRUE(store.flush());
    store.setBeforeCommitForTest({});
    EXPECT_EQ(QJsonDocument::fromJson(later).object()["removedFiles"].toArray(), QJsonArray{fileNameOf(again)});
    EXPECT_FALSE(QFileInfo::exists(valueFile(again)));

    // A kill right after the removal's commit, beside a file a kill left between a value file's
    // write and its naming, a write's temporary and files of the user's: one whose name is a
    // value file's but for a final newline, which the main file's list names too.
    const QString odd = fileNameOf(kPrefix + "odd.txt") + "\n";
    {
        QJsonObject edited = QJsonDocument::fromJson(committed).object();
        QJsonArray names = edited["removedFiles"].toArray();
        names.append(odd);
        edited["removedFiles"] = names;
        writeFile(file(), QJsonDocument(edited).toJson());
    }
    writeFile(folder() + "/" + odd, "the user's too");
    writeFile(valueFile(removed), description("removed.txt", 2).toUtf8());
    const QString unnamed = folder() + "/" + fileNameOf(kPrefix + "unnamed.txt");
    writeFile(unnamed, description("unnamed.txt", 3).toUtf8());
    writeFile(valueFile(kept) + ".tmp", "half a write");
    writeFile(folder() + "/notes.txt", "the user's");

    testing::internal::CaptureStdout();
    {
        Preferences later(file());
        EXPECT_EQ(later.getString(kept), description("kept.txt", 1));
        EXPECT_FALSE(later.contains(removed));
        EXPECT_EQ(later.unnamedValueFiles(), QStringList{unnamed});
        EXPECT_FALSE(later.damagedAtStart());
        later.setInt("n", 2);
        ASSERT_TRUE(later.flush());
    }
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("kept 1 files in"), std::string::npos) << out;
    QStringList left = {fileNameOf(kept), fileNameOf(kPrefix + "unnamed.txt"), "notes.txt", odd};
    left.sort();
    EXPECT_EQ(valueFolderEntries(folder()), left);
    // Nothing more goes at the start after.
    {
        Preferences again(file());
        EXPECT_EQ(again.unnamedValueFiles(), QStringList{unnamed});
    }
    EXPECT_EQ(readFile(unnamed), description("unnamed.txt", 3).toUtf8());
    EXPECT_EQ(readFile(folder() + "/" + odd), "the user's too");
    EXPECT_EQ(valueFolderEntries(folder()).size(), 4);
}

// A removal whose file cannot be deleted (a folder in its place, which not even root can unlink)
// says why once its write is done, and every main file written lists the file as removed, so
// that the start after, where it is a file again, deletes it.
TEST_F(PreferencesValueFileTest, AValueFileThatCannotBeDeletedSaysWhyAndStaysListedUntilAStartDeletesIt)
{
    const QString gone = kPrefix + "gone.txt";
    const QString kept = kPrefix + "kept.txt";
    {
        Preferences store(file());
        store.setString(gone, description("gone.txt", 1));
        store.setString(kept, description("kept.txt", 1));
        ASSERT_TRUE(store.flush());
        ASSERT_TRUE(QFile::remove(valueFile(gone)));
        ASSERT_TRUE(QDir().mkpath(valueFile(gone) + "/inside"));
        store.remove(gone);
        EXPECT_FALSE(store.removalFailure(gone)) << "told before the write";
        testing::internal::CaptureStdout();
        ASSERT_TRUE(store.flush());
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(store.removalFailure(gone), "Is a directory") << out;
        EXPECT_FALSE(store.removalFailure(kept));
        EXPECT_EQ(QJsonDocument::fromJson(readFile(file())).object()["removedFiles"].toArray(),
                  QJsonArray{fileNameOf(gone)});
        store.setInt("n", 1);
        ASSERT_TRUE(store.flush());
        EXPECT_EQ(QJsonDocument::fromJson(readFile(file())).object()["removedFiles"].toArray(),
                  QJsonArray{fileNameOf(gone)});
    }
    ASSERT_TRUE(QDir(valueFile(gone)).removeRecursively());
    writeFile(valueFile(gone), description("gone.txt", 1).toUtf8());
    {
        Preferences later(file());
        EXPECT_FALSE(QFileInfo::exists(valueFile(gone)));
        EXPECT_FALSE(later.removalFailure(gone));
        EXPECT_TRUE(later.unnamedValueFiles().isEmpty());
        EXPECT_EQ(later.getString(kept), description("kept.txt", 1));
        later.setInt("n", 2);
        ASSERT_TRUE(later.flush());
    }
    EXPECT_FALSE(QJsonDocument::fromJson(readFile(file())).object().contains("removedFiles"));
}

struct DamageRow {
    const char *name;
    std::function<QByteArray(const QByteArray &whole)> damage;
    const char *reason;
};

void PrintTo(const DamageRow &row, std::ostream *os)
{
    *os << row.name;
}

class DamagedMainFileTest : public PreferencesValueFileTest, public testing::WithParamInterface<DamageRow> {
};

// A main file that cannot be read as a whole costs no value file: the store starts empty and
// keeps them all, through a change and a later start, and gives back the ones taken back. The
// damaged file stays in place until the caller has taken back what it needs: a start cut short
// before then finds it again, kept aside under the same name.
TEST_P(DamagedMainFileTest, KeepsEveryValueFileAndGivesBackTheOnesTakenBack)
{
    const QString a = kPrefix + "a.txt";
    const QString b = kPrefix + "b.txt";
    {
        Preferences store(file());
        store.setStringList("kBookListKey", {"a.txt", "b.txt"});
        store.setString(a, description("a.txt", 2));
        store.setString(b, description("b.txt", 3));
        store.setString("kCurrentReadBookKey", "a.txt");
        ASSERT_TRUE(store.flush());
    }
    const QMap<QString, QByteArray> before = folderContent(folder());
    const QByteArray damaged = GetParam().damage(readFile(file()));
    writeFile(file(), damaged);

    // What the starts log.
    std::string log;
    const auto open = [&] {
        testing::internal::CaptureStdout();
        auto store = std::make_unique<Preferences>(file());
        log += testing::internal::GetCapturedStdout();
        return store;
    };
    QStringList both = {valueFile(a), valueFile(b)};
    both.sort();
    QString aside;
    {
        // A start cut short before it took anything back: nothing is written, whatever changed.
        const std::unique_ptr<Preferences> opened = open();
        Preferences &store = *opened;
        ASSERT_TRUE(store.damagedAtStart());
        aside = store.damagedAtStart()->movedAside;
        ASSERT_FALSE(aside.isEmpty());
        EXPECT_EQ(readFile(aside), damaged);
        EXPECT_TRUE(store.adoptValueFile(valueFile(a), a));
        store.setInt("kSpeechRate", 2);
        EXPECT_FALSE(store.flush());
        EXPECT_EQ(store.writeCount() + store.valueFileWriteCount(), 0);
    }
    EXPECT_EQ(readFile(file()), damaged);
    {
        const std::unique_ptr<Preferences> opened = open();
        Preferences &store = *opened;
        ASSERT_TRUE(store.damagedAtStart());
        const QString reason = store.damagedAtStart()->reason;
        EXPECT_NE(reason.indexOf(GetParam().reason), -1) << reason.toStdString();
        // Kept aside once, under the name the first start gave it.
        EXPECT_EQ(store.damagedAtStart()->movedAside, aside);
        EXPECT_EQ(QDir(dir.path()).entryList({"preferences.json.corrupt-*"}, QDir::Files),
                  QStringList{QFileInfo(aside).fileName()});
        EXPECT_EQ(readFile(file()), damaged);
        EXPECT_TRUE(store.keys().isEmpty());
        EXPECT_EQ(store.unnamedValueFiles(), both);

        // Only the key's own file can be taken back, once, and only for a key holding nothing.
        EXPECT_FALSE(store.adoptValueFile(valueFile(b), a));
        EXPECT_FALSE(store.adoptValueFile(folder() + "/../" + fileNameOf(a), a));
        EXPECT_FALSE(store.adoptValueFile(valueFile(a), "kBookListKey"));
        EXPECT_TRUE(store.adoptValueFile(valueFile(a), a));
        EXPECT_FALSE(store.adoptValueFile(valueFile(a), a));
        EXPECT_EQ(store.getString(a), description("a.txt", 2));
        EXPECT_EQ(store.unnamedValueFiles(), QStringList{valueFile(b)});

        store.setInt("kSpeechRate", 3);
        EXPECT_FALSE(store.flush());
        store.finishRecovery();
        ASSERT_TRUE(store.flush());
        // Replaced now; what it held stays aside.
        EXPECT_NE(readFile(file()), damaged);
        EXPECT_EQ(readFile(aside), damaged);
    }
    {
        // The later start: a whole main file that names a.txt alone.
        const std::unique_ptr<Preferences> opened = open();
        Preferences &store = *opened;
        EXPECT_FALSE(store.damagedAtStart());
        EXPECT_EQ(store.getString(a), description("a.txt", 2));
        EXPECT_EQ(store.getInt("kSpeechRate"), 3);
        EXPECT_EQ(store.unnamedValueFiles(), QStringList{valueFile(b)});
        store.setInt("kSpeechRate", 4);
        ASSERT_TRUE(store.flush());
    }
    EXPECT_EQ(log.find("removed"), std::string::npos) << log;
    EXPECT_NE(log.find("kept 2 files in"), std::string::npos) << log;
    EXPECT_NE(log.find("(by a start cut short)"), std::string::npos) << log;
    EXPECT_EQ(folderContent(folder()), before);
    EXPECT_EQ(readFile(aside), damaged);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, DamagedMainFileTest,
    testing::Values(DamageRow{"cut_short", [](const QByteArray &whole) { return whole.chopped(40); }, "does not parse"},
                    DamageRow{"unknown_version",
                              [](const QByteArray &whole) {
                                  QByteArray changed = whole;
                                  return changed.replace("\"version\": 1", "\"version\": 7");
                              },
                              "has no known version"},
                    DamageRow{"no_entries_object",
                              [](const QByteArray &whole) {
                                  QByteArray changed = whole;
                                  return changed.replace("\"entries\"", "\"entrees\"");
                              },
                              "has no entries object"},
                    DamageRow{"not_an_object", [](const QByteArray &) { return QByteArray("[]"); },
                              "is not a JSON object"},
                    DamageRow{"empty", [](const QByteArray &) { return QByteArray(); }, "does not parse"},
                    DamageRow{"garbage", [](const QByteArray &) { return QByteArray("\x00\xff\xfe garbage", 12); },
                              "does not parse"}),
    [](const testing::TestParamInfo<DamageRow> &info) { return std::string(info.param.name); });

// Value files beside a main file that names none of them, or beside none (deleted, or written
// again by a start that could not take them back), are offered back as after damage: nothing is
// written, and the main file stays as it is, until the caller has taken back what it needs, so a
// start cut short finds them again. Any other start writes as ever: a first one, one whose main
// file names a value file, one beside files that are not value files.
TEST_F(PreferencesValueFileTest, ValueFilesBesideAMainFileNamingNoneAreOfferedBackBeforeAnythingIsWritten)
{
    const QString a = kPrefix + "a.txt";
    const QString b = kPrefix + "b.txt";
    struct Row {
        std::string name;
        // Makes the home from a whole one whose main file names a.txt and b.txt.
        std::function<void()> make;
        bool offered;
        // Offered beside a main file that names others: nothing is held back for them.
        bool besideOthers = false;
    };
    const auto noMainFile = [&] { QFile::remove(file()); };
    std::vector<Row> rows;
    for (const book_test::MainFileLoss &loss : book_test::mainFileLosses())
        rows.push_back({loss.name, [&, lose = loss.lose] { lose(file()); }, true});
    rows.push_back({"a folder in the main file's place, removed since",
                    [&] {
                        noMainFile();
                        ASSERT_TRUE(QDir(dir.path()).mkdir("preferences.json"));
                        {
                            // The session in between never writes.
                            Preferences unreadable(file());
                            unreadable.setInt("kSpeechRate", 5);
                        }
                        ASSERT_TRUE(QDir(dir.path()).rmdir("preferences.json"));
                    },
                    true});
    rows.push_back({"an empty home", [&] {
                        noMainFile();
                        QDir(folder()).removeRecursively();
                    },
                    false});
    rows.push_back({"a main file naming one of them",
                    [&] {
                        QJsonObject root = QJsonDocument::fromJson(readFile(file())).object();
                        QJsonObject entries = root["entries"].toObject();
                        entries.remove(b);
                        root["entries"] = entries;
                        writeFile(file(), QJsonDocument(root).toJson());
                    },
                    false, true});
    rows.push_back({"no main file, beside files that are not value files",
                    [&] {
                        noMainFile();
                        QDir(folder()).removeRecursively();
                        QDir().mkpath(folder());
                        writeFile(folder() + "/notes.txt", "the user's");
                        writeFile(valueFile(a) + ".tmp", "half a write");
                    },
                    false});

    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        QDir(folder()).removeRecursively();
        QFile::remove(file());
        {
            Preferences store(file());
            store.setStringList("kBookListKey", {"a.txt", "b.txt"});
            store.setString(a, description("a.txt", 2));
            store.setString(b, description("b.txt", 3));
            store.setInt("kSpeechRate", 2);
            ASSERT_TRUE(store.flush());
        }
        row.make();
        const bool hadMainFile = QFileInfo::exists(file());
        const QByteArray mainFile = readFile(file());
        const QMap<QString, QByteArray> values = folderContent(folder());
        QStringList unnamed;
        for (const QString &name : values.keys())
            if (name.endsWith(".json"))
                unnamed.append(folder() + "/" + name);
        const auto unchanged = [&] {
            EXPECT_EQ(QFileInfo::exists(file()), hadMainFile);
            EXPECT_EQ(readFile(file()), mainFile);
            EXPECT_EQ(folderContent(folder()), values);
        };

        if (!row.offered) {
            {
                Preferences store(file());
                EXPECT_FALSE(store.orphanedValuesAtStart());
                EXPECT_EQ(store.awaitsRecovery(), row.besideOthers);
                EXPECT_EQ(store.unnamedValueFiles(), row.besideOthers ? QStringList{valueFile(b)} : QStringList());
                store.setInt("kSpeechRate", 3);
                ASSERT_TRUE(store.flush());
                EXPECT_EQ(Preferences(file()).getInt("kSpeechRate"), 3);
            }
            if (!row.besideOthers)
                continue;
            // Written before b.txt's file was taken back, the main file names it no more than
            // before: the next start offers it again, and once taken it is named for good.
            {
                Preferences store(file());
                EXPECT_TRUE(store.awaitsRecovery());
                EXPECT_EQ(store.unnamedValueFiles(), QStringList{valueFile(b)});
                EXPECT_TRUE(store.adoptValueFile(valueFile(b), b));
                store.finishRecovery();
                ASSERT_TRUE(store.flush());
            }
            Preferences later(file());
            EXPECT_FALSE(later.awaitsRecovery());
            EXPECT_TRUE(later.unnamedValueFiles().isEmpty());
            EXPECT_EQ(later.getString(a), description("a.txt", 2));
            EXPECT_EQ(later.getString(b), description("b.txt", 3));
            EXPECT_EQ(folderContent(folder()), values);
            continue;
        }
        {
            // A start cut short before it took everything back: nothing is written.
            Preferences store(file());
            EXPECT_TRUE(store.awaitsRecovery());
            EXPECT_FALSE(store.damagedAtStart());
            EXPECT_EQ(store.unnamedValueFiles(), unnamed);
            EXPECT_TRUE(store.adoptValueFile(valueFile(a), a));
            EXPECT_EQ(store.getString(a), description("a.txt", 2)) << "the book's description is not back";
            store.setInt("kSpeechRate", 4);
            EXPECT_FALSE(store.flush());
            EXPECT_EQ(store.writeCount() + store.valueFileWriteCount(), 0);
        }
        unchanged();
        {
            Preferences store(file());
            EXPECT_EQ(store.unnamedValueFiles(), unnamed);
            // What the main file held besides stays.
            if (hadMainFile) {
                EXPECT_EQ(store.getInt("kAppFirstGuideKey"), 1);
            }
            EXPECT_TRUE(store.adoptValueFile(valueFile(a), a));
            EXPECT_TRUE(store.adoptValueFile(valueFile(b), b));
            EXPECT_EQ(store.getString(b), description("b.txt", 3)) << "the book's description is not back";
            store.setStringList("kBookListKey", {"a.txt", "b.txt"});
            EXPECT_FALSE(store.flush());
            unchanged();
            store.finishRecovery();
            EXPECT_FALSE(store.awaitsRecovery());
            ASSERT_TRUE(store.flush());
            const QString lacking = book_test::booksNotNamed(readFile(file()), {"a.txt", "b.txt"});
            EXPECT_TRUE(lacking.isEmpty()) << lacking.toStdString();
        }
        // Named again: the later start is an ordinary one, and no value file was touched.
        Preferences later(file());
        EXPECT_FALSE(later.orphanedValuesAtStart());
        EXPECT_FALSE(later.awaitsRecovery());
        EXPECT_TRUE(later.unnamedValueFiles().isEmpty());
        EXPECT_EQ(later.getString(a), description("a.txt", 2));
        EXPECT_EQ(later.getString(b), description("b.txt", 3));
        EXPECT_EQ(folderContent(folder()), values);
    }
}

// --- The move of an earlier store, killed at every step ---

const char *kMoveFileVariable = "QUORVEL_STORE_MOVE_FILE";
const char *kMoveHoldVariable = "QUORVEL_STORE_MOVE_HOLD";

// An earlier version's store: every description inside the main file.
QByteArray earlierStore(int books)
{
    QJsonObject entries;
    QStringList names;
    for (int i = 0; i < books; ++i) {
        const QString name = QStringLiteral("book%1.txt").arg(i);
        names.append(name);
        entries.insert(kPrefix + name, QJsonObject{{"type", "string"}, {"value", description(name, 1000 + i)}});
    }
    entries.insert("kBookListKey", QJsonObject{{"type", "stringList"}, {"value", QJsonArray::fromStringList(names)}});
    entries.insert("kCurrentReadBookKey", QJsonObject{{"type", "string"}, {"value", names.first()}});
    return QJsonDocument(QJsonObject{{"version", 1}, {"entries", entries}}).toJson();
}

// The child's part: opens the earlier store named by kMoveFileVariable and lets it move the
// descriptions out. With kMoveHoldVariable "file N" the writer stops for good before the N-th
// value file's rename (from 1), with "main" before the main file's commit, and says "holding".
TEST(PreferencesMoveChild, DISABLED_MovesUntilKilled)
{
    const QString path = QString::fromLocal8Bit(qgetenv(kMoveFileVariable));
    const QByteArray hold = qgetenv(kMoveHoldVariable);
    ASSERT_FALSE(path.isEmpty());
    const auto holdForever = [] {
        std::fputs("holding\n", stdout);
        std::fflush(stdout);
        for (;;)
            QThread::sleep(1);
    };
    Preferences store(path);
    auto files = std::make_shared<std::atomic<int>>(0);
    store.setBeforeValueFileCommitForTest([=](const QString &) {
        if (hold.startsWith("file ") && ++*files == hold.mid(5).toInt())
            holdForever();
    });
    store.setBeforeCommitForTest([=](const QByteArray &) {
        if (hold == "main")
            holdForever();
    });
    store.flush();
    std::fputs("moved\n", stdout);
    std::fflush(stdout);
}

TEST_F(PreferencesValueFileTest, AnEarlierStoreIsMovedOnceAndAKillAtAnyStepLosesNothing)
{
    constexpr int kBooks = 3;
    const QByteArray earlier = earlierStore(kBooks);
    QStringList keys;
    QMap<QString, QString> values;
    {
        const QString legacy = dir.filePath("legacy.json");
        writeFile(legacy, earlier);
        // Read before any move, as the earlier version would: values straight from the entries.
        const QJsonObject entries = entriesOf(legacy);
        for (auto it = entries.begin(); it != entries.end(); ++it) {
            keys.append(it.key());
            if (it.key().startsWith(kPrefix))
                values.insert(it.key(), it.value().toObject()["value"].toString());
        }
        QFile::remove(legacy);
    }

    for (const QByteArray &hold : {QByteArray("file 1"), QByteArray("file 2"), QByteArray("file 3"), QByteArray("main"),
                                   QByteArray()}) {
        SCOPED_TRACE(hold.isEmpty() ? "no kill" : hold.constData());
        QDir(folder()).removeRecursively();
        writeFile(file(), earlier);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(kMoveFileVariable, file());
        environment.insert(kMoveHoldVariable, QString::fromLatin1(hold));
        const test_support::KilledChild child = test_support::killChildAfter(
            "PreferencesMoveChild.DISABLED_MovesUntilKilled", environment, hold.isEmpty() ? "moved" : "holding", 0);
        ASSERT_TRUE(child.reached) << child.said.constData();

        // Held before the main file's commit: it is still the earlier file, whole.
        if (!hold.isEmpty()) {
            EXPECT_EQ(readFile(file()), earlier);
        }

        // The next start: every value as it was, each once, then moved for good.
        testing::internal::CaptureStdout();
        {
            Preferences store(file());
            EXPECT_EQ(store.keys(), keys);
            for (auto it = values.begin(); it != values.end(); ++it)
                EXPECT_EQ(store.getString(it.key()), it.value()) << it.key().toStdString();
            ASSERT_TRUE(store.flush());
        }
        const QJsonObject entries = entriesOf(file());
        EXPECT_EQ(entries.keys(), keys);
        for (auto it = values.begin(); it != values.end(); ++it) {
            EXPECT_EQ(entries[it.key()].toObject()["type"].toString(), "stringFile") << it.key().toStdString();
            EXPECT_EQ(readFile(valueFile(it.key())), it.value().toUtf8()) << it.key().toStdString();
        }
        EXPECT_EQ(valueFolderEntries(folder()).size(), kBooks) << valueFolderEntries(folder()).join(' ').toStdString();

        // Once: a start after the move finds nothing to move and writes nothing.
        Preferences again(file());
        EXPECT_TRUE(again.flush());
        EXPECT_EQ(again.writeCount() + again.valueFileWriteCount(), 0);
        // Moved by this start when the child was killed before it was done, else by the child.
        const std::string out = testing::internal::GetCapturedStdout();
        int moves = 0;
        for (std::size_t at = out.find("moving 3 values to files of their own"); at != std::string::npos;
             at = out.find("moving", at + 1))
            ++moves;
        EXPECT_EQ(moves, hold.isEmpty() ? 0 : 1) << out;
    }
}

} // namespace
