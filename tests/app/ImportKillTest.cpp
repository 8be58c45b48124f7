#include "BookTestSupport.h"
#include "EpubBuilder.h"
#include "LibraryStart.h"

#include "business/home/main/base/model/BookImport.h"
#include "business/home/main/base/model/BookInfoModel.h"
#include "business/home/main/base/model/BookInfoParser.h"
#include "business/home/main/base/model/TextDecoder.h"
#include "business/home/main/modules/chapter/ChapterViewModel.h"
#include "business/home/main/modules/fileManage/FileManageEvent.h"
#include "business/home/main/modules/fileManage/FileManageViewModel.h"
#include "business/home/main/modules/fileManage/LaunchRequests.h"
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

using book_test::readFile;
using book_test::writeFile;

const char *kWorkVariable = "QUORVEL_IMPORT_KILL_DIR";
const char *kHoldVariable = "QUORVEL_IMPORT_KILL_HOLD";
const char *kPutBackHoldVariable = "QUORVEL_PUT_BACK_KILL_HOLD";
const char *kHandOverHoldVariable = "QUORVEL_HAND_OVER_KILL_HOLD";

// A child's line to the test that kills it.
void say(const QByteArray &line)
{
    std::fputs((line + '\n').constData(), stdout);
    std::fflush(stdout);
}

// A child's hold at the moment a kill is to meet: says so and waits to be killed.
[[noreturn]] void holdForGood()
{
    say("holding");
    for (;;)
        QThread::sleep(1);
}

// Runs the child `test` over `work`, with `hold` in `holdVariable` unless it is empty, and kills it
// once it says `after`.
test_support::KilledChild killHeldChild(const char *test, const QString &work, const char *holdVariable,
                                        const QByteArray &hold, const QByteArray &after)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(kWorkVariable, work);
    if (!hold.isEmpty())
        environment.insert(holdVariable, QString::fromLatin1(hold));
    return test_support::killChildAfter(test, environment, after, 0);
}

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

// The EPUB of ImportKillTest's put-back: its title "甲", by "作者", and a chapter of each of
// `paragraphs`.
QByteArray putBackEpub(const QList<QByteArray> &paragraphs)
{
    QList<QByteArray> bodies;
    for (const QByteArray &paragraph : paragraphs)
        bodies.append("<p>" + paragraph + "</p>");
    return epub_build::book("甲", "作者", bodies);
}

const QString kPutBackBook = QStringLiteral("甲 - 作者");

// The child's part of a put-back: starts the book list on the home of kWorkVariable, whose EPUB's
// copy is gone, says "started" and imports "<work>/src/甲.epub", says "put back" once the book is
// announced and waits to be killed. With kPutBackHoldVariable "commit" the store's writer stops for
// good just before the book's description takes its place, with "file N" the import just before
// its Nth file takes its name (from 1); each says "holding".
TEST(ImportKillChild, DISABLED_PutsBackUntilKilled)
{
    const QString work = QString::fromLocal8Bit(qgetenv(kWorkVariable));
    ASSERT_FALSE(work.isEmpty());
    Preferences::useFile(work + "/preferences.json");
    FinishCounter counter;
    book_test::LibraryStart start(work + "/docs", {&counter});
    ASSERT_TRUE(start.loaded);
    ASSERT_TRUE(Preferences::instance().flush());
    const QByteArray hold = qgetenv(kPutBackHoldVariable);
    if (hold == "commit") {
        const QString description =
            QFileInfo(Preferences::instance().valueFilePath("kBookInfoModelPrefixKey-" + kPutBackBook)).fileName();
        Preferences::instance().setBeforeValueFileCommitForTest([=](const QString &file) {
            if (file == description)
                holdForGood();
        });
    }
    if (hold.startsWith("file ")) {
        auto namings = std::make_shared<int>(0);
        BookImport::setBeforeNamingForTest([=](const QString &) {
            if (++*namings == hold.mid(5).toInt())
                holdForGood();
        });
    }
    say("started");
    start.files.importLocalFile({work + "/src/甲.epub"});
    ASSERT_TRUE(test_support::spinUntil([&] { return counter.finished > 0; }, 60000));
    say("put back");
    for (;;)
        QThread::sleep(1);
}

