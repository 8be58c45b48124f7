/*
 * Tests ScreenSaverWakeLock against the screenSaver object served on a private D-Bus daemon. SetUp
 * opens two named connections on that bus: one the lock uses as its client, and one acting as the
 * desktop. offerScreenSaver registers screenSaver at the lock's path and claims its service name.
 * screenSaver.calls records each Inhibit with the cookie it returned and each UnInhibit, and
 * settleTo spins until that record matches. TearDown destroys the lock before dropping both
 * connections.
 */
#include "PrivateBus.h"
#include "StandInScreenSaver.h"
#include "TestSupport.h"

#include "business/home/main/modules/sleep/ScreenSaverWakeLock.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace {

class ScreenSaverWakeLockTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty())
            << "needs dbus-daemon (scripts/setup.sh installs it)";
        ASSERT_FALSE(bus.address.isEmpty()) << "the private bus did not start";
        client = QDBusConnection::connectToBus(bus.address, QStringLiteral("wakelock-client"));
        desktop = QDBusConnection::connectToBus(bus.address, QStringLiteral("wakelock-desktop"));
        ASSERT_TRUE(client->isConnected() && desktop->isConnected());
    }
    void TearDown() override
    {
        // The lock goes first, so when it is destroyed the client connection it uses still exists.
        lock.reset();
        client.reset();
        desktop.reset();
        // Dropping the names from Qt's connection registry lets the next test connect under the
        // same names.
        QDBusConnection::disconnectFromBus(QStringLiteral("wakelock-client"));
        QDBusConnection::disconnectFromBus(QStringLiteral("wakelock-desktop"));
    }

    void offerScreenSaver()
    {
        ASSERT_TRUE(desktop->registerVirtualObject(ScreenSaverWakeLock::kPath, &screenSaver));
        ASSERT_TRUE(desktop->registerService(ScreenSaverWakeLock::kService));
    }
    ScreenSaverWakeLock &makeLock()
    {
        // The lock gets a callback that returns the client connection, not the connection itself.
        lock = std::make_unique<ScreenSaverWakeLock>([this] { return *client; });
        return *lock;
    }
    // Lets the calls and answers cross the bus.
    bool settleTo(const QStringList &calls)
    {
        // calls must equal the expected list exactly, within 3 s.
        return test_support::spinUntil([&] { return screenSaver.calls == calls; }, 3000);
    }

    PrivateBus bus;
    std::optional<QDBusConnection> client;
    std::optional<QDBusConnection> desktop;
    StandInScreenSaver screenSaver;
    std::unique_ptr<ScreenSaverWakeLock> lock;
};

TEST_F(ScreenSaverWakeLockTest, TheInhibitIsTakenOnceWhileWantedAndGivenBackWithItsCookie)
{
    offerScreenSaver();
    ScreenSaverWakeLock &wake = makeLock();
    // Every "loading" and "playing" asks again; one inhibit serves them all.
    wake.keepOn();
    wake.keepOn();
    ASSERT_TRUE(test_support::spinUntil([&] { return wake.isHeld(); }));
    wake.keepOn();
    EXPECT_TRUE(settleTo({"Inhibit(Quorvel听书,正在朗读)=41"})) << screenSaver.calls.join(' ').toStdString();
    // The second release does nothing; the single UnInhibit hands back cookie 41.
    wake.release();
    wake.release();
    EXPECT_FALSE(wake.isHeld());
    EXPECT_TRUE(settleTo({"Inhibit(Quorvel听书,正在朗读)=41", "UnInhibit(41)"}))
        << screenSaver.calls.join(' ').toStdString();
    // Wanting the lock again takes a new inhibit, answered with the next cookie, 42.
    wake.keepOn();
    EXPECT_TRUE(settleTo({"Inhibit(Quorvel听书,正在朗读)=41", "UnInhibit(41)", "Inhibit(Quorvel听书,正在朗读)=42"}))
        << screenSaver.calls.join(' ').toStdString();
    ASSERT_TRUE(test_support::spinUntil([&] { return wake.isHeld(); }));
    // Going away (the app quits) gives it back too.
    lock.reset();
    EXPECT_TRUE(test_support::spinUntil([&] { return screenSaver.inhibited == 0; }))
        << screenSaver.calls.join(' ').toStdString();
}

TEST_F(ScreenSaverWakeLockTest, AReleaseBeforeTheCookieArrivesGivesTheInhibitBackWhenItComes)
{
    offerScreenSaver();
    // holdAnswers keeps the Inhibit reply back until answerHeld, so the lock is still waiting for
    // its cookie.
    screenSaver.holdAnswers = true;
    ScreenSaverWakeLock &wake = makeLock();
    wake.keepOn();
    ASSERT_TRUE(settleTo({"Inhibit(Quorvel听书,正在朗读)=41"}));
    wake.release();
    // Wanted again and given up again while the first answer is still on its way: still one.
    wake.keepOn();
    wake.release();
    // When the cookie finally arrives the lock is no longer wanted, so it passes it straight back
    // in UnInhibit(41) and sends no second Inhibit.
    screenSaver.answerHeld();
    EXPECT_TRUE(settleTo({"Inhibit(Quorvel听书,正在朗读)=41", "UnInhibit(41)"}))
        << screenSaver.calls.join(' ').toStdString();
    EXPECT_FALSE(wake.isHeld());
    EXPECT_EQ(screenSaver.inhibited, 0);
}

TEST_F(ScreenSaverWakeLockTest, WithoutAScreenSaverOnTheBusNothingIsHeldAndSpeechGoesOn)
{
    // offerScreenSaver is not called, so nothing on the bus answers the lock's calls.
    ScreenSaverWakeLock &wake = makeLock();
    testing::internal::CaptureStdout();
    wake.keepOn();
    // A condition that never holds just pumps events for 300 ms, giving the failed call time to
    // come back.
    test_support::spinUntil([] { return false; }, 300);
    wake.keepOn();
    wake.release();
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(wake.isHeld());
    // keepOn and release still return normally; the failure shows only as the logged line.
    EXPECT_NE(log.find("[SleepReminder] screensaver inhibit failed"), std::string::npos) << log;
}

} // namespace
