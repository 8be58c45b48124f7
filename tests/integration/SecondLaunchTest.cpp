#include "AppProcess.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using app_process::App;
using app_process::Home;
using test_support::envPath;
using test_support::spinUntil;

namespace {

const QString kShown = QStringLiteral("[ReaderApp] main window shown");
const QString kImported = QStringLiteral("[FileManageViewModel] import local file, convert finished");
constexpr QFileDevice::Permissions kOthers = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
    | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;

QString bookText(const QString &name)
{
    return name + "\n第一章\n" + name + "的第一句。第二句。\n";
}

// The books the library stored in `home` lists, sorted.
QStringList listedBooks(const Home &home)
{
    QStringList names;
    for (const QJsonValue &name : home.preferences()["kBookListKey"].toObject()["value"].toArray())
        names.append(name.toString());
    names.sort();
    return names;
}

void sendSignal(const App &app, int number)
{
    ::kill(pid_t(app.pid()), number);
}

class SecondLaunchTest : public testing::Test {
protected:
    void SetUp() override
    {
        const QString missing = app_process::missingForDesktop({});
        ASSERT_TRUE(missing.isEmpty()) << missing.toStdString();
        ASSERT_TRUE(_home.isValid());
        _program = QDir(envPath("QUORVEL_BIN_DIR")).filePath("quorvel");
        ASSERT_TRUE(QFileInfo(_program).isExecutable()) << _program.toStdString();
    }

    QString book(const QString &name) { return _home.addBook(name + ".txt", bookText(name)); }

    // The books the stored library lists, sorted.
    QStringList storedBooks() const { return listedBooks(_home); }

    bool storedBooksAre(const QStringList &expected) const
    {
        return spinUntil([&] { return storedBooks() == expected; }, 10000);
    }