// A kill -9 at any step of putting back the copy of a listed EPUB whose copy is gone, with its text
// or without (the put-back's record stored, the copy named, then its text over the old one): the
// next start lists the book once, with its two files and nothing beside them, and opens the text of
// the copy put back, under its own name and at its place.
TEST(ImportKillTest, AKillAtAnyStepOfAnEpubsPutBackLeavesTheBookWhole)
{
    const QByteArray three = putBackEpub({"第一段。", "第二段。", "第三段。"});
    const QByteArray four = putBackEpub({"第一段。", "第二段。", "第三段。", "第四段。"});
    struct Kill {
        std::string name;
        QByteArray after;
        QByteArray hold;
        // Whether the put-back's record, which stamps no file, was stored when the kill came, and
        // how many of the files had their names.
        bool stored;
        int named;
    };
    const Kill kills[] = {
        {"before the description's commit", "holding", "commit", false, 0},
        {"before the copy's naming", "holding", "file 1", true, 0},
        {"between the copy's naming and the text's", "holding", "file 2", true, 1},
        {"put back", "put back", {}, true, 2},
    };
    for (const bool textGone : {false, true}) {
        for (const Kill &kill : kills) {
            SCOPED_TRACE(kill.name + (textGone ? ", its text gone too" : ""));
            QTemporaryDir work;
            ASSERT_TRUE(work.isValid());
            QDir(work.path()).mkpath("src");
            QDir(work.path()).mkpath("docs");
            const QString preferences = work.filePath("preferences.json");
            const QString copy = work.filePath("docs/甲.epub");
            const QString text = BookInfoParser::epubTextPath(copy);
            {
                // Imported, renamed and read to its last chapter; its copy deleted since.
                const BookInfoParser::Described described = BookInfoParser::epubBookInfo(three, copy, std::nullopt);
                writeFile(copy, three);
                writeFile(text, described.text->toUtf8());
                described.book->copyStamps = CopyStamp::ofAll({copy, text});
                ASSERT_TRUE(described.book->copyStamps);
                ASSERT_TRUE(QFile::remove(copy));
                if (textGone) {
                    ASSERT_TRUE(QFile::remove(text));
                }
                described.book->customName = QStringLiteral("改名");
                described.book->chapterIndex = 2;
                Preferences store(preferences);
                store.setUtf8("kBookInfoModelPrefixKey-" + kPutBackBook, described.book->toJsonText());
                store.setStringList("kBookListKey", {kPutBackBook});
                store.setString("kCurrentReadBookKey", kPutBackBook);
                store.setInt("kAppFirstGuideKey", 1);
                ASSERT_TRUE(store.flush());
            }
            writeFile(work.filePath("src/甲.epub"), four);

            const test_support::KilledChild child = killHeldChild("ImportKillChild.DISABLED_PutsBackUntilKilled",
                                                                  work.path(), kPutBackHoldVariable, kill.hold, kill.after);
            ASSERT_TRUE(child.reached) << "the child never said \"" << kill.after.constData() << "\":\n"
                                       << child.said.constData();
            // Where the kill came: the new copy whole, under its temporary name until it was named.
            {
                const Preferences store(preferences);
                const auto record = store.getUtf8("kBookInfoModelPrefixKey-" + kPutBackBook);
                ASSERT_TRUE(record);
                const auto stamps = BookInfoModel::fromJsonText(*record)->copyStamps;
                EXPECT_EQ(stamps && stamps->isEmpty(), kill.stored);
            }
            EXPECT_EQ(QFileInfo::exists(copy), kill.named >= 1);
            EXPECT_EQ(QFileInfo::exists(BookImport::temporaryPath(copy)), kill.named < 1);
            EXPECT_EQ(QFileInfo::exists(BookImport::temporaryPath(text)), kill.named < 2);
            EXPECT_EQ(readFile(kill.named >= 1 ? copy : BookImport::temporaryPath(copy)), four);

            Preferences::useFile(preferences);
            {
                book_test::LibraryStart start(work.filePath("docs"));
                ASSERT_TRUE(start.loaded);
                EXPECT_EQ(start.chapters.bookList(), QStringList{kPutBackBook});
                EXPECT_EQ(documents(work.filePath("docs")), (QStringList{"甲.epub", "甲.epub.txt"}));
                const std::shared_ptr<BookInfoModel> book = start.chapters.listedBook(kPutBackBook);
                ASSERT_TRUE(book);
                const std::shared_ptr<BookDataModel> tree = start.open(book);
                ASSERT_TRUE(tree) << "the book does not open";
                EXPECT_TRUE(book_test::sentenceTexts(*tree).contains("第四段")) << "not the copy put back";
                EXPECT_EQ(book->customName, QStringLiteral("改名"));
                EXPECT_EQ(book->chapterIndex, 2);
                EXPECT_EQ(readFile(text), BookInfoParser::epubBookInfo(four, copy, std::nullopt).text->toUtf8());
            }
            ASSERT_TRUE(Preferences::instance().flush());
        }
    }
}

