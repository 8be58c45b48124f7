#include "../plugins/ChannelHarness.h"
#include "OwnSoundServer.h"
#include "ProcessTools.h"
#include "TestSupport.h"

#include "PulseEndpointWatcher.h"

#include "embedding/HostContext.h"
#include "embedding/LibraryLoader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <unistd.h>

using channel_harness::CapturedOutput;
using channel_harness::EventRecorder;
using host::Value;
using host::ValueMap;
using own_sound_server::OwnSoundServer;
using own_sound_server::ScopedEnv;
using process_tools::runTool;
using test_support::envPath;
using test_support::spinUntil;

namespace {

// The process's standard output, which the libraries log to, readable while it is written.
class StdoutTap {
public:
    StdoutTap()
    {
        std::fflush(stdout);
        _saved = ::dup(1);
        _file.open();
        ::dup2(_file.handle(), 1);
    }
    ~StdoutTap() { restore(); }
    QString text() const
    {
        QFile read(_file.fileName());
        return read.open(QIODevice::ReadOnly) ? QString::fromUtf8(read.readAll()) : QString();
    }
    bool waitFor(const QString &line, int timeoutMs = 15000) const
    {
        return spinUntil([&] { return text().contains(line + "\n"); }, timeoutMs);
    }
    void restore()
    {
        if (_saved < 0)
            return;
        std::fflush(stdout);
        ::dup2(_saved, 1);
        ::close(_saved);
        _saved = -1;
    }

private:
    QTemporaryFile _file;
    int _saved = -1;
};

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

// A sound server that restarts (an update, a crash) takes the watcher's connection with it: the
// library looks for it again, waiting longer after each failed attempt, and once it is back
// reports the devices that come and go as before.
TEST_F(AudioEndpointWatcherTest, AfterTheSoundServerRestartsDevicesAreReportedAgain)
{
    const QString missing = own_sound_server::missing();
    ASSERT_TRUE(missing.isEmpty()) << missing.toStdString();
    OwnSoundServer server;
    ASSERT_TRUE(server.start()) << "the test's own sound server did not start";
    // For every connection the library makes, the first and those after the restart.
    const ScopedEnv pulse("PULSE_SERVER", server.address().toLocal8Bit());
    QWindow window;
    ASSERT_TRUE(bringWindowToFront(window)) << "no window of ours came to the front";

    StdoutTap log;
    host::LibraryLoader loader;
    auto host = std::make_unique<host::HostContext>();
    ASSERT_TRUE(loader.loadPlugin(library, host->registrar()));
    ASSERT_TRUE(log.text().contains("RMDevice-client register succ\n")) << log.text().toStdString();
    EventRecorder application(host->messenger(), "remote_command");

    server.stop();
    for (const char *delay : {"250", "500", "1000"}) {
        ASSERT_TRUE(log.waitFor(QStringLiteral("RMDevice-sound server lost, reconnecting in %1 ms").arg(delay)))
            << log.text().toStdString();
    }
    ASSERT_TRUE(server.start()) << "the test's own sound server did not start again";
    ASSERT_TRUE(log.waitFor("RMDevice-sound server reconnected", 40000)) << log.text().toStdString();

    const std::optional<QString> headset = server.pactl({"load-module", "module-null-sink", "sink_name=quorvel_headset"});
    ASSERT_TRUE(headset) << "cannot load a null sink";
    EXPECT_TRUE(spinUntil([&] { return application.events().size() >= 1; }, 10000)) << log.text().toStdString();
    ASSERT_TRUE(server.pactl({"unload-module", headset->trimmed()}));
    EXPECT_TRUE(spinUntil([&] { return application.events().size() >= 2; }, 10000)) << log.text().toStdString();

    host.reset(); // stops the watcher and joins its thread
    loader.unloadAll();
    log.restore();
    EXPECT_EQ(application.onEventArguments(),
              (std::vector<Value>{Value(ValueMap{{"event", "play"}}), Value(ValueMap{{"event", "pause"}})}));
}

// The watcher's own thread against the one that stops it: a stop while a new attempt waits,
// and a stop while an attempt runs, each end the watcher for good.
class PulseWatcherStopTest : public testing::Test {
protected:
    void SetUp() override
    {
        const QString missing = own_sound_server::missing();
        ASSERT_TRUE(missing.isEmpty()) << missing.toStdString();
        ASSERT_TRUE(server.start()) << "the test's own sound server did not start";
        pulse.emplace("PULSE_SERVER", server.address().toLocal8Bit());
    }
    void TearDown() override
    {
        watcher.reset();
        pulse.reset();
    }

    void connect(remote_command::PulseWatcherOptions options)
    {
        watcher = remote_command::connectPulseEndpointWatcher(std::move(options));
        ASSERT_NE(watcher, nullptr);
        ASSERT_TRUE(watcher->start([this](const remote_command::EndpointNotice &notice) {
            std::lock_guard lock(mutex);
            notices.push_back(notice);
        }));
    }
    int lost()
    {
        std::lock_guard lock(mutex);
        return int(std::count_if(notices.begin(), notices.end(), [](const auto &notice) {
            return notice.kind == remote_command::EndpointNotice::Kind::ConnectionLost;
        }));
    }
    std::size_t noticeCount()
    {
        std::lock_guard lock(mutex);
        return notices.size();
    }

    OwnSoundServer server;
    std::optional<ScopedEnv> pulse;
    std::unique_ptr<remote_command::EndpointWatcher> watcher;
    std::mutex mutex;
    std::vector<remote_command::EndpointNotice> notices;
};

TEST_F(PulseWatcherStopTest, AStopWhileTheNextAttemptWaits)
{
    remote_command::PulseWatcherOptions options;
    options.firstRetryMs = 3600 * 1000; // the attempt never comes during the test
    std::atomic<int> attempts{0};
    options.beforeRetry = [&attempts] { ++attempts; };
    connect(std::move(options));
    server.stop();
    ASSERT_TRUE(spinUntil([&] { return lost() == 1; }, 10000));
    watcher->stop();
    const std::size_t seen = noticeCount();
    ASSERT_TRUE(server.start());
    watcher.reset();
    EXPECT_EQ(attempts.load(), 0);
    EXPECT_EQ(noticeCount(), seen);
}

TEST_F(PulseWatcherStopTest, AStopWhileAnAttemptRuns)
{
    // The first attempt holds the watcher's thread (and its lock) until the test lets it go.
    std::mutex gate;
    std::condition_variable changed;
    bool entered = false;
    bool released = false;
    remote_command::PulseWatcherOptions options;
    options.firstRetryMs = 1;
    options.beforeRetry = [&] {
        std::unique_lock lock(gate);
        if (entered)
            return;
        entered = true;
        changed.notify_all();
        changed.wait(lock, [&] { return released; });
    };
    connect(std::move(options));
    server.stop();
    {
        std::unique_lock lock(gate);
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(10), [&] { return entered; }));
    }
    // The stop waits for the attempt, which then finds the watcher stopping.
    std::thread stopping([this] { watcher->stop(); });
    {
        std::lock_guard lock(gate);
        released = true;
    }
    changed.notify_all();
    stopping.join();
    const std::size_t seen = noticeCount();
    ASSERT_TRUE(server.start());
    // A server that is back finds nobody: the stopped watcher no longer reports.
    ASSERT_TRUE(server.pactl({"load-module", "module-null-sink", "sink_name=quorvel_after_stop"}));
    watcher.reset();
    EXPECT_EQ(noticeCount(), seen);
}

} // namespace
