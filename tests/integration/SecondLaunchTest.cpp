// A later launch on the same home hands its files to the running app, or says why it cannot;
// a killed run's lock does not hold up the next start.

#include "LaunchTestSupport.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <csignal>

#include <unistd.h>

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
    // Said only once the running app has it on the disk, asked for or already listed: a kill of
    // the app now loses nothing.
    {
        const QJsonObject stored = _home.preferences();
        const bool asked = stored["kHandedOverFilesKey"].toObject()["value"].toArray().contains(second);
        const bool listed = stored["kBookListKey"].toObject()["value"].toArray().contains("乙书.txt");
        EXPECT_TRUE(asked || listed) << QJsonDocument(stored).toJson().toStdString();
    }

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
    ASSERT_TRUE(ended) << later.output().toStdString() << "\nthe app it was to reach:\n" << first.output().toStdString();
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

// A running app stands in for by the test: it holds the lock, takes the files and answers as the
// case says once the launch tells it to take them. The launch says it handed them over only once
// the app said they are kept; otherwise it says what it knows and ends with 1.
TEST_F(SecondLaunchTest, ALaunchEndsWellOnlyOnceTheRunningAppSaysItKeptTheFiles)
{
    QLockFile lock(_home.configFile("instance.lock"));
    ASSERT_TRUE(lock.tryLock(0));
    // The socket's name as the app makes it: in the runtime folder, by the user and the folder.
    const QByteArray folder = QFileInfo(_home.configFile("")).canonicalFilePath().toUtf8();
    const QString name = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation)
        + QStringLiteral("/quorvel-%1-%2")
              .arg(getuid())
              .arg(QString::fromLatin1(QCryptographicHash::hash(folder, QCryptographicHash::Sha256).toHex().left(16)));
    QLocalServer::removeServer(name);
    QLocalServer running;
    ASSERT_TRUE(running.listen(name)) << running.errorString().toStdString();

    enum class Answer { kept, notKept, none, ended };
    struct Case {
        const char *what;
        Answer answer;
        QString said; // on standard output, or after the refusal's "but"
    };
    const Case cases[] = {
        {"kept", Answer::kept, "handed 1 file(s) to the running instance"},
        {"could not keep them", Answer::notKept, "could not store the files (its window says why)"},
        {"says nothing", Answer::none, "did not say it had kept the files within 5 s"},
        {"ended before it said so", Answer::ended, "did not say it had kept the files within 5 s"},
    };
    const QString file = book("乙书");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QByteArray heard;
        QList<QLocalSocket *> open;
        const QMetaObject::Connection serving = QObject::connect(&running, &QLocalServer::newConnection, [&] {
            QLocalSocket *socket = running.nextPendingConnection();
            open.append(socket);
            QObject::connect(socket, &QLocalSocket::readyRead, socket, [&, socket] {
                while (socket->canReadLine()) {
                    const QByteArray line = socket->readLine();
                    heard += line;
                    if (line != "go\n") {
                        socket->write("ready\n");
                    } else if (c.answer == Answer::kept || c.answer == Answer::notKept) {
                        socket->write(c.answer == Answer::kept ? "kept\n" : "not kept\n");
                    } else if (c.answer == Answer::ended) {
                        socket->abort();
                    }
                }
            });
        });
        App later(_program, _home.path(), {file});
        ASSERT_TRUE(later.waitForExit(kStartMs)) << later.output().toStdString();
        QObject::disconnect(serving);
        qDeleteAll(open);
        EXPECT_EQ(heard, "[\"" + file.toUtf8() + "\"]\ngo\n");
        EXPECT_TRUE(later.exitedNormally());
        if (c.answer == Answer::kept) {
            EXPECT_EQ(later.exitCode(), 0) << later.output().toStdString();
            EXPECT_TRUE(later.output().contains(c.said)) << later.output().toStdString();
            continue;
        }
        EXPECT_EQ(later.exitCode(), 1) << later.output().toStdString();
        EXPECT_FALSE(later.output().contains("handed")) << later.output().toStdString();
        EXPECT_TRUE(later.output().contains("quorvel is already running for this user (process "
                                            + QString::number(QCoreApplication::applicationPid()) + ") but " + c.said))
            << later.output().toStdString();
    }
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
