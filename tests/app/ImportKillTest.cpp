#include "BookTestSupport.h"

#include "business/home/main/base/model/BookImport.h"
#include "business/home/main/base/model/BookInfoModel.h"
#include "business/home/main/base/model/TextDecoder.h"
#include "business/home/main/modules/chapter/ChapterViewModel.h"
#include "business/home/main/modules/fileManage/FileManageEvent.h"
#include "business/home/main/modules/fileManage/FileManageViewModel.h"
#include "framework/bind/BusinessDelegator.h"
#include "framework/core/Preferences.h"
#include "framework/core/VirtualTimeSource.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

using book_test::writeFile;

const char *kWorkVariable = "QUORVEL_IMPORT_KILL_DIR";
const char *kHoldVariable = "QUORVEL_IMPORT_KILL_HOLD";

class FinishCounter : public BaseChangeNotifier, public FileManageEvent {
public:
    void convertBookFinished(std::shared_ptr<BookInfoModel>) override { ++finished; }
    int finished = 0;
};

// Every file the store at `preferences` records for its listed books.
QSet<QString> recordedFiles(const QString &preferences)
{
    const Preferences store(preferences);
    QSet<QString> files;
    for (const QString &name : store.getStringList("kBookListKey").value_or(QStringList())) {
        const auto text = store.getString("kBookInfoModelPrefixKey-" + name);
        if (!text)
            continue;
        // Named: a range over a member of a temporary would outlive the temporary.
        const auto book = BookInfoModel::fromJsonText(text->toUtf8());
        for (const QString &path : *book->localPathList)
            files.insert(QDir::cleanPath(path));
    }
    return files;
}

// The temporary names of the files the descriptions record that no entry of the store at
// `preferences` names (written by an import killed before the store's file named its book).
QSet<QString> unnamedCopies(const QString &preferences)
{
    const Preferences store(preferences);
    QSet<QString> files;
    for (const QString &file : store.unnamedValueFiles()) {
        const auto book = BookInfoModel::fromJsonText(book_test::readFile(file));
        for (const QString &path : *book->localPathList)
            files.insert(QDir::cleanPath(BookImport::temporaryPath(path)));
    }
    return files;
}

// How many books the store at `preferences` lists with a record.
int recordCount(const QString &preferences)
{
    const Preferences store(preferences);
    int count = 0;
    for (const QString &name : store.getStringList("kBookListKey").value_or(QStringList()))
        count += store.contains("kBookInfoModelPrefixKey-" + name) ? 1 : 0;
    return count;
}

