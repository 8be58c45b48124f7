#include "../plugins/ChannelHarness.h"
#include "Hold.h"
#include "OwnSoundServer.h"
#include "ProcessTools.h"
#include "TestSupport.h"

#include "PulseEndpointWatcher.h"

#include "embedding/HostContext.h"
#include "embedding/LibraryLoader.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

using channel_harness::EventRecorder;
using host::Value;
using host::ValueMap;
using own_sound_server::OwnSoundServer;
using own_sound_server::ScopedEnv;
using process_tools::runTool;
using test_support::envPath;
using test_support::Hold;
using test_support::spinUntil;

namespace {

// The process's standard output, which the libraries log to, readable while it is written and
// passed on as it comes: what a failed check prints meanwhile (it goes to standard output too)
// stays in the test's log.
class StdoutTap {
public:
    StdoutTap()
    {
        std::fflush(stdout);
        _saved = ::fcntl(1, F_DUPFD_CLOEXEC, 3);
        if (_saved < 0 || ::pipe2(_pipe, O_CLOEXEC) != 0 || ::pipe2(_wake, O_CLOEXEC) != 0) {
            ADD_FAILURE() << "cannot tap standard output";
            return;
        }
        ::dup2(_pipe[1], 1);
        ::close(_pipe[1]);
        _reader = std::thread([this] { pass(); });
    }
    ~StdoutTap() { restore(); }
    StdoutTap(const StdoutTap &) = delete;
    StdoutTap &operator=(const StdoutTap &) = delete;