// The child's part of a hand-over: a later launch hands over the one file in "<work>/src" to an
// empty library on the home of kWorkVariable; says "started" before, "imported" once the book is
// announced, and waits to be killed. With kHandOverHoldVariable "description" the store's writer
// stops for good just before the book's description takes its place, with "list" just before the
// main file that lists the book; each says "holding".
TEST(ImportKillChild, DISABLED_HandsOverUntilKilled)
{
    const QString work = QString::fromLocal8Bit(qgetenv(kWorkVariable));
    ASSERT_FALSE(work.isEmpty());
    Preferences::useFile(work + "/preferences.json");
    FinishCounter counter;
    book_test::LibraryStart start(work + "/docs", {&counter});
    ASSERT_TRUE(start.loaded);
    const QByteArray hold = qgetenv(kHandOverHoldVariable);
    if (hold == "description")
        Preferences::instance().setBeforeValueFileCommitForTest([=](const QString &) { holdForGood(); });
    if (hold == "list") {
        Preferences::instance().setBeforeCommitForTest([=](const QByteArray &bytes) {
            if (bytes.contains("\"kBookInfoModelPrefixKey-"))
                holdForGood();
        });
    }
    const QStringList sources = QDir(work + "/src").entryList(QDir::Files);
    ASSERT_EQ(sources.size(), 1);
    say("started");
    FileManageViewModel::importLaunchPaths({work + "/src/" + sources.first()});
    ASSERT_TRUE(test_support::spinUntil([&] { return counter.finished > 0; }, 60000));
    say("imported");
    for (;;)
        QThread::sleep(1);
}

