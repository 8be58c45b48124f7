#include "AppProcess.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using app_process::App;
using test_support::envPath;

namespace {

const QStringList kPlugins = {
    "libaudioroute_bridge.so", "libdebugout_bridge.so", "libhostinfo_bridge.so",
    "libkeyhook_bridge.so",    "liblogsink_bridge.so",  "libpointerhook_bridge.so",
    "libttsengine_bridge.so",
};

TEST(HostStartTest, LoadsEveryPluginAndOpensTheMainWindow)
{
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY"))
        << "needs an X server (DISPLAY is not set); run it under scripts/with-xvfb.sh";
    const QString bin = envPath("QUORVEL_BIN_DIR");
    ASSERT_FALSE(bin.isEmpty());
    App host(QDir(bin).filePath("quorvel"), {});
    ASSERT_TRUE(host.waitForOutput("[ReaderApp] main window shown")) << host.output().toStdString();
    for (const QString &plugin : kPlugins)
        EXPECT_TRUE(host.output().contains("[Host] registered " + plugin)) << plugin.toStdString();
    // The window is on the screen, not only reported: the X server shows one of the app's
    // windows, at a size a user can read.
    ASSERT_FALSE(host.visibleWindow().isEmpty()) << "no visible window of the app on the X server";
    const std::optional<QSize> size = host.windowSize();
    ASSERT_TRUE(size);
    EXPECT_GE(size->width(), 400);
    EXPECT_GE(size->height(), 300);
    app_process::screenshot("host_start_main_window.png");
}

TEST(HostStartTest, ABrokenPluginIsLoggedAndTheAppStillStarts)
{
    // A copy of the installed layout with one library that is no library and one that lacks
    // its registration export.
    const QDir bin(envPath("QUORVEL_BIN_DIR"));
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QDir root(dir.path());
    ASSERT_TRUE(root.mkdir("plugins"));
    for (const QString &file : {QString("quorvel"), QString("libhost_embedding.so"),
                                QString("libreader_app.so")})
        ASSERT_TRUE(QFile::copy(bin.filePath(file), root.filePath(file))) << file.toStdString();
    ASSERT_TRUE(QFile::copy(bin.filePath("plugins/libdebugout_bridge.so"),
                            root.filePath("plugins/libdebugout_bridge.so")));
    QFile garbage(root.filePath("plugins/libbroken.so"));
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    garbage.write("not a shared library");
    garbage.close();
    ASSERT_TRUE(QFile::copy(envPath("QUORVEL_NOEXPORT_LIBRARY"),
                            root.filePath("plugins/libnoexport.so")));

    App host(root.filePath("quorvel"), {});
    ASSERT_TRUE(host.waitForOutput("[ReaderApp] main window shown")) << host.output().toStdString();
    EXPECT_TRUE(host.output().contains("[Host] cannot load " + root.filePath("plugins/libbroken.so")));
    EXPECT_TRUE(host.output().contains(root.filePath("plugins/libnoexport.so") + " offers no registration export"));
    EXPECT_TRUE(host.output().contains("[Host] registered libdebugout_bridge.so"));
    // Without the system library the injection ends, and the window opens all the same.
    EXPECT_TRUE(host.output().contains("[Injection] inject failed: ")) << host.output().toStdString();
}

} // namespace