    Home _home;
    QString _program;
};

TEST_F(SecondLaunchTest, ALaterLaunchHandsItsBookToTheRunningAppAndEnds)
{
    App first(_program, _home.path(), {book("甲书")});
    ASSERT_TRUE(first.waitForOutput(kImported)) << first.output().toStdString();
    const qsizetype before = first.mark();

    // Given by a relative path, as a shell in the books folder does.
    const QString second = book("乙书");
    App later(_program, _home.path(), {"乙书.txt"}, QFileInfo(second).absolutePath());
    ASSERT_TRUE(later.waitForExit(20000)) << later.output().toStdString();
    EXPECT_TRUE(later.exitedNormally() && later.exitCode() == 0) << later.output().toStdString();
    EXPECT_FALSE(later.output().contains(kShown)) << "the later launch opened a window of its own";
    EXPECT_TRUE(later.output().contains("handed 1 file(s) to the running instance")) << later.output().toStdString();

    ASSERT_TRUE(first.waitForOutput("[ReaderApp] a later launch handed over 1 file(s)", before))
        << first.output().toStdString();
    ASSERT_TRUE(first.waitForOutput(kImported, before)) << first.output().mid(before).toStdString();
    EXPECT_TRUE(storedBooksAre({"乙书.txt", "甲书.txt"})) << storedBooks().join(",").toStdString();

    // A launch without files only brings the running app to the front.
    const qsizetype again = first.mark();
    App third(_program, _home.path());
    ASSERT_TRUE(third.waitForExit(20000)) << third.output().toStdString();
    EXPECT_EQ(third.exitCode(), 0);
    EXPECT_TRUE(first.waitForOutput("[ReaderApp] a later launch handed over 0 file(s)", again));

    // Closing the one app keeps both books.
    first.stop();
    EXPECT_TRUE(storedBooksAre({"乙书.txt", "甲书.txt"})) << storedBooks().join(",").toStdString();
}

TEST_F(SecondLaunchTest, ALaunchThatCannotReachTheRunningAppSaysSoAndLeavesTheStoreAlone)
{
    App first(_program, _home.path(), {book("甲书")});
    ASSERT_TRUE(first.waitForOutput(kImported)) << first.output().toStdString();
    ASSERT_TRUE(storedBooksAre({"甲书.txt"}));
    QFile stored(_home.configFile("preferences.json"));
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    const QByteArray storedBefore = stored.readAll();
    stored.close();

    // A running app that does not answer (stopped, as a debugger or a hung machine holds it).
    sendSignal(first, SIGSTOP);
    App later(_program, _home.path(), {book("乙书")});
    const bool ended = later.waitForExit(30000);
    sendSignal(first, SIGCONT);
    ASSERT_TRUE(ended) << later.output().toStdString();
    EXPECT_TRUE(later.exitedNormally());
    EXPECT_NE(later.exitCode(), 0);
    EXPECT_TRUE(later.output().contains("quorvel is already running for this user (process "
                                        + QString::number(first.pid()) + ") but did not answer"))
        << later.output().toStdString();
    EXPECT_FALSE(later.output().contains(kShown)) << later.output().toStdString();
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    EXPECT_EQ(stored.readAll(), storedBefore) << "the refused launch wrote the preferences";

    // Once it answers again, it takes the next launch's book, and never the refused one's.
    App third(_program, _home.path(), {book("丙书")});
    ASSERT_TRUE(third.waitForExit(20000)) << third.output().toStdString();
    EXPECT_EQ(third.exitCode(), 0);
    EXPECT_TRUE(storedBooksAre({"丙书.txt", "甲书.txt"})) << storedBooks().join(",").toStdString();
}

TEST_F(SecondLaunchTest, AKilledAppsLockDoesNotBlockTheNextStartAndOtherConfigFoldersRunApart)
{
    {
        App killed(_program, _home.path());
        ASSERT_TRUE(killed.waitForOutput(kShown)) << killed.output().toStdString();
        sendSignal(killed, SIGKILL);
        ASSERT_TRUE(killed.waitForExit(10000));
        EXPECT_FALSE(killed.exitedNormally());
    }
    ASSERT_TRUE(QFileInfo::exists(_home.configFile("instance.lock")));

    App next(_program, _home.path(), {book("甲书")});
    ASSERT_TRUE(next.waitForOutput(kImported)) << next.output().toStdString();
    EXPECT_TRUE(storedBooksAre({"甲书.txt"}));

    // Another config folder is another app of its own, whatever runs with this one.
    Home otherHome;
    ASSERT_TRUE(otherHome.isValid());
    App other(_program, otherHome.path());
    EXPECT_TRUE(other.waitForOutput(kShown)) << other.output().toStdString();
}

// A first start makes the configuration folder, which holds the library and the positions, and
// its positions folder, both for the user alone, like the files in them.
TEST_F(SecondLaunchTest, TheFirstStartMakesItsFoldersForTheUserAlone)
{
    QTemporaryDir fresh;
    ASSERT_TRUE(fresh.isValid());
    const QString home = QDir(fresh.path()).filePath("home");
    ASSERT_TRUE(QDir().mkpath(home));
    App app(_program, home, {book("甲书")});
    ASSERT_TRUE(app.waitForOutput(kImported)) << app.output().toStdString();
    const QString config = QDir(home).filePath(".config/quorvel");
    ASSERT_TRUE(spinUntil([&] { return !QDir(config + "/positions").isEmpty(QDir::Files); }, 10000))
        << "no position was saved\n" << app.output().toStdString();
    app.stop();

    // The device id, asked for at every start, with its folder.
    const QString data = QDir(home).filePath(".local/share/cn.fenmoor.book");
    EXPECT_TRUE(spinUntil([&] { return QFileInfo::exists(data + "/uid"); }, 10000)) << app.output().toStdString();
    for (const QString &folder : {config, config + "/positions", data})
        EXPECT_EQ(QFileInfo(folder).permissions() & kOthers, QFileDevice::Permissions()) << folder.toStdString();
    QFileInfoList files = QDir(config + "/positions").entryInfoList(QDir::Files);
    files.append(QFileInfo(data + "/uid"));
    for (const QFileInfo &file : files)
        EXPECT_EQ(file.permissions() & kOthers, QFileDevice::Permissions()) << file.filePath().toStdString();
}

// Folders an earlier version made readable by others (the configuration, the positions, the data
// folders and the cache) and the device id's file are the user's alone after a start, which
// says what it changed.
TEST_F(SecondLaunchTest, AStartTakesFromOthersWhatAnEarlierVersionLeftOpen)
{
    const QDir home(_home.path());
    const QString config = home.filePath(".config/quorvel");
    const QStringList folders = {config, config + "/positions", home.filePath(".local/share/quorvel"),
                                 home.filePath(".local/share/cn.fenmoor.book"), home.filePath(".cache/quorvel")};
    const QString uid = home.filePath(".local/share/cn.fenmoor.book/uid");
    for (const QString &folder : folders) {
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
    }
    ASSERT_TRUE(Home::write(uid, "an earlier version's identifier"));
    ASSERT_EQ(::chmod(QFile::encodeName(uid).constData(), 0644), 0);

    App app(_program, _home.path());
    ASSERT_TRUE(app.waitForOutput(kShown)) << app.output().toStdString();
    // The damaged identifier is replaced once the device id has been asked for.
    const auto uidText = [&] {
        QFile file(uid);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    ASSERT_TRUE(app.waitUntil([&](const QString &) { return uidText() != "an earlier version's identifier"; }, 20000))
        << app.output().toStdString();
    app.stop();
    for (const QString &folder : folders) {
        EXPECT_EQ(QFileInfo(folder).permissions() & kOthers, QFileDevice::Permissions()) << folder.toStdString();
        EXPECT_TRUE(app.output().contains("narrowed the rights of " + folder + " from 0755 to 0700"))
            << folder.toStdString() << "\n" << app.output().toStdString();
    }
    EXPECT_EQ(QFileInfo(uid).permissions() & kOthers, QFileDevice::Permissions());
    EXPECT_TRUE(app.output().contains("narrowed the rights of " + uid + " from 0644 to 0600")) << app.output().toStdString();

    // Nothing is left to change at the next start: the folders are narrowed before the window shows.
    App again(_program, _home.path());
    ASSERT_TRUE(again.waitForOutput(kShown)) << again.output().toStdString();
    again.stop();
    EXPECT_FALSE(again.output().contains("narrowed the rights")) << again.output().toStdString();
}

// A file named on the command line whose name a book already has: it meets the stored copy before
// the page can show a question, at once when the book was stored at an earlier start, as a rule
// when the first of two files of one name stores it. The question shows all the same, and each
// answer does what it says.
TEST_F(SecondLaunchTest, AFileOfAStoredBooksNameOnTheCommandLineAsksAndEachAnswerDoesWhatItSays)
{
    const QString missing = app_process::missingForDesktop({"xdotool", "import"});
    ASSERT_TRUE(missing.isEmpty()) << missing.toStdString();
    struct Case {
        const char *name;
        QStringList earlier; // stored at an earlier start
        QStringList launch;
        bool confirm;
        QString kept;
    };
    const Case cases[] = {
        {"quorvel 乙书/x.txt over the stored 甲书, confirmed", {"甲书"}, {"乙书"}, true, "乙书"},
        {"quorvel 甲书/x.txt 乙书/x.txt, confirmed", {}, {"甲书", "乙书"}, true, "乙书"},
        {"quorvel 甲书/x.txt 乙书/x.txt, cancelled", {}, {"甲书", "乙书"}, false, "甲书"},
    };
    int shot = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Home home;
        ASSERT_TRUE(home.isValid());
        const auto bookFile = [&home](const QString &name) {
            const QString folder = home.scratchFile(name);
            const QString path = folder + "/x.txt";
            return QDir().mkpath(folder) && Home::write(path, bookText(name).toUtf8()) ? path : QString();
        };
        QStringList earlier, launch;
        for (const QString &name : c.earlier)
            earlier.append(bookFile(name));
        for (const QString &name : c.launch)
            launch.append(bookFile(name));
        ASSERT_FALSE(earlier.contains(QString()) || launch.contains(QString()));
        if (!earlier.isEmpty()) {
            App first(_program, home.path(), earlier);
            ASSERT_TRUE(first.waitForImportedBook()) << first.output().toStdString();
        }

        App app(_program, home.path(), launch);
        ASSERT_TRUE(app.waitForOutput("[Alert] show: 此书籍已存在, 是否覆盖?")) << app.output().toStdString();
        ASSERT_TRUE(app.waitForOutput("welcome status WelcomeStatus.hide")) << app.output().toStdString();
        app_process::screenshot(QStringLiteral("second_launch_same_name_%1_asked.png").arg(++shot));
        const qsizetype answeredAt = app.mark();
        ASSERT_TRUE(app_process::answerAlert(app, c.confirm)) << "no question on the window";
        if (c.confirm) {
            ASSERT_TRUE(app.waitForOutput(kImported, answeredAt)) << app.output().mid(answeredAt).toStdString();
            ASSERT_TRUE(app.waitForOutput("[ReaderViewModel] on BookInfo update: x.txt", answeredAt))
                << app.output().mid(answeredAt).toStdString();
        }
        const QString window = app.visibleWindow();
        ASSERT_TRUE(spinUntil([&] { return !app_process::alertConfirmButton(window); }, 10000))
            << "the question stayed after its answer";
        app.stop();

        EXPECT_EQ(home.preferences()["kBookListKey"].toObject()["value"].toArray(), QJsonArray{"x.txt"});
        const QDir documents(QDir(home.path()).filePath("Documents"));
        EXPECT_EQ(documents.entryList(QDir::Files | QDir::Hidden), QStringList{"x.txt"});
        QFile copy(documents.filePath("x.txt"));
        ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
        EXPECT_EQ(QString::fromUtf8(copy.readAll()), bookText(c.kept));
        EXPECT_EQ(app.output().count(kImported), launch.size() - 1 + (c.confirm ? 1 : 0)) << app.output().toStdString();
    }
}

// `quorvel new/a.txt new/b.txt new/c.txt` handed to a running app that stores a.txt, b.txt and
// c.txt: three questions of one wording that does not name the file. They show one at a time in
// the order the files came, so 确认, 取消, 取消 replaces a and keeps b and c. The next question is
// answered once the replaced book is shown, or at once, while it loads behind the dialog: a click
// on the dialog's button is never lost.
TEST_F(SecondLaunchTest, QuestionsOfALaterLaunchShowOneAtATimeAndEachAnswersForItsOwnFile)
{
    const QString missing = app_process::missingForDesktop({"xdotool", "import"});
    ASSERT_TRUE(missing.isEmpty()) << missing.toStdString();
    const QString shown = QStringLiteral("[Alert] show: 此书籍已存在, 是否覆盖?");
    const QString asked = QStringLiteral("[FileManageViewModel] import local file, file exist, show alert");
    const QString loading = QStringLiteral("welcome status WelcomeStatus.loading");
    const QString loaded = QStringLiteral("welcome status WelcomeStatus.hide");
    const QStringList names = {"a", "b", "c"};
    for (const bool atOnce : {false, true}) {
        SCOPED_TRACE(atOnce ? "answered at once" : "answered once the book is shown");
        Home home;
        ASSERT_TRUE(home.isValid());
        QStringList stored, later;
        for (const QString &name : names) {
            stored.append(home.addBook(name + ".txt", bookText(name)));
            const QString path = home.scratchFile("new/" + name + ".txt");
            ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()) && Home::write(path, bookText("新" + name).toUtf8()));
            later.append(path);
        }
        App app(_program, home.path(), stored);
        ASSERT_TRUE(app.waitUntil([&](const QString &output) { return output.count(kImported) == 3; }, 60000))
            << app.output().toStdString();
        ASSERT_TRUE(app.waitForImportedBook()) << app.output().toStdString();
        const qsizetype before = app.mark();