QStringList documents(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// The bytes of a fixture book; empty when it is absent.
QByteArray fixtureBytes(const char *relative)
{
    QFile file(book_test::fixture(relative));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The child's part of ImportKillTest: imports the books in "<work>/src" one after another into
// "<work>/docs" through the real view models, until it is killed. It says "started" before the
// first import and "stored N" once N records are in the store's file. With a number in
// kHoldVariable, the store's writer stops for good just before it commits a file holding more
// records than that number, and says "holding": the import is then underway, its copy whole under
// a temporary name and its record not yet stored.
TEST(ImportKillChild, DISABLED_ImportsUntilKilled)
{
    const QString work = QString::fromLocal8Bit(qgetenv(kWorkVariable));
    ASSERT_FALSE(work.isEmpty());
    const auto say = [](const QByteArray &line) {
        std::fputs((line + '\n').constData(), stdout);
        std::fflush(stdout);
    };
    Preferences::useFile(work + "/preferences.json");
    bool holdSet = false;
    const int holdAfter = qEnvironmentVariableIntValue(kHoldVariable, &holdSet);
    if (holdSet) {
        Preferences::instance().setBeforeCommitForTest([=](const QByteArray &bytes) {
            if (bytes.count("\"kBookInfoModelPrefixKey-") <= holdAfter)
                return;
            say("holding");
            for (;;)
                QThread::sleep(1);
        });
    }
    ChapterViewModel chapters;
    FileManageViewModel files;
    files.setDocumentPath(work + "/docs");
    files.setToast([](const QString &) {});
    FinishCounter counter;
    auto registry = BusinessDelegator::create();
    registry->init({&chapters, &files, &counter});
    const QStringList sources = QDir(work + "/src").entryList(QDir::Files, QDir::Name);
    say("started");
    for (int i = 0; i < sources.size(); ++i) {
        files.importLocalFile({work + "/src/" + sources[i]});
        // The import flushes the store before it reports the book, so the record is in the file.
        ASSERT_TRUE(test_support::spinUntil([&] { return counter.finished > i; }, 60000));
        say("stored " + QByteArray::number(i + 1));
    }
}

TEST(ImportKillTest, AKillAtAnyMomentLeavesOnlyRecordedFiles)
{
    const QByteArray gbkBytes = fixtureBytes("books/hongloumeng_gbk.txt");
    const QByteArray epubBytes = fixtureBytes("books/trees.epub");
    if (gbkBytes.isEmpty() || epubBytes.isEmpty())
        GTEST_SKIP() << test_support::kFixturesAbsent << "books/hongloumeng_gbk.txt, books/trees.epub";

    struct Kill {
        std::string name;
        QByteArray after; // the child's line the kill waits for
        int delayMs;
        std::optional<int> holdAfter;
        // What the kill must have met, so that it tests something: a record already in the file,
        // and an import underway (its temporary copy in the documents folder).
        bool recordStored;
        bool importUnderway;
    };
    std::vector<Kill> kills;
    // Early and late in the sequence of imports, so that kills land in every step of one.
    for (const int delayMs : {0, 40, 90, 160, 260, 420, 700})
        kills.push_back({"started + " + std::to_string(delayMs) + " ms", "started", delayMs, {}, false, false});
    for (const int delayMs : {0, 40, 90, 160, 260})
        kills.push_back({"first record + " + std::to_string(delayMs) + " ms", "stored 1", delayMs, {}, true, false});
    kills.push_back({"the first record's commit held", "holding", 0, 0, false, true});
    kills.push_back({"the second record's commit held", "holding", 0, 1, true, true});

    for (const Kill &kill : kills) {
        SCOPED_TRACE(kill.name);
        QTemporaryDir work;
        ASSERT_TRUE(work.isValid());
        QDir(work.path()).mkpath("src");
        QDir(work.path()).mkpath("docs");
        for (int i = 0; i < 6; ++i) {
            writeFile(work.filePath(QStringLiteral("src/book%1.txt").arg(i)), gbkBytes);
            writeFile(work.filePath(QStringLiteral("src/book%1b.epub").arg(i)), epubBytes);
        }
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(kWorkVariable, work.path());
        if (kill.holdAfter)
            environment.insert(kHoldVariable, QString::number(*kill.holdAfter));
        const test_support::KilledChild child =
            test_support::killChildAfter("ImportKillChild.DISABLED_ImportsUntilKilled", environment, kill.after, kill.delayMs);
        ASSERT_TRUE(child.reached) << "the child never said \"" << kill.after.constData() << "\":\n"
                                   << child.said.constData();

        const QString docs = work.filePath("docs");
        const QString preferences = work.filePath("preferences.json");
        const QSet<QString> recorded = recordedFiles(preferences);
        const int records = recordCount(preferences);
        bool underway = false;
        // Before any clean-up: no file of a book's name that its record does not hold.
        for (const QString &name : documents(docs)) {
            if (name.startsWith(BookImport::temporaryPrefix())) {
                underway = true;
                continue;
            }
            EXPECT_TRUE(recorded.contains(QDir::cleanPath(docs + "/" + name))) << "unrecorded " << name.toStdString();
        }
        if (kill.recordStored) {
            EXPECT_GT(records, 0) << "the kill came before any record was stored";
        }
        if (kill.importUnderway) {
            EXPECT_TRUE(underway) << "the kill came while no import was underway";
        }
        if (kill.holdAfter) {
            EXPECT_EQ(records, *kill.holdAfter) << "records stored before the held commit";
        }
        // The next start names what was recorded and removes the rest, but for the copies of a
        // book whose description the kill left before the store's file named it: those may be
        // taken back with it, and stay. Every record has its files and nothing else is left.
        const QSet<QString> unnamed = unnamedCopies(preferences);
        if (kill.holdAfter) {
            EXPECT_FALSE(unnamed.isEmpty()) << "the held commit left no description behind";
        }
        Preferences::useFile(preferences);
        FileManageViewModel restarted;
        restarted.setDocumentPath(docs);
        QSet<QString> present;
        for (const QString &name : documents(docs))
            present.insert(QDir::cleanPath(docs + "/" + name));
        EXPECT_EQ(present, recorded + unnamed);
    }
}

TEST(ImportKillTest, LeftoversAreNamedWhenRecordedAndRemovedOtherwise)
{
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    const QString docs = work.path();
    enum class Record { none, listed, unlisted, running };
    struct Case {
        QString name;
        Record recorded;
        QByteArray usersFile; // a file of the user's at the final name; empty: none
        QByteArray expected;  // the final name's content afterwards; empty: no file
        bool earlierName = false; // the temporary named as earlier versions named it
    };
    const QString longest = QString(83, u'书') + "aa.txt";
    const QList<Case> cases = {
        {"recorded.txt", Record::listed, {}, "copy"},
        {"unrecorded.txt", Record::none, {}, {}},
        {"taken.txt", Record::listed, "the user's", "the user's"},
        {"recorded.epub.txt", Record::listed, {}, "copy"},
        {longest, Record::listed, {}, "copy"},
        {"earlier.txt", Record::listed, {}, "copy", true},
        {"earlier-unrecorded.txt", Record::none, {}, {}, true},
        // Stay under their temporary names.
        {"unlisted.txt", Record::unlisted, {}, {}},
        {"earlier-unlisted.txt", Record::unlisted, {}, {}, true},
        {"running.txt", Record::running, {}, {}},
    };
    const auto temporary = [&](const Case &c) {
        return c.earlierName ? docs + "/" + BookImport::temporaryPrefix() + c.name
                             : BookImport::temporaryPath(docs + "/" + c.name);
    };
    BookImport::Records records;
    QSet<QString> running;
    for (const Case &c : cases) {
        writeFile(temporary(c), "copy");
        if (!c.usersFile.isEmpty())
            writeFile(docs + "/" + c.name, c.usersFile);
        if (c.recorded == Record::listed)
            records.listed.append(docs + "/" + c.name);
        if (c.recorded == Record::unlisted)
            records.unlisted.append(docs + "/" + c.name);
        if (c.recorded == Record::running)
            running.insert(QFileInfo(temporary(c)).fileName());
    }
    // Recorded in another folder: not this folder's leftover.
    QDir(docs).mkpath("elsewhere");
    records.listed.append(docs + "/elsewhere/unrecorded.txt");
    BookImport::removeLeftovers(docs, [&] { return records; }, running);
    for (const Case &c : cases) {
        const bool stays = c.recorded == Record::unlisted || c.recorded == Record::running;
        EXPECT_EQ(QFile::exists(temporary(c)), stays) << c.name.toStdString();
        QFile file(docs + "/" + c.name);
        if (c.expected.isEmpty()) {
            EXPECT_FALSE(file.exists()) << c.name.toStdString();
            continue;
        }
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << c.name.toStdString();
        EXPECT_EQ(file.readAll(), c.expected) << c.name.toStdString();
    }
}

// A start over a home whose imports were killed after their books' records were stored and before
// their copies were named: a copy a listed book records takes its name, a temporary file no record
// names goes, and one whose book cannot be known (a description that cannot be read, a settings
// file that cannot, a description no entry names) stays until a start that can tell.
TEST(ImportKillTest, ALeftoverGoesOnlyWhenEveryRecordThatCouldNameItWasRead)
{
    const QString key = QStringLiteral("kBookInfoModelPrefixKey-");
    const auto description = [](const QString &name, const QString &copy) {
        auto chapter = std::make_shared<ChapterInfoModel>();
        chapter->index = 0;
        chapter->name = QStringLiteral("第1章");
        return BookInfoModel(BookInfoModel::Init{
                                 .name = name, .localPathList = QStringList{copy}, .chapterList = BookInfoModel::ChapterList{chapter}})
            .toJsonText();
    };
    struct Home {
        QString preferences;
        QString docs;
        // b.txt's description file.
        QString bDescription;
        QString temporary(const QString &name) const { return BookImport::temporaryPath(docs + "/" + name); }
    };
    const auto rewrite = [](QByteArray (*bytes)(const QByteArray &)) {
        return [bytes](const QString &path) { writeFile(path, bytes(book_test::readFile(path))); };
    };
    const auto folder = [](const QString &path) { ASSERT_TRUE(QFile::remove(path) && QDir().mkpath(path)); };
    struct Case {
        std::string name;
        std::function<void(const Home &)> damage;
        // The documents folder after the first start and after the next, a temporary file by its
        // final name after "~".
        QStringList first;
        QStringList next;
        // b.txt's description made whole again between the two starts.
        bool repaired = false;
        // The books listed at both starts.
        QStringList books = {"a.txt", "b.txt"};
    };
    QList<Case> cases = {
        {"every record read", [](const Home &) {}, {"a.txt", "b.txt"}, {"a.txt", "b.txt"}},
        {"b's description not JSON",
         [&](const Home &home) { rewrite([](const QByteArray &) { return QByteArray("{\"name\": \"b.txt\", "); })(home.bDescription); },
         {"a.txt", "~b.txt", "~u.txt"}, {"a.txt", "b.txt"}, true},
        {"a folder in place of b's description", [&](const Home &home) { folder(home.bDescription); },
         {"a.txt", "~b.txt", "~u.txt"}, {"a.txt", "b.txt"}, true},
        // Never read: the books are taken back at each start, and nothing else is ever known.
        {"a folder in place of the settings", [&](const Home &home) { folder(home.preferences); },
         {"a.txt", "b.txt", "~u.txt"}, {"a.txt", "b.txt", "~u.txt"}},
        // c.txt's description, written by an import killed before the settings named it: its
        // copy is in the documents folder, so the book is taken back and the copy named.
        {"a description no entry names",
         [&](const Home &home) {
             const QByteArray sha1 = QCryptographicHash::hash((key + "c.txt").toUtf8(), QCryptographicHash::Sha1).toHex();
             writeFile(QFileInfo(home.bDescription).dir().filePath(QString::fromLatin1(sha1) + ".json"),
                       description("c.txt", home.docs + "/c.txt"));
             writeFile(home.temporary("c.txt"), "c");
         },
         {"a.txt", "b.txt", "c.txt"}, {"a.txt", "b.txt", "c.txt"}, false, {"a.txt", "b.txt", "c.txt"}},
    };
    // Damaged settings: the books are taken back, and their copies named, at the first start.
    for (const book_test::MainFileDamage &kind : book_test::mainFileDamages()) {
        cases.append({std::string("settings ") + kind.name,
                      [damage = kind.damage](const Home &home) {
                          writeFile(home.preferences, damage(book_test::readFile(home.preferences)));
                      },
                      {"a.txt", "b.txt", "~u.txt"},
                      {"a.txt", "b.txt"}});
    }
    // Settings deleted or naming no book: every record that could name a file is a description,
    // read; the books are taken back, their copies named, and what none records goes at once.
    for (const book_test::MainFileLoss &loss : book_test::mainFileLosses()) {
        cases.append({std::string("settings ") + loss.name,
                      [lose = loss.lose](const Home &home) { lose(home.preferences); },
                      {"a.txt", "b.txt"},
                      {"a.txt", "b.txt"}});
    }
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir work;
        ASSERT_TRUE(work.isValid());
        Home home{work.filePath("preferences.json"), work.filePath("docs"), {}};
        ASSERT_TRUE(QDir().mkpath(home.docs));
        // a.txt imported whole; b.txt recorded, its copy not yet named; u.txt not recorded.
        QByteArray bWhole;
        {
            Preferences store(home.preferences);
            for (const QString name : {"a.txt", "b.txt"})
                store.setUtf8(key + name, description(name, home.docs + "/" + name));
            store.setStringList("kBookListKey", {"a.txt", "b.txt"});
            store.setString("kCurrentReadBookKey", "a.txt");
            store.setInt("kAppFirstGuideKey", 1);
            ASSERT_TRUE(store.flush());
            home.bDescription = store.valueFilePath(key + "b.txt");
            bWhole = book_test::readFile(home.bDescription);
        }
        writeFile(home.docs + "/a.txt", "a");
        writeFile(home.temporary("b.txt"), "b");
        writeFile(home.temporary("u.txt"), "u");
        c.damage(home);
        const auto listing = [&] {
            QStringList names;
            for (const QString &name : documents(home.docs)) {
                QString shown = name;
                for (const QString final : {"a.txt", "b.txt", "c.txt", "u.txt"}) {
                    if (name == QFileInfo(home.temporary(final)).fileName())
                        shown = "~" + final;
                }
                names.append(shown);
            }
            names.sort();
            return names.join(' ').toStdString();
        };
        const auto start = [&](const QStringList &expected) {
            const QStringList &books = c.books;
            VirtualTimeSource time;
            Preferences::useFile(home.preferences);
            ChapterViewModel chapters;
            FileManageViewModel files;
            files.setToast([](const QString &) {});
            files.setDocumentPath(home.docs);
            auto registry = BusinessDelegator::create();
            registry->init({&chapters, &files});
            time.runDue();
            ASSERT_TRUE(chapters.loaded());
            EXPECT_EQ(chapters.bookList(), books);
            EXPECT_EQ(listing(), expected.join(' ').toStdString());
            chapters.dispose();
            Preferences::instance().flush();
        };
        {
            SCOPED_TRACE("the first start");
            start(c.first);
        }
        if (c.repaired) {
            QDir(home.bDescription).removeRecursively();
            writeFile(home.bDescription, bWhole);
        }
        // What the first start named stays; what it could not tell, the next one can.
        SCOPED_TRACE("the next start");
        start(c.next);
    }
}

// When the book's record reaches the store, its copy is already whole under the name the next
// start gives it, and no partly written file of the import is left beside it.
TEST(ImportKillTest, TheRecordIsStoredOnlyOverAWholeCopy)
{
    const QByteArray gbkBytes = fixtureBytes("books/hongloumeng_gbk.txt");
    const QByteArray epubBytes = fixtureBytes("books/trees.epub");
    if (gbkBytes.isEmpty() || epubBytes.isEmpty())
        GTEST_SKIP() << test_support::kFixturesAbsent << "books/hongloumeng_gbk.txt, books/trees.epub";
    const QByteArray utf8Bytes = TextDecoder::gbkToUtf8(gbkBytes);

    struct Case {
        QString name;
        QString listedAs;
        QByteArray source;
        QByteArray copy; // what the stored file must hold
    };
    const QList<Case> cases = {
        {"gbk.txt", "gbk.txt", gbkBytes, utf8Bytes},
        {"utf8.txt", "utf8.txt", utf8Bytes, utf8Bytes},
        {"book.epub", "Trees", epubBytes, epubBytes},
    };
    for (const Case &c : cases) {
        QTemporaryDir work;
        ASSERT_TRUE(work.isValid());
        const QString docs = work.filePath("docs");
        writeFile(work.filePath(c.name), c.source);
        Preferences::useFile(work.filePath("preferences.json"));
        QMutex mutex;
        QStringList seen;
        bool recordCommitted = false;
        const QByteArray key = ("kBookInfoModelPrefixKey-" + c.listedAs).toUtf8();
        Preferences::instance().setBeforeCommitForTest([&](const QByteArray &bytes) {
            if (!bytes.contains(key))
                return;
            const QMutexLocker lock(&mutex);
            recordCommitted = true;
            const QString final = docs + "/" + c.name;
            QFile copy(QFile::exists(final) ? final : BookImport::temporaryPath(final));
            if (!copy.open(QIODevice::ReadOnly) || copy.readAll() != c.copy)
                seen.append("not whole: " + copy.fileName());
            // An EPUB has its extracted text beside it.
            const QStringList named = {QFileInfo(BookImport::temporaryPath(final)).fileName(),
                                       QFileInfo(BookImport::temporaryPath(final + ".txt")).fileName()};
            for (const QString &name : documents(docs)) {
                if (name.startsWith(BookImport::temporaryPrefix()) && !named.contains(name))
                    seen.append("partial: " + name);
            }
        });
        {
            ChapterViewModel chapters;
            FileManageViewModel files;
            files.setDocumentPath(docs);
            files.setToast([&](const QString &text) { seen.append("toast: " + text); });
            FinishCounter counter;
            auto registry = BusinessDelegator::create();
            registry->init({&chapters, &files, &counter});
            files.importLocalFile({work.filePath(c.name)});
            ASSERT_TRUE(test_support::spinUntil([&] { return counter.finished > 0; }, 60000));
            Preferences::instance().flush();
        }
        Preferences::instance().setBeforeCommitForTest({});
        const QMutexLocker lock(&mutex);
        EXPECT_TRUE(recordCommitted) << c.name.toStdString();
        EXPECT_TRUE(seen.isEmpty()) << c.name.toStdString() << ": " << seen.join(", ").toStdString();
    }
}

} // namespace
