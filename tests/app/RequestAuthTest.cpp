#include "BackendFixture.h"
#include "NativeChannelHarness.h"

#include "business/injection/Injection.h"
#include "business/injection/InjectionTargets.h"
#include "business/injection/ServerSettings.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

using namespace backend;

class RequestAuthTest : public BackendTest {};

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
    // The real targets over a fake system channel, with the user's settings naming our server.
    qputenv("XDG_CONFIG_HOME", dir.path().toLocal8Bit());
    const QString settings = ServerSettings::defaultFiles().constLast();
    QDir().mkpath(QFileInfo(settings).path());
    QFile file(settings);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(R"({"production": {"apiBaseUrl": ")") + server.baseUrl().toUtf8()
               + R"(", "dotBaseUrl": ")" + server.baseUrl().toUtf8() + R"(", "signingKey": ")"
               + kTestKey + R"("}})");
    file.close();
    RequestAuthUtil::reset();
    const qint64 ahead = 100000;
    server.setClock(QDateTime::currentSecsSinceEpoch() + ahead);
    native_channels::AttachedHost host;
    native_channels::FakeNativeSide system(host.context(), "system_plugin");
    system.answerWith(host::Value("x"));
    InjectionTargets::install(nullptr);
    NetWorkInjection::reset();

    // devserver refuses requests without an "appVersion"; the app always has a version.
    QCoreApplication::setApplicationVersion("1.2.0");
    testing::internal::CaptureStdout();
    EXPECT_TRUE(server.requests().empty());
    ASSERT_TRUE(runVoid(Injection::inject()));
    ASSERT_TRUE(test_support::spinUntil([&] { return server.count("v2/tool/timeStamp") == 1
                                                  && server.count("v1/book/getOnlineVersion") == 1; }));
    test_support::spinUntil([&] { return RequestAuthUtil::instance().serverTimeOffset != 0; });
    const std::string log = testing::internal::GetCapturedStdout();
    qunsetenv("XDG_CONFIG_HOME");
    QCoreApplication::setApplicationVersion({});
    NetWorkInjection::reset();

    EXPECT_EQ(server.count("v2/tool/timeStamp"), 1);
    EXPECT_EQ(UserInfoService::instance().bizType, 31);
    EXPECT_GE(RequestAuthUtil::instance().serverTimeOffset, ahead - 5) << log;
    EXPECT_LE(RequestAuthUtil::instance().serverTimeOffset, ahead + 5);
    EXPECT_EQ(log.find(kTestKey), std::string::npos);
    EXPECT_EQ(server.requests("v1/book/getOnlineVersion").front().header("appVersion"), "120");
}

} // namespace
