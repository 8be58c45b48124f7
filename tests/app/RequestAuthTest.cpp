#include "BackendFixture.h"
#include "NativeChannelHarness.h"

#include "base/network/Request.h"
#include "business/injection/Injection.h"
#include "business/injection/InjectionTargets.h"
#include "business/injection/ServerSettings.h"
#include "framework/core/Detached.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <functional>
#include <memory>

namespace {

using namespace backend;

class RequestAuthTest : public BackendTest {
protected:
    // Runs the start-up injection with the real targets over a fake system channel, the user's
    // settings naming our server as the production set, until `done` holds; answers the log.
    std::string injectUntil(const std::function<bool()> &done, int timeoutMs = 5000)
    {
        qputenv("XDG_CONFIG_HOME", dir.path().toLocal8Bit());
        const QString settings = ServerSettings::defaultFiles().constLast();
        QDir().mkpath(QFileInfo(settings).path());
        QFile file(settings);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(R"({"production": {"apiBaseUrl": ")") + server.baseUrl().toUtf8()
                   + R"(", "dotBaseUrl": ")" + server.baseUrl().toUtf8() + R"(", "signingKey": ")"
                   + kTestKey + R"("}})");
        file.close();
        native_channels::AttachedHost host;
        native_channels::FakeNativeSide system(host.context(), "system_plugin");
        system.answerWith(host::Value("x"));
        InjectionTargets::install(nullptr);
        NetWorkInjection::reset();
        // devserver refuses requests without an "appVersion"; the app always has a version.
        QCoreApplication::setApplicationVersion("1.2.0");
        testing::internal::CaptureStdout();
        EXPECT_TRUE(runVoid(Injection::inject()));
        EXPECT_TRUE(test_support::spinUntil(done, timeoutMs));
        const std::string log = testing::internal::GetCapturedStdout();
        qunsetenv("XDG_CONFIG_HOME");
        QCoreApplication::setApplicationVersion({});
        NetWorkInjection::reset();
        return log;
    }
};

