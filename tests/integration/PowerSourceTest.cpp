#include "../plugins/ChannelHarness.h"
#include "FakeLogin1.h"
#include "PrivateBus.h"
#include "TestSupport.h"

#include "embedding/HostContext.h"
#include "embedding/LibraryLoader.h"
#include "embedding/PowerSource.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QDBusVirtualObject>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <mutex>

#include <poll.h>
#include <unistd.h>

using channel_harness::CapturedOutput;
using channel_harness::EventRecorder;
using host::Value;
using host::ValueMap;
using test_support::envPath;
using test_support::spinUntil;

namespace {

constexpr const char *kSuspendLine = "SystemPlugin:WM_POWERBROADCAST&&PBT_APMSUSPEND\n";

// The whole road of a suspend notice, through the real host layer and the real library. The
// suspend arming lasts for the process, so one test follows it from the start.
TEST(PowerSourceTest, LogindSuspendsReachTheApplicationOnceArmedWhileAnInhibitorHoldsTheSleep)
{
    if (QStandardPaths::findExecutable("dbus-daemon").isEmpty())
        GTEST_SKIP() << "needs dbus-daemon (dbus in scripts/packages.txt)";
    PrivateBus bus;
    ASSERT_FALSE(bus.address.isEmpty()) << "the private bus did not start";
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", bus.address.toUtf8());

    QDBusConnection logindBus = QDBusConnection::connectToBus(bus.address, "fake-login1");
    ASSERT_TRUE(logindBus.isConnected());
    FakeLogin1 logind(logindBus);
    ASSERT_TRUE(logindBus.registerVirtualObject("/org/freedesktop/login1", &logind));
    ASSERT_TRUE(logindBus.registerService("org.freedesktop.login1"));

    const QString folder = envPath("QUORVEL_PLUGIN_DIR");
    ASSERT_FALSE(folder.isEmpty()) << "QUORVEL_PLUGIN_DIR is not set";
    QTemporaryDir dataHome; // the device identifier is kept under the user's data folder
    ASSERT_TRUE(dataHome.isValid());
    qputenv("XDG_DATA_HOME", dataHome.path().toLocal8Bit());

    host::LibraryLoader loader; // unloads after the host is gone
    auto host = std::make_unique<host::HostContext>();
    CapturedOutput output;
    ASSERT_TRUE(loader.loadPlugin(QDir(folder).filePath("libhostinfo_bridge.so").toStdString(),
                                  host->registrar()));
    EventRecorder application(host->messenger(), "system_plugin");

    host->startPowerSource();
    ASSERT_TRUE(spinUntil([&] { return logind.held() == 1; })) << "no inhibitor was taken";
    EXPECT_EQ(logind.inhibitors().front().arguments.value(0), "sleep");
    EXPECT_EQ(logind.inhibitors().front().arguments.value(3), "delay");

    // Before the application arms the notice, a suspend sends nothing, and the inhibitor is
    // given back all the same.
    logind.prepareForSleep(true);
    ASSERT_TRUE(spinUntil([&] { return logind.held() == 0; })) << "the inhibitor was kept";
    logind.prepareForSleep(false);
    ASSERT_TRUE(spinUntil([&] { return logind.held() == 1; })) << "no inhibitor after the resume";
    EXPECT_TRUE(application.events().empty());

    channel_harness::call(host->messenger(), "system_plugin", "willSleepNotification", ValueMap{});
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        logind.prepareForSleep(true);
        ASSERT_TRUE(spinUntil([&] { return logind.held() == 0; })) << "the inhibitor was kept";
        // Given back only after the notice reached the application.
        EXPECT_EQ(application.events().size(), std::size_t(round));
        logind.prepareForSleep(false);
        ASSERT_TRUE(spinUntil([&] { return logind.held() == 1; })) << "no inhibitor after the resume";
    }
    EXPECT_EQ(logind.inhibitors().size(), 4u);

    host.reset();
    loader.unloadAll();
    const std::string log = output.take();
    const Value willSleep(ValueMap{{"eventName", "willSleepNotification"}});
    EXPECT_EQ(application.onEventArguments(), (std::vector<Value>{willSleep, willSleep})) << log;
    std::size_t suspendLines = 0;
    for (std::size_t at = log.find(kSuspendLine); at != std::string::npos; at = log.find(kSuspendLine, at + 1))
        ++suspendLines;
    EXPECT_EQ(suspendLines, 2u) << log;
    // An inhibitor still on its way when the host went is dropped on arrival.
    EXPECT_TRUE(spinUntil([&] { return logind.held() == 0; })) << "the inhibitor outlived the host";
}

TEST(PowerSourceTest, WithoutASystemBusOneLineIsLoggedAndNothingElseHappens)
{
    QTemporaryDir nowhere;
    ASSERT_TRUE(nowhere.isValid());
    const QDBusConnection noBus = QDBusConnection::connectToBus(
        "unix:path=" + QDir(nowhere.path()).filePath("none"), "no-system-bus");
    ASSERT_FALSE(noBus.isConnected());

    host::HostContext host;
    host::PowerSource source(host.registrar(), host.taskQueue());
    testing::internal::CaptureStdout();
    source.start(noBus);
    source.start(noBus);
    host.taskQueue().runUntilIdle();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "[Host] no system bus: suspend is not watched\n");
}

} // namespace