// A kill -9 at each step of a handed-over file's import once its copy is whole (its description
// written or not, the main file listing the book or not): the next start, whose imports begin before
// the list is read, as the app's do, has one book with its own files, asks nothing, and no longer
// asks for the file.
TEST(ImportKillTest, AKillAtAnyStepOfAHandedOverImportLeavesOneBook)
{
    struct Kill {
        std::string name;
        QByteArray after;
        QByteArray hold;
        // Whether the description was on the disk at the kill, and the request still open.
        bool described;
        bool requested;
    };
    const Kill kills[] = {
        {"before the description's commit", "holding", "description", false, true},
        {"between the description and the main file", "holding", "list", true, true},
        {"imported", "imported", {}, true, false},
    };
    struct Book {
        QString file;
        QByteArray bytes;
        QString listedAs;
        QStringList stored;
        QString words;
    };
    const Book books[] = {
        {"two.txt", "第一章 二\n第二本书的第一段。\n", "two.txt", {"two.txt"}, "第二本书的第一段"},
        {"trees.epub", putBackEpub({"第一段。", "第二段。"}), kPutBackBook, {"trees.epub", "trees.epub.txt"}, "第二段"},
    };
    for (const Book &book : books) {
        for (const Kill &kill : kills) {
            SCOPED_TRACE(book.file.toStdString() + ", killed " + kill.name);
            QTemporaryDir work;
            ASSERT_TRUE(work.isValid());
            QDir(work.path()).mkpath("src");
            QDir(work.path()).mkpath("docs");
            const QString preferences = work.filePath("preferences.json");
            const QString docs = work.filePath("docs");
            const QString source = work.filePath("src/" + book.file);
            writeFile(source, book.bytes);
            {
                Preferences store(preferences);
                store.setInt("kAppFirstGuideKey", 1);
                ASSERT_TRUE(store.flush());
            }
            const test_support::KilledChild child = killHeldChild("ImportKillChild.DISABLED_HandsOverUntilKilled",
                                                                  work.path(), kHandOverHoldVariable, kill.hold, kill.after);
            ASSERT_TRUE(child.reached) << "the child never said \"" << kill.after.constData() << "\":\n"
                                       << child.said.constData();
            // Where the kill came.
            {
                const Preferences store(preferences);
                EXPECT_EQ(store.getStringList(LaunchRequests::kStoreKey).value_or(QStringList()),
                          kill.requested ? QStringList{source} : QStringList());
                const bool described =
                    store.contains("kBookInfoModelPrefixKey-" + book.listedAs) || !store.unnamedValueFiles().isEmpty();
                EXPECT_EQ(described, kill.described);
            }

            Preferences::useFile(preferences);
            LaunchRequests::resetForTest();
            {
                VirtualTimeSource time;
                ChapterViewModel chapters;
                FileManageViewModel files;
                QStringList said;
                files.setToast([&](const QString &text) { said.append(text); });
                files.setConfirm([&](const QString &title, const QString &, auto) { said.append(title); });
                files.setDocumentPath(docs);
                FinishCounter counter;
                auto registry = BusinessDelegator::create();
                registry->init({&chapters, &files, &counter});
                const auto settled = [&] {
                    return !Preferences::instance().contains(LaunchRequests::kStoreKey) || !said.isEmpty();
                };
                // The requests a run left begin on the first turn; the list is read after them.
                QCoreApplication::processEvents();
                time.runDue();
                ASSERT_TRUE(chapters.loaded());
                ASSERT_TRUE(test_support::spinUntil(settled, 60000)) << "still asked for";
                EXPECT_TRUE(said.isEmpty()) << said.join('|').toStdString();
                EXPECT_EQ(chapters.bookList(), QStringList{book.listedAs});
                EXPECT_EQ(documents(docs), book.stored);
                const std::shared_ptr<BookInfoModel> listed = chapters.listedBook(book.listedAs);
                ASSERT_TRUE(listed);
                std::shared_ptr<BookDataModel> tree;
                try {
                    tree = book_test::await(files.generateBookDataModel(listed));
                } catch (const std::exception &error) {
                    ADD_FAILURE() << "the book does not open: " << error.what();
                }
                ASSERT_TRUE(tree);
                EXPECT_TRUE(book_test::sentenceTexts(*tree).contains(book.words));
                chapters.dispose();
            }
            ASSERT_TRUE(Preferences::instance().flush());
            EXPECT_FALSE(Preferences::instance().contains(LaunchRequests::kStoreKey)) << "asked for at the next start";
            EXPECT_FALSE(Preferences::instance().contains(LaunchRequests::kCopiesKey));
            LaunchRequests::resetForTest();
        }
    }
}

} // namespace
