#include "UrlAudioPlayerFixture.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

namespace {

using url_audio_test::QtUrlAudioPlayerTest;
using url_audio_test::fetchedFiles;

// The child's part of the next test: a player that plays the URL it is given until it is killed.
TEST(FetchedAudioChild, DISABLED_PlaysUntilKilled)
{
    QtUrlAudioPlayer player(QStringLiteral("book_tts"));
    bool playing = false;
    QObject::connect(&player, &UrlAudioPlayer::positionChanged, [&](qint64) { playing = true; });
    player.play(QUrl(qEnvironmentVariable("QUORVEL_CHILD_AUDIO_URL")));
    ASSERT_TRUE(test_support::spinUntil([&] { return playing; }, 20000));
    std::printf("playing\n");
    std::fflush(stdout);
    // Until the test kills it.
    test_support::spinUntil([] { return false; }, 60000);
}

// kill -9 while a fetched source plays leaves its file; a start removes it, and neither the file
// a player of another process still plays nor a file of another name in the folder.
TEST_F(QtUrlAudioPlayerTest, AStartRemovesTheAudioAKilledPlayerLeftButNotOneThatPlays)
{
    const auto problem = noBackend();
    ASSERT_FALSE(problem) << problem->toStdString() << " (scripts/setup.sh installs what it needs)";
    const QString url = audioUrl(QStringLiteral("小草发芽了，燕子飞回来了，我们一起去公园里散步，看见很多很多的花。"));
    ASSERT_TRUE(url.startsWith(server.baseUrl())) << url.toStdString();
    FetchedAudioFiles::removeLeftovers();
    ASSERT_TRUE(fetchedFiles().isEmpty()) << fetchedFiles().join(' ').toStdString();
    ASSERT_TRUE(QDir().mkpath(FetchedAudioFiles::folder()));
    QFile notOurs(QDir(FetchedAudioFiles::folder()).filePath("notes.txt"));
    ASSERT_TRUE(notOurs.open(QIODevice::WriteOnly) && notOurs.write("kept") == 4);
    notOurs.close();

    QProcess child;
    child.setProcessEnvironment([&] {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QUORVEL_CHILD_AUDIO_URL", url);
        return environment;
    }());
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_also_run_disabled_tests", "--gtest_filter=FetchedAudioChild.*"});
    ASSERT_TRUE(child.waitForStarted());
    QByteArray said;
    ASSERT_TRUE(test_support::spinUntil([&] {
        said += child.readAllStandardOutput();
        return said.contains("playing\n") || child.state() == QProcess::NotRunning;
    }, 30000));
    ASSERT_TRUE(said.contains("playing\n")) << said.constData();
    const QStringList killedFile = fetchedFiles().filter("fetched-");
    ASSERT_EQ(killedFile.size(), 1);
    child.kill();
    ASSERT_TRUE(child.waitForFinished());
    ASSERT_TRUE(QFileInfo::exists(killedFile.first())) << "the killed player's file went with it";

    // This process plays a source as well.
    QtUrlAudioPlayer player(QStringLiteral("book_tts"));
    Heard heard(player);
    player.play(QUrl(url));
    ASSERT_TRUE(test_support::spinUntil([&] { return !heard.positions.isEmpty() || !heard.errors.isEmpty(); }, 20000));
    ASSERT_TRUE(heard.errors.isEmpty()) << heard.errors.join(", ").toStdString();
    const QStringList files = fetchedFiles();
    ASSERT_EQ(files.size(), 3) << files.join(' ').toStdString();

    EXPECT_EQ(FetchedAudioFiles::removeLeftovers(), 1);
    QStringList left = files;
    left.removeOne(killedFile.first());
    EXPECT_EQ(fetchedFiles().join(' ').toStdString(), left.join(' ').toStdString());
    heard.untilEnd("the removal");
    EXPECT_TRUE(heard.errors.isEmpty()) << heard.errors.join(", ").toStdString();
    EXPECT_EQ(heard.completed, 1);
}

// Another start may take a file for a leftover just after it was made, before its lock: the file
// is made again, and the one handed out is there and held.
TEST(FetchedAudioFilesTest, AFileTakenForALeftoverBeforeItsLockIsMadeAgain)
{
    QString taken;
    FetchedAudioFiles::setBeforeLockForTest([&](QTemporaryFile &file) {
        if (!taken.isEmpty())
            return;
        taken = file.fileName();
        EXPECT_EQ(FetchedAudioFiles::removeLeftovers(), 1);
    });
    QString error;
    const std::unique_ptr<QTemporaryFile> file = FetchedAudioFiles::create(&error);
    FetchedAudioFiles::setBeforeLockForTest({});
    ASSERT_TRUE(file) << error.toStdString();
    ASSERT_FALSE(taken.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(taken));
    EXPECT_TRUE(QFileInfo::exists(file->fileName())) << file->fileName().toStdString();
    EXPECT_EQ(FetchedAudioFiles::removeLeftovers(), 0);
    EXPECT_TRUE(QFileInfo::exists(file->fileName()));
    const QFileDevice::Permissions owner = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser;
    EXPECT_EQ(QFileInfo(file->fileName()).permissions() & ~owner, QFileDevice::Permissions());
}

} // namespace