TEST_F(RequestAuthTest, TheServerClockUsesTheStoredOffsetUntilTheSyncAnswers)
{
    VirtualTimeSource time(1700000000999);
    Preferences::instance().setInt("kTimeDifferFromServer", 30);
    native_channels::AttachedHost host;
    native_channels::FakeNativeSide system(host.context(), "system_plugin");
    system.answerWith(host::Value("answer"));
    QCoreApplication::setApplicationVersion("11.0.2+build7");
    ASSERT_TRUE(runVoid(RequestAuthUtil::instance().load()));
    QCoreApplication::setApplicationVersion({});
    RequestAuthUtil &auth = RequestAuthUtil::instance();
    EXPECT_EQ(auth.appVersion, "1102");
    EXPECT_EQ(auth.clientSys, "windows");
    EXPECT_EQ(auth.channel, "0");
    EXPECT_EQ(auth.deviceName, "answer");
    testing::internal::CaptureStdout();
    EXPECT_EQ(auth.getServerTime(), "1700000030");
    EXPECT_NE(testing::internal::GetCapturedStdout().find("[Request]get server time success/1700000000/30"),
              std::string::npos);

    // A text as the clock's answer is in RequestStandInTest.
    struct Row {
        const char *name;
        QJsonObject script;
    } rows[] = {
        {"no number in the envelope", {{"mode", "error"}, {"error", 0}, {"msg", "success"}}},
        {"server error", {{"mode", "http500"}}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(server.script("v2/tool/timeStamp", row.script));
        testing::internal::CaptureStdout();
        runVoid(RequestAuthUtil::_syncTime());
        const std::string log = testing::internal::GetCapturedStdout();
        EXPECT_NE(log.find("[Request]fetch server time fail/"), std::string::npos) << log;
        EXPECT_EQ(RequestAuthUtil::instance().serverTimeOffset, 30);
        EXPECT_EQ(Preferences::instance().getInt("kTimeDifferFromServer"), 30);
    }

    // devserver's clock moves on in real seconds: the answer lies between two readings of it.
    const qint64 before = server.setClock(1700000100);
    testing::internal::CaptureStdout();
    runVoid(RequestAuthUtil::_syncTime());
    const std::string log = testing::internal::GetCapturedStdout();
    const qint64 after = server.config({})->value("serverTime").toInteger();
    const qint64 offset = RequestAuthUtil::instance().serverTimeOffset;
    EXPECT_GE(offset, before - 1700000000);
    EXPECT_LE(offset, after - 1700000000);
    EXPECT_NE(log.find(QStringLiteral("[Request]fetch server time success/%1/1700000000/%2")
                           .arg(1700000000 + offset)
                           .arg(offset)
                           .toStdString()),
              std::string::npos)
        << log;
    EXPECT_EQ(Preferences::instance().getInt("kTimeDifferFromServer"), offset);
}

TEST_F(RequestAuthTest, TheInjectionSyncsTheClockOnceAfterTheServerSetIsChosen)
{
    RequestAuthUtil::reset();
    const qint64 ahead = 100000;
    server.setClock(QDateTime::currentSecsSinceEpoch() + ahead);
    EXPECT_TRUE(server.requests().empty());
    const std::string log = injectUntil([&] {
        return server.count("v2/tool/timeStamp") == 1 && server.count("v1/book/getOnlineVersion") == 1
            && RequestAuthUtil::instance().serverTimeOffset != 0;
    });

    EXPECT_EQ(server.count("v2/tool/timeStamp"), 1);
    EXPECT_EQ(UserInfoService::instance().bizType, 31);
    EXPECT_GE(RequestAuthUtil::instance().serverTimeOffset, ahead - 5) << log;
    EXPECT_LE(RequestAuthUtil::instance().serverTimeOffset, ahead + 5);
    EXPECT_EQ(log.find(kTestKey), std::string::npos);
    EXPECT_EQ(server.requests("v1/book/getOnlineVersion").front().header("appVersion"), "120");
}


// The clock of the app (virtual) and of devserver (real seconds from the same start) agree; the
// app's stored offset is another run's.
class ClockTest : public RequestAuthTest {
protected:
    static constexpr qint64 kStart = 1700000000;
    VirtualTimeSource time{kStart * 1000};

    void SetUp() override
    {
        RequestAuthTest::SetUp();
        server.setClock(kStart);
    }

    // The "error" of each answer to `path`, in the order devserver answered.
    std::vector<qint64> errorsOf(const QString &path)
    {
        std::vector<qint64> out;
        for (const auto &recorded : server.requests(path))
            out.push_back(recorded.error());
        return out;
    }
    qint64 serverNow() { return server.config({})->value("serverTime").toInteger(); }
    qint64 appNow() { return RequestAuthUtil::instance().getServerTime().toLongLong(); }
};

// A request that goes out with another run's offset is refused; the clock is synchronised once
// and the request sent once more, which the server accepts, and the new offset is kept.
TEST_F(ClockTest, ARequestRefusedAsStaleSynchronisesTheClockAndIsSentAgainOnce)
{
    const struct {
        const char *name;
        std::function<QCoro::Task<QJsonValue>()> send;
        QString path;
        QString logged;
    } rows[] = {
        {"a GET", [] { return Request::get("v1/book/skuList"); }, "v1/book/skuList", "GET v1/book/skuList"},
        {"a POST",
         [] { return Request::post({{"type", "1"}, {"content", QStringLiteral("时间")}}, "v3/feedback/add"); },
         "v3/feedback/add", "POST v3/feedback/add"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(server.reset());
        server.setClock(kStart);
        Preferences::instance().setInt("kTimeDifferFromServer", 100000);
        RequestAuthUtil::instance().serverTimeOffset = 100000;
        testing::internal::CaptureStdout();
        std::optional<RequestError> error;
        const auto answer = run(row.send(), &error);
        const std::string log = testing::internal::GetCapturedStdout();
        EXPECT_TRUE(answer.has_value()) << (error ? error->what() : "") << log;
        EXPECT_EQ(errorsOf(row.path), (std::vector<qint64>{10003, 0})) << log;
        EXPECT_EQ(server.count("v2/tool/timeStamp"), 1);
        EXPECT_NE(log.find("[Request]refused as stale: " + row.logged.toStdString()), std::string::npos) << log;
        const qint64 offset = RequestAuthUtil::instance().serverTimeOffset;
        EXPECT_LE(std::abs(offset), 60) << log;
        EXPECT_EQ(Preferences::instance().getInt("kTimeDifferFromServer"), offset);
    }
}

// When the server goes on refusing the time, the request ends after one synchronisation and one
// more try, with words for the user about the system clock; the server's own text goes to the log.
TEST_F(ClockTest, ARefusalThatRepeatsEndsWithAMessageAboutTheSystemClock)
{
    const struct {
        const char *name;
        QString failingPath;
        QJsonObject script;
    } rows[] = {
        {"the server's clock cannot be read", "v2/tool/timeStamp", {{"mode", "http500"}}},
        {"refused whatever the time", "v1/book/skuList",
         {{"mode", "error"}, {"error", 10003}, {"msg", "request time out of range"}, {"count", -1}}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(server.reset());
        server.setClock(kStart);
        RequestAuthUtil::instance().serverTimeOffset = -100000;
        ASSERT_TRUE(server.script(row.failingPath, row.script));
        testing::internal::CaptureStdout();
        std::optional<RequestError> error;
        const auto answer = run(Request::get("v1/book/skuList"), &error);
        const std::string log = testing::internal::GetCapturedStdout();
        ASSERT_FALSE(answer.has_value());
        ASSERT_TRUE(error) << log;
        EXPECT_EQ(error->code(), 10003);
        EXPECT_EQ(error->text(), RequestError::kStaleTimeMessage + "(10003)");
        EXPECT_NE(std::string(error->what()).find("request time out of range"), std::string::npos);
        EXPECT_NE(log.find("[Request]refused as stale again: GET v1/book/skuList"), std::string::npos) << log;
        // Nothing more goes out after the end.
        test_support::spinUntil([] { return false; }, 500);
        EXPECT_EQ(errorsOf("v1/book/skuList"), (std::vector<qint64>{10003, 10003}));
        EXPECT_EQ(server.count("v2/tool/timeStamp"), 1);
    }
}

// The wall clock stepped by NTP or the user: the app's clock takes the step back at once, so the
// request signed then is accepted, and a synchronisation starts. A small step is left alone.
TEST_F(ClockTest, AStepOfTheWallClockIsTakenBackAndStartsASynchronisation)
{
    ASSERT_TRUE(runVoid(RequestAuthUtil::_syncTime()));
    ASSERT_LE(std::abs(appNow() - serverNow()), 60);
    const struct {
        const char *name;
        qint64 stepSeconds;
        bool synchronises;
    } rows[] = {
        {"a day back", -86400, true},
        {"a year forward", 365 * 86400, true},
        {"half a minute forward", 30, false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const int synced = server.count("v2/tool/timeStamp");
        time.stepWallClock(row.stepSeconds * 1000);
        testing::internal::CaptureStdout();
        QCoro::Task<QJsonValue> request = Request::get("v1/book/skuList");
        std::optional<RequestError> error;
        EXPECT_TRUE(run(std::move(request), &error).has_value()) << (error ? error->what() : "");
        test_support::spinUntil([] { return !RequestAuthUtil::instance().isSyncing(); });
        const std::string log = testing::internal::GetCapturedStdout();
        EXPECT_EQ(server.requests("v1/book/skuList").back().error(), 0);
        EXPECT_EQ(server.count("v2/tool/timeStamp"), synced + (row.synchronises ? 1 : 0));
        EXPECT_EQ(log.find("the system clock stepped") != std::string::npos, row.synchronises) << log;
        EXPECT_LE(std::abs(appNow() - serverNow()), 60 + (row.synchronises ? 0 : row.stepSeconds));
    }
    EXPECT_EQ(errorsOf("v1/book/skuList"), (std::vector<qint64>{0, 0, 0}));
}

// A request made while the clock is being synchronised waits for it, but not for ever: after a
// short limit it goes out with the offset it has.
TEST_F(ClockTest, ARequestWaitsForTheSynchronisationUnderWayAtMostAShortWhile)
{
    ASSERT_TRUE(server.script("v2/tool/timeStamp", {{"mode", "silence"}}));
    runDetached(RequestAuthUtil::_syncTime(), "[Test] sync failed: ");
    ASSERT_TRUE(test_support::spinUntil([&] { return server.count("v2/tool/timeStamp") == 1; }));
    struct Outcome {
        bool done = false;
        std::optional<QJsonValue> answer;
        std::optional<RequestError> error;
    };
    auto outcome = std::make_shared<Outcome>();
    runDetached(
        [](std::shared_ptr<Outcome> out) -> QCoro::Task<void> {
            try {
                QCoro::Task<QJsonValue> request = Request::get("v1/book/skuList");
                out->answer = co_await std::move(request);
            } catch (const RequestError &e) {
                out->error = e;
            }
            out->done = true;
        }(outcome),
        "[Test] request failed: ");
    time.advance(RequestAuthUtil::kSyncWaitMs - 1);
    test_support::spinUntil([] { return false; }, 300);
    EXPECT_EQ(server.count("v1/book/skuList"), 0);
    time.advance(1);
    ASSERT_TRUE(test_support::spinUntil([&] { return outcome->done; }));
    EXPECT_TRUE(outcome->answer.has_value()) << (outcome->error ? outcome->error->what() : "");
    // The silent clock request ends at its time-out.
    time.advance(Request::kTimeoutMs);
    EXPECT_TRUE(test_support::spinUntil([] { return !RequestAuthUtil::instance().isSyncing(); }));
}

// After a step between runs the stored offset is wrong: the first requests of the next start
// wait for that start's synchronisation instead of going out with it, also when the server's
// clock answers late.
TEST_F(ClockTest, TheFirstRequestsOfARunWaitForItsSynchronisation)
{
    RequestAuthUtil::reset();
    Preferences::instance().setInt("kTimeDifferFromServer", 365 * 86400);
    ASSERT_TRUE(server.script("v2/tool/timeStamp", {{"mode", "delay"}, {"delayMs", 1500}}));
    const std::string log = injectUntil(
        [&] { return server.count("v1/book/getOnlineVersion") == 1 && !RequestAuthUtil::instance().isSyncing(); },
        15000);

    EXPECT_EQ(errorsOf("v1/book/getOnlineVersion"), (std::vector<qint64>{0})) << log;
    for (const auto &recorded : server.requests())
        EXPECT_NE(recorded.error(), 10003) << recorded.path().toStdString();
    EXPECT_EQ(server.count("v2/tool/timeStamp"), 1);
    EXPECT_LE(std::abs(RequestAuthUtil::instance().serverTimeOffset), 60);
    EXPECT_EQ(log.find("[Upgrade]load online version failed"), std::string::npos) << log;
}

} // namespace