        App launch(_program, home.path(), later);
        ASSERT_TRUE(launch.waitForExit(20000)) << launch.output().toStdString();
        EXPECT_EQ(launch.exitCode(), 0) << launch.output().toStdString();
        ASSERT_TRUE(app.waitUntil([&](const QString &output) { return output.mid(before).count(asked) == 3; }, 30000))
            << app.output().mid(before).toStdString();

        const bool answers[] = {true, false, false};
        qsizetype replacedAt = -1;
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            ASSERT_TRUE(app.waitUntil([&](const QString &output) { return output.mid(before).count(shown) > i; }, 30000))
                << app.output().mid(before).toStdString();
            // Nothing shows the next question before this one is answered.
            EXPECT_EQ(app.output().mid(before).count(shown), i + 1) << app.output().mid(before).toStdString();
            if (i == 0 && !atOnce)
                app_process::screenshot(QStringLiteral("second_launch_three_questions_first.png"));
            const qsizetype answeredAt = app.mark();
            ASSERT_TRUE(app_process::answerAlert(app, answers[i])) << "no question on the window";
            if (!answers[i])
                continue;
            replacedAt = answeredAt;
            // The replaced book is being opened behind the next question.
            ASSERT_TRUE(app.waitForOutput(loading, answeredAt)) << app.output().mid(answeredAt).toStdString();
            if (atOnce)
                continue;
            ASSERT_TRUE(app.waitForOutput(kImported, answeredAt)) << app.output().mid(answeredAt).toStdString();
            ASSERT_TRUE(app.waitForOutput("[ReaderViewModel] on BookInfo update: a.txt", answeredAt))
                << app.output().mid(answeredAt).toStdString();
            ASSERT_TRUE(app.waitForOutput(loaded, answeredAt)) << app.output().mid(answeredAt).toStdString();
        }
        const QString window = app.visibleWindow();
        ASSERT_TRUE(spinUntil([&] { return !app_process::alertConfirmButton(window); }, 10000))
            << "a question stayed after its answer";
        ASSERT_TRUE(app.waitForOutput(loaded, replacedAt)) << app.output().mid(replacedAt).toStdString();
        if (atOnce) {
            // Whether the answers came before the book was shown depends on the machine's speed:
            // said, not required.
            const QString since = app.output().mid(replacedAt);
            std::printf("the last question %s while the replaced book loaded\n",
                        since.lastIndexOf(shown) < since.indexOf(loaded) ? "was shown" : "was not shown");
        }
        app.stop();

        EXPECT_EQ(app.output().mid(before).count(kImported), 1) << app.output().mid(before).toStdString();
        EXPECT_EQ(listedBooks(home), QStringList({"a.txt", "b.txt", "c.txt"}));
        const QDir documents(QDir(home.path()).filePath("Documents"));
        EXPECT_EQ(documents.entryList(QDir::Files | QDir::Hidden, QDir::Name),
                  QStringList({"a.txt", "b.txt", "c.txt"}));
        for (const QString &name : names) {
            QFile copy(documents.filePath(name + ".txt"));
            ASSERT_TRUE(copy.open(QIODevice::ReadOnly)) << name.toStdString();
            EXPECT_EQ(QString::fromUtf8(copy.readAll()), bookText(name == "a" ? "新a" : name)) << name.toStdString();
        }
    }
}