    // Everything written so far, by this thread too: waits until the pipe holds nothing unread.
    QString text() const
    {
        std::fflush(stdout);
        for (;;) {
            {
                std::lock_guard lock(_mutex);
                int unread = 0;
                if (!_reader.joinable() || ::ioctl(_pipe[0], FIONREAD, &unread) != 0 || unread == 0)
                    return QString::fromUtf8(_text);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    testing::AssertionResult waitFor(const QString &line, int timeoutMs = 15000) const
    {
        if (spinUntil([&] { return text().contains(line + "\n"); }, timeoutMs))
            return testing::AssertionSuccess();
        return testing::AssertionFailure() << "no line \"" << line.toStdString() << "\" in " << timeoutMs << " ms";
    }
    void restore()
    {
        if (!_reader.joinable())
            return;
        std::fflush(stdout);
        ::dup2(_saved, 1);
        // A child that kept the pipe open would hold its end forever: the reader is told to stop.
        const char stop = 0;
        while (::write(_wake[1], &stop, 1) < 0 && errno == EINTR) {
        }
        _reader.join();
        for (int fd : {_pipe[0], _wake[0], _wake[1], _saved})
            ::close(fd);
    }

private:
    // On the reader thread: copies what arrives to the real standard output and keeps it, until
    // the pipe ends or the tap is restored (then it takes what is left in the pipe).
    void pass()
    {
        bool stopping = false;
        for (;;) {
            pollfd ready[2] = {{_pipe[0], POLLIN, 0}, {_wake[0], POLLIN, 0}};
            if (!stopping && ::poll(ready, 2, -1) < 0) {
                if (errno == EINTR)
                    continue;
                return;
            }
            if (!stopping && ready[1].revents) {
                stopping = true;
                ::fcntl(_pipe[0], F_SETFL, O_NONBLOCK);
            }
            char buffer[4096];
            ssize_t got;
            {
                // Read and kept in one step, so that `text` sees an empty pipe only once all is kept.
                std::lock_guard lock(_mutex);
                got = ::read(_pipe[0], buffer, sizeof buffer);
                if (got > 0)
                    _text.append(buffer, got);
            }
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                return;
            for (ssize_t written = 0; written < got;) {
                const ssize_t now = ::write(_saved, buffer + written, size_t(got - written));
                if (now < 0 && errno != EINTR)
                    break;
                written += std::max<ssize_t>(now, 0);
            }
        }
    }

    int _saved = -1;
    int _pipe[2] = {-1, -1};
    int _wake[2] = {-1, -1};
    std::thread _reader;
    mutable std::mutex _mutex;
    QByteArray _text; // _mutex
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

    StdoutTap tap;
    host::LibraryLoader loader; // unloads after the host is gone
    auto host = std::make_unique<host::HostContext>();
    ASSERT_TRUE(loader.loadPlugin(library, host->registrar()));
    const QString registration = tap.text();
    EXPECT_TRUE(registration.startsWith(
        "RMDevice-before com init\nRMDevice-com init succ\nRMDevice-client register succ\n"))
        << registration.toStdString();

    EventRecorder application(host->messenger(), "remote_command");
    const Value play(ValueMap{{"event", "play"}});
    const Value pause(ValueMap{{"event", "pause"}});

    const qsizetype watching = tap.text().size();
    // The server's null sink and its monitor existed at start and sent nothing: the first
    // event to arrive is the new device's.
    const QString headset = plugIn("quorvel_headset");
    ASSERT_FALSE(headset.isEmpty());
    EXPECT_TRUE(spinUntil([&] { return !application.events().empty(); }, 10000)) << "no event for the new sink";

    // A new default is only logged; the next event is the removal's. The default goes back once
    // the watcher has seen the first change: two changes in a row may reach it as one look at the
    // server, which finds the default it knew.
    changedDefault = true;
    const auto defaultChanges = [&] {
        return tap.text().mid(watching).count(QStringLiteral("RMDevice-OnDefaultDeviceChanged\n"));
    };
    ASSERT_TRUE(runTool("pactl", {"set-default-sink", "quorvel_headset"}));
    EXPECT_TRUE(spinUntil([&] { return defaultChanges() >= 1; }, 10000)) << "no notice of the new default";
    ASSERT_TRUE(runTool("pactl", {"set-default-sink", "null"}));
    EXPECT_TRUE(spinUntil([&] { return defaultChanges() >= 2; }, 10000)) << "no notice of the default's return";
    unplug(headset);
    EXPECT_TRUE(spinUntil([&] { return application.events().size() >= 2; }, 10000)) << "no event for the removed sink";

    host.reset(); // stops the watcher and joins its thread
    loader.unloadAll();
    tap.restore();
    const std::string log = tap.text().mid(watching).toStdString();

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
        ASSERT_TRUE(log.waitFor(QStringLiteral("RMDevice-sound server lost, reconnecting in %1 ms").arg(delay)));
    }
    ASSERT_TRUE(server.start()) << "the test's own sound server did not start again";
    ASSERT_TRUE(log.waitFor("RMDevice-sound server reconnected", 40000));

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
// and a stop while an attempt runs, each end the watcher for good. What the watcher's thread
// touches lives in the fixture, past the watcher.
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
        // An attempt still held would keep the stop below waiting for ever.
        firstAttempt.release();
        watcher.reset();
        pulse.reset();
    }

    // Attempts are counted; the first waits for `firstAttempt` when `holdFirstAttempt`, on the
    // watcher's thread, which holds the loop's lock meanwhile.
    void connect(std::uint32_t firstRetryMs, bool holdFirstAttempt = false)
    {
        remote_command::PulseWatcherOptions options;
        options.firstRetryMs = firstRetryMs;
        options.beforeRetry = [this, holdFirstAttempt] {
            if (attempts.fetch_add(1) == 0 && holdFirstAttempt)
                firstAttempt.begin();
        };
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
    // The wait before the next attempt that the watcher announced last.
    int announcedWaitMs()
    {
        std::lock_guard lock(mutex);
        for (auto notice = notices.rbegin(); notice != notices.rend(); ++notice) {
            if (notice->kind == remote_command::EndpointNotice::Kind::ConnectionLost)
                return int(notice->retryMs);
        }
        return 0;
    }
    std::size_t noticeCount()
    {
        std::lock_guard lock(mutex);
        return notices.size();
    }
    // Waits up to `ms` for attempts or notices beyond those there were at the stop; answers what
    // came, or "" when nothing did.
    std::string lateAfterStop(int attemptsAtStop, std::size_t noticesAtStop, int ms)
    {
        spinUntil([&] { return attempts.load() > attemptsAtStop || noticeCount() > noticesAtStop; }, ms);
        std::string late;
        if (const int more = attempts.load() - attemptsAtStop; more > 0)
            late += std::to_string(more) + " attempt(s) ";
        if (const std::size_t more = noticeCount() - noticesAtStop; more > 0)
            late += std::to_string(more) + " notice(s) ";
        return late;
    }

    OwnSoundServer server;
    std::optional<ScopedEnv> pulse;
    std::atomic<int> attempts{0};
    Hold firstAttempt;
    std::mutex mutex;
    std::vector<remote_command::EndpointNotice> notices; // mutex
    std::unique_ptr<remote_command::EndpointWatcher> watcher;
};

TEST_F(PulseWatcherStopTest, AStopWhileTheNextAttemptWaits)
{
    // A short wait, so that an attempt a stop left behind would come while the test looks. Should
    // attempts come before the stop (a slow machine), the stop finds the next one waiting or
    // running: nothing may come after it either way.
    connect(500);
    server.stop();
    ASSERT_TRUE(spinUntil([&] { return lost() >= 1; }, 10000));
    watcher->stop();
    const int attemptsAtStop = attempts.load();
    const std::size_t seen = noticeCount();
    const int waitMs = announcedWaitMs();
    ASSERT_GT(waitMs, 0);
    // Back, so that a watcher still running would reconnect and say so.
    ASSERT_TRUE(server.start());
    EXPECT_EQ(lateAfterStop(attemptsAtStop, seen, 3 * waitMs + 1000), "")
        << "the stopped watcher went on after the wait of " << waitMs << " ms";
}

TEST_F(PulseWatcherStopTest, AStopWhileAnAttemptRuns)
{
    // The first attempt holds the watcher's thread (and its lock) until the test lets it go.
    connect(1, true);
    server.stop();
    ASSERT_TRUE(firstAttempt.waitUntilBegun());
    // The stop waits for the attempt, which then finds the watcher stopping.
    std::thread stopping([this] { watcher->stop(); });
    firstAttempt.release();
    stopping.join();
    const int attemptsAtStop = attempts.load();
    const std::size_t seen = noticeCount();
    QElapsedTimer sinceStop;
    sinceStop.start();
    ASSERT_TRUE(server.start());
    // A server that is back finds nobody: the stopped watcher no longer reports.
    ASSERT_TRUE(server.pactl({"load-module", "module-null-sink", "sink_name=quorvel_after_stop"}));
    // A watcher still running waits at most about as long as it has run since the stop (its
    // waits double from 1 ms) before it reconnects and reports.
    EXPECT_EQ(lateAfterStop(attemptsAtStop, seen, 2 * int(sinceStop.elapsed()) + 1000), "")
        << "the stopped watcher went on";
}

} // namespace
