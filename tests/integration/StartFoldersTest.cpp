// What a start does with its folders and with the files an earlier run or version left.

#include "LaunchTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace launch_test;

namespace {

constexpr QFileDevice::Permissions kOthers = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
    | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;

// A first start makes the configuration folder, which holds the library and the positions, and
// its positions folder, both for the user alone, like the files in them.
TEST_F(SecondLaunchTest, TheFirstStartMakesItsFoldersForTheUserAlone)
{
    QTemporaryDir fresh;
    ASSERT_TRUE(fresh.isValid());
    const QString home = QDir(fresh.path()).filePath("home");
    ASSERT_TRUE(QDir().mkpath(home));
    App app(_program, home, {book("甲书")});
    ASSERT_TRUE(app.waitForOutput(kImported, 0, kStartMs)) << app.output().toStdString();
    const QString config = QDir(home).filePath(".config/quorvel");
    ASSERT_TRUE(spinUntil([&] { return !QDir(config + "/positions").isEmpty(QDir::Files); }, 30000))
        << "no position was saved\n" << app.output().toStdString();
    app.stop();

    // The device id, asked for at every start, with its folder.
    const QString data = QDir(home).filePath(".local/share/cn.fenmoor.book");
    EXPECT_TRUE(spinUntil([&] { return QFileInfo::exists(data + "/uid"); }, 30000)) << app.output().toStdString();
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
    ASSERT_TRUE(app.waitForOutput(kShown, 0, kStartMs)) << app.output().toStdString();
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
    ASSERT_TRUE(again.waitForOutput(kShown, 0, kStartMs)) << again.output().toStdString();
    again.stop();
    EXPECT_FALSE(again.output().contains("narrowed the rights")) << again.output().toStdString();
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
    const bool shown = app.waitForOutput(kShown, 0, kStartMs);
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
