#include "../plugins/ChannelHarness.h"
#include "ProcessTools.h"
#include "TestSupport.h"

#include "embedding/HostContext.h"
#include "embedding/LibraryLoader.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QWindow>

#include <gtest/gtest.h>

using channel_harness::CapturedOutput;
using channel_harness::EventRecorder;
using host::Value;
using host::ValueMap;
using process_tools::runTool;
using test_support::envPath;
using test_support::spinUntil;

namespace {

// The real library, loaded by the real loader, watching the tests' private sound server.
class AudioEndpointWatcherTest : public testing::Test {
protected:
    void SetUp() override
    {
        const QString folder = envPath("QUORVEL_PLUGIN_DIR");
        ASSERT_FALSE(folder.isEmpty()) << "QUORVEL_PLUGIN_DIR is not set";
        library = QDir(folder).filePath("libaudioroute_bridge.so").toStdString();
    }

    void TearDown() override
    {
        if (loadedModules.isEmpty() && !changedDefault)
            return;
        for (const QString &module : loadedModules)
            runTool("pactl", {"unload-module", module});
        runTool("pactl", {"set-default-sink", "null"});
    }

    // A new output device: a null sink of its own, with its monitor source.
    QString plugIn(const QString &name)
    {
        const std::optional<QString> index =
            runTool("pactl", {"load-module", "module-null-sink", "sink_name=" + name});
        EXPECT_TRUE(index) << "cannot load a null sink";
        if (!index)
            return {};
        loadedModules.append(index->trimmed());
        return index->trimmed();
    }

    void unplug(const QString &module)
    {
        EXPECT_TRUE(runTool("pactl", {"unload-module", module}));
        loadedModules.removeAll(module);
    }

    // Puts a window of this process in front, as the user's reading window would be.
    static bool bringWindowToFront(QWindow &window)
    {
        window.resize(200, 100);
        window.show();
        window.requestActivate();
        return spinUntil([] { return QGuiApplication::applicationState() == Qt::ApplicationActive; });
    }

    std::string library;
    QStringList loadedModules;
    bool changedDefault = false;
};

TEST_F(AudioEndpointWatcherTest, AnOutputDevicePluggedInPlaysAndTakenAwayPauses)
{
    const QString pulse = envPath("PULSE_SERVER");
    ASSERT_TRUE(pulse.startsWith("unix:") && QFileInfo(pulse.mid(5)).exists())
        << "needs the private sound server of the CTest fixture sound_server (PULSE_SERVER is '"
        << pulse.toStdString() << "')";
    ASSERT_FALSE(QStandardPaths::findExecutable("pactl").isEmpty())
        << "needs pactl (pulseaudio-utils in scripts/packages.txt)";
    QWindow window;
    ASSERT_TRUE(bringWindowToFront(window)) << "no window of ours came to the front";

    host::LibraryLoader loader; // unloads after the host is gone
    auto host = std::make_unique<host::HostContext>();
    CapturedOutput registering;
    ASSERT_TRUE(loader.loadPlugin(library, host->registrar()));
    const std::string registration = registering.take();
    EXPECT_TRUE(registration.starts_with(
        "RMDevice-before com init\nRMDevice-com init succ\nRMDevice-client register succ\n"))
        << registration;

    EventRecorder application(host->messenger(), "remote_command");
    const Value play(ValueMap{{"event", "play"}});
    const Value pause(ValueMap{{"event", "pause"}});

    CapturedOutput watching;
    // The server's null sink and its monitor existed at start and sent nothing: the first
    // event to arrive is the new device's.
    const QString headset = plugIn("quorvel_headset");
    ASSERT_FALSE(headset.isEmpty());
    EXPECT_TRUE(spinUntil([&] { return !application.events().empty(); }, 10000)) << "no event for the new sink";

    // A new default is only logged; the next event is the removal's.
    changedDefault = true;
    ASSERT_TRUE(runTool("pactl", {"set-default-sink", "quorvel_headset"}));
    ASSERT_TRUE(runTool("pactl", {"set-default-sink", "null"}));
    unplug(headset);
    EXPECT_TRUE(spinUntil([&] { return application.events().size() >= 2; }, 10000)) << "no event for the removed sink";

    host.reset(); // stops the watcher and joins its thread
    loader.unloadAll();
    const std::string log = watching.take();

    EXPECT_EQ(application.onEventArguments(), (std::vector<Value>{play, pause})) << log;
    auto count = [&log](const std::string &line) {
        std::size_t found = 0;
        for (std::size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1))
            ++found;
        return found;
    };
    EXPECT_EQ(count("RMDevice-OnDeviceAdded\n"), 1u) << log;
    EXPECT_EQ(count("RMDevice-OnDeviceStateChanged - DEVICE_STATE_ACTIVE\n"), 1u) << log;
    EXPECT_EQ(count("RMDevice-OnDeviceRemoved\n"), 1u) << log;
    EXPECT_EQ(count("RMDevice-OnDeviceStateChanged - DEVICE_STATE_UNPLUGGED\n"), 1u) << log;
    EXPECT_GE(count("RMDevice-OnDefaultDeviceChanged\n"), 2u) << log;
    EXPECT_EQ(count("RMDevice-client delloc uninit\n"), 1u) << log;
}

TEST_F(AudioEndpointWatcherTest, WithoutASoundServerTheLibraryStillAnswersAndSendsNothing)
{
    // No server answers here, and none may be started for the watcher.
    QTemporaryDir nowhere;
    ASSERT_TRUE(nowhere.isValid());
    const QByteArray saved = qgetenv("PULSE_SERVER");
    qputenv("PULSE_SERVER", "unix:" + QDir(nowhere.path()).filePath("native").toLocal8Bit());

    host::LibraryLoader loader;
    host::HostContext host;
    testing::internal::CaptureStdout();
    const bool loaded = loader.loadPlugin(library, host.registrar());
    const std::string registration = testing::internal::GetCapturedStdout();
    qputenv("PULSE_SERVER", saved);
    ASSERT_TRUE(loaded);
    EXPECT_TRUE(registration.starts_with(
        "RMDevice-before com init\nRMDevice-com init fail\nRMDevice-client register fail\n"))
        << registration;
    EXPECT_FALSE(QFileInfo::exists(QDir(nowhere.path()).filePath("native"))) << "a sound server was started";

    testing::internal::CaptureStdout();
    const host::MethodResponse answer =
        channel_harness::call(host.messenger(), "remote_command", "setPlaybackState",
                              ValueMap{{"playbackState", "playing"}});
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(answer.value, Value(ValueMap{})) << channel_harness::describe(answer);
}

} // namespace
