#include "AppProcess.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

using app_process::App;
using app_process::Home;
using test_support::envPath;
using test_support::spinUntil;

namespace {

const QString kShown = QStringLiteral("[ReaderApp] main window shown");
const QString kImported = QStringLiteral("[FileManageViewModel] import local file, convert finished");

QString bookText(const QString &name)
{
    return name + "\n第一章\n" + name + "的第一句。第二句。\n";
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
    QStringList storedBooks() const
    {
        QStringList names;
        for (const QJsonValue &name : _home.preferences()["kBookListKey"].toObject()["value"].toArray())
            names.append(name.toString());
        names.sort();
        return names;
    }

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

    constexpr QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup
        | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    for (const QString &folder : {config, config + "/positions"})
        EXPECT_EQ(QFileInfo(folder).permissions() & others, QFileDevice::Permissions()) << folder.toStdString();
    for (const QFileInfo &file : QDir(config + "/positions").entryInfoList(QDir::Files))
        EXPECT_EQ(file.permissions() & others, QFileDevice::Permissions()) << file.filePath().toStdString();
}

} // namespace
