#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using test_support::envPath;
using test_support::spinUntil;

namespace {

const QStringList kPlugins = {
    "libaudioroute_bridge.so", "libdebugout_bridge.so", "libhostinfo_bridge.so",
    "libkeyhook_bridge.so",    "liblogsink_bridge.so",  "libpointerhook_bridge.so",
    "libttsengine_bridge.so",
};

// Starts the host the way a user does, on a real X server when the test runs under Xvfb,
// and waits until its main window is on screen.
class HostProcess {
public:
    explicit HostProcess(const QString &program)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", env.contains("DISPLAY") ? "xcb" : "offscreen");
        _process.setProcessEnvironment(env);
        _process.setProcessChannelMode(QProcess::MergedChannels);
        _process.start(program, {});
    }

    ~HostProcess()
    {
        if (_process.state() != QProcess::NotRunning) {
            _process.terminate();
            if (!_process.waitForFinished(5000))
                _process.kill();
            _process.waitForFinished(5000);
        }
    }

    bool waitForOutput(const QString &line, int timeoutMs = 30000)
    {
        return spinUntil(
            [&] {
                _output += QString::fromUtf8(_process.readAll());
                return _output.contains(line) || _process.state() == QProcess::NotRunning;
            },
            timeoutMs)
            && _output.contains(line);
    }

    const QString &output() const { return _output; }

private:
    QProcess _process;
    QString _output;
};

TEST(HostStartTest, LoadsEveryPluginAndOpensTheMainWindow)
{
    const QString bin = envPath("QUORVEL_BIN_DIR");
    ASSERT_FALSE(bin.isEmpty());
    HostProcess host(QDir(bin).filePath("quorvel"));
    ASSERT_TRUE(host.waitForOutput("[ReaderApp] main window shown")) << host.output().toStdString();
    for (const QString &plugin : kPlugins)
        EXPECT_TRUE(host.output().contains("[Host] registered " + plugin)) << plugin.toStdString();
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

    HostProcess host(root.filePath("quorvel"));
    ASSERT_TRUE(host.waitForOutput("[ReaderApp] main window shown")) << host.output().toStdString();
    EXPECT_TRUE(host.output().contains("[Host] cannot load " + root.filePath("plugins/libbroken.so")));
    EXPECT_TRUE(host.output().contains(root.filePath("plugins/libnoexport.so") + " offers no registration export"));
    EXPECT_TRUE(host.output().contains("[Host] registered libdebugout_bridge.so"));
    // Without the system library the injection ends, and the window opens all the same.
    EXPECT_TRUE(host.output().contains("[Injection] inject failed: ")) << host.output().toStdString();
}

} // namespace
