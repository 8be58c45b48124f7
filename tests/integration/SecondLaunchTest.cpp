// A later launch on the same home hands its files to the running app, or says why it cannot;
// a killed run's lock does not hold up the next start.

#include "LaunchTestSupport.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <csignal>

using namespace launch_test;

namespace {

TEST_F(SecondLaunchTest, ALaterLaunchHandsItsBookToTheRunningAppAndEnds)
{
    App first(_program, _home.path(), {book("甲书")});
    ASSERT_TRUE(first.waitForOutput(kImported, 0, kStartMs)) << first.output().toStdString();
    const qsizetype before = first.mark();

    // Given by a relative path, as a shell in the books folder does.
    const QString second = book("乙书");
    App later(_program, _home.path(), {"乙书.txt"}, QFileInfo(second).absolutePath());
    ASSERT_TRUE(later.waitForExit(kStartMs)) << later.output().toStdString();
    EXPECT_TRUE(later.exitedNormally() && later.exitCode() == 0) << later.output().toStdString();
    EXPECT_FALSE(later.output().contains(kShown)) << "the later launch opened a window of its own";
    EXPECT_TRUE(later.output().contains("handed 1 file(s) to the running instance")) << later.output().toStdString();

    ASSERT_TRUE(first.waitForOutput("[ReaderApp] a later launch handed over 1 file(s)", before))
        << first.output().toStdString();
    ASSERT_TRUE(first.waitForOutput(kImported, before, kStartMs)) << first.output().mid(before).toStdString();
    EXPECT_TRUE(storedBooksAre({"乙书.txt", "甲书.txt"})) << storedBooks().join(",").toStdString();

    // A launch without files only brings the running app to the front.
    const qsizetype again = first.mark();
    App third(_program, _home.path());
    ASSERT_TRUE(third.waitForExit(kStartMs)) << third.output().toStdString();
    EXPECT_EQ(third.exitCode(), 0);
    EXPECT_TRUE(first.waitForOutput("[ReaderApp] a later launch handed over 0 file(s)", again));

    // Closing the one app keeps both books.
    first.stop();
    EXPECT_TRUE(storedBooksAre({"乙书.txt", "甲书.txt"})) << storedBooks().join(",").toStdString();
}

TEST_F(SecondLaunchTest, ALaunchThatCannotReachTheRunningAppSaysSoAndLeavesTheStoreAlone)
{
    App first(_program, _home.path(), {book("甲书")});
    ASSERT_TRUE(first.waitForOutput(kImported, 0, kStartMs)) << first.output().toStdString();
    ASSERT_TRUE(storedBooksAre({"甲书.txt"}));
    QFile stored(_home.configFile("preferences.json"));
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    const QByteArray storedBefore = stored.readAll();
    stored.close();

    // A running app that does not answer (stopped, as a debugger or a hung machine holds it).
    sendSignal(first, SIGSTOP);
    App later(_program, _home.path(), {book("乙书")});
    const bool ended = later.waitForExit(kStartMs);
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
    ASSERT_TRUE(third.waitForExit(kStartMs)) << third.output().toStdString();
    EXPECT_EQ(third.exitCode(), 0);
    EXPECT_TRUE(storedBooksAre({"丙书.txt", "甲书.txt"})) << storedBooks().join(",").toStdString();
}

TEST_F(SecondLaunchTest, AKilledAppsLockDoesNotBlockTheNextStartAndOtherConfigFoldersRunApart)
{
    {
        App killed(_program, _home.path());
        ASSERT_TRUE(killed.waitForOutput(kShown, 0, kStartMs)) << killed.output().toStdString();
        sendSignal(killed, SIGKILL);
        ASSERT_TRUE(killed.waitForExit(10000));
        EXPECT_FALSE(killed.exitedNormally());
    }
    ASSERT_TRUE(QFileInfo::exists(_home.configFile("instance.lock")));

    App next(_program, _home.path(), {book("甲书")});
    ASSERT_TRUE(next.waitForOutput(kImported, 0, kStartMs)) << next.output().toStdString();
    EXPECT_TRUE(storedBooksAre({"甲书.txt"}));

    // Another config folder is another app of its own, whatever runs with this one.
    Home otherHome;
    ASSERT_TRUE(otherHome.isValid());
    App other(_program, otherHome.path());
    EXPECT_TRUE(other.waitForOutput(kShown, 0, kStartMs)) << other.output().toStdString();
}

} // namespace