// `quorvel a.epub a.epub.txt`, in either order: the EPUB's extracted text and the text book's copy
// would share a name. Each book keeps files of its own, and a restart finds both whole.
TEST_F(SecondLaunchTest, BooksOnTheCommandLineWhoseFileNamesMeetKeepTheirOwnFiles)
{
    const QString fixture = test_support::envPath("QUORVEL_FIXTURES_DIR") + "/books/trees.epub";
    if (!QFileInfo::exists(fixture))
        GTEST_SKIP() << test_support::kFixturesAbsent << "books/trees.epub";
    QFile epubFile(fixture);
    ASSERT_TRUE(epubFile.open(QIODevice::ReadOnly));
    const QByteArray epub = epubFile.readAll();
    const QByteArray text = bookText("文本书").toUtf8();
    struct Case {
        QStringList order;
        QMap<QString, QByteArray> documents; // what the documents folder holds afterwards
    };
    const QList<Case> cases = {
        {{"a.epub", "a.epub.txt"}, {{"a.epub", epub}, {"a.epub (1).txt", text}}},
        {{"a.epub.txt", "a.epub"}, {{"a.epub.txt", text}, {"a (1).epub", epub}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.order.join(" ").toStdString());
        Home home;
        ASSERT_TRUE(home.isValid());
        QStringList paths;
        for (const QString &name : c.order)
            paths.append(home.addBook(name, QString()));
        ASSERT_TRUE(Home::write(paths[c.order.indexOf("a.epub")], epub));
        ASSERT_TRUE(Home::write(paths[c.order.indexOf("a.epub.txt")], text));

        App app(_program, home.path(), paths);
        ASSERT_TRUE(app.waitUntil([](const QString &output) { return output.count(kImported) == 2; }, 60000))
            << app.output().toStdString();
        app.stop();
        EXPECT_FALSE(app.output().contains("naming the copy failed")) << app.output().toStdString();
        EXPECT_EQ(home.preferences()["kBookListKey"].toObject()["value"].toArray().size(), 2);
        const QDir documents(QDir(home.path()).filePath("Documents"));
        QStringList expected = c.documents.keys();
        for (const QString &name : c.documents.keys()) {
            QFile stored(documents.filePath(name));
            ASSERT_TRUE(stored.open(QIODevice::ReadOnly)) << name.toStdString();
            EXPECT_TRUE(stored.readAll() == c.documents.value(name)) << name.toStdString() << " holds another book";
            if (name.endsWith(".epub"))
                expected.append(name + ".txt");
        }
        expected.sort();
        EXPECT_EQ(documents.entryList(QDir::Files | QDir::Hidden, QDir::Name), expected);
        // Each book records its own files: the log's descriptions name no file twice.
        QStringList recorded;
        for (const QString &line : app_process::linesStartingWith(
                 app.output(), "[FileManageViewModel] import local file, generate BookInfo: ")) {
            const QJsonObject book = QJsonDocument::fromJson(line.section(": ", 1).toUtf8()).object();
            for (const QJsonValue &path : book["localPathList"].toArray())
                recorded.append(QFileInfo(path.toString()).fileName());
        }
        recorded.sort();
        EXPECT_EQ(recorded, expected);

        App again(_program, home.path());
        ASSERT_TRUE(again.waitForOutput(kShown)) << again.output().toStdString();
        // The library read back and its book shown; a loss would come with that, and a second
        // lets a late one show.
        ASSERT_TRUE(again.waitForOutput("welcome status WelcomeStatus.hide")) << again.output().toStdString();
        again.runFor(1000);
        again.stop();
        EXPECT_EQ(home.preferences()["kBookListKey"].toObject()["value"].toArray().size(), 2);
        EXPECT_EQ(documents.entryList(QDir::Files | QDir::Hidden, QDir::Name), expected);
    }
}

// The cloud voice's audio is fetched into files of the cache, which a run killed while it played
// leaves behind. A start removes them, but not one that a running instance plays (it holds a
// lock on it) nor a file of another name.
TEST_F(SecondLaunchTest, AStartRemovesTheAudioAKilledRunLeftButNotAFileInUse)
{
    const QDir audio(QDir(_home.path()).filePath(".cache/quorvel/audio"));
    ASSERT_TRUE(QDir().mkpath(audio.path()));
    const QString left = audio.filePath("fetched-Lf7Qx2");
    const QString held = audio.filePath("fetched-Hd3Zp9");
    const QString other = audio.filePath("notes.txt");
    for (const QString &path : {left, held, other})
        ASSERT_TRUE(Home::write(path, "RIFF audio"));
    const int fd = ::open(QFile::encodeName(held).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);

    App app(_program, _home.path());
    const bool shown = app.waitForOutput(kShown);
    app.stop();
    ::close(fd);
    ASSERT_TRUE(shown) << app.output().toStdString();
    EXPECT_FALSE(QFileInfo::exists(left));
    EXPECT_TRUE(QFileInfo::exists(held));
    EXPECT_TRUE(QFileInfo::exists(other));
    EXPECT_TRUE(app.output().contains("[TTS] removed 1 fetched audio file(s) that an ended run left"))
        << app.output().toStdString();
}

} // namespace
