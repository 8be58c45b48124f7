// What the real devserver cannot play, against a scripted stand-in server:
// - answers of shapes devserver never sends (an envelope without "data", text data, a
//   numeric text as "error", a non-text "msg", a bare list, tokens nested in the data);
// - the order of query items and form fields on the wire: devserver records them as JSON
//   objects, which keep no order;
// - an installer that runs on this machine: devserver's stand-in installer is not executable.

#include "BackendFixture.h"
#include "FolderOpener.h"
#include "LoopbackServer.h"

#include "base/launchConfig/OnlineVersionEventListener.h"
#include "base/utils/FileReveal.h"
#include "base/user/UserToken.h"
#include "base/user/UserTokenService.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

namespace {

using namespace backend;
using loopback::Answer;

class StandInTest : public ClientTest {
protected:
    loopback::Server server;

    void SetUp() override { pointClientAt(server.baseUrl()); }
};

TEST_F(StandInTest, EnvelopeShapesDevserverNeverSends)
{
    // One row per envelope shape: body is served verbatim, ok says whether run yields data, data
    // is the payload expected on success (Undefined for an envelope with no "data"), and code is
    // the "code" expected in the error map on failure.
    struct Row {
        const char *name;
        QByteArray body;
        bool ok;
        QJsonValue data;
        QVariant code;
        QString message;
    } rows[] = {
        {"success with data", R"({"data":{"a":1},"error":0,"msg":"ok"})", true, QJsonObject{{"a", 1}}, {}, {}},
        {"success without data", R"({"error":0})", true, QJsonValue(QJsonValue::Undefined), {}, {}},
        {"text payload", R"({"data":"t","error":0})", true, "t", {}, {}},
        {"error given as a numeric text", R"({"error":"0","msg":"m"})", false, {}, -1, {}},
        {"msg not a text", R"({"error":0,"msg":5})", false, {}, -1, {}},
        {"list body", R"([1,2])", false, {}, -1, {}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // The handler captures the row by reference and is replaced before each request, so each
        // request is answered with its own row's body only.
        server.setHandler([&](const auto &) { return Answer::json(row.body); });
        std::optional<RequestError> error;
        // Request logging is captured and thrown away to keep test output quiet; GetCapturedStdout
        // must run before the next CaptureStdout, because captures cannot nest.
        testing::internal::CaptureStdout();
        const auto data = run(Request::get("v1/x"), &error);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(data.has_value(), row.ok);
        if (row.ok) {
            EXPECT_EQ(*data, row.data);
            continue;
        }
        ASSERT_TRUE(error);
        // Every failing row here is unreadable rather than a server-reported error, so it becomes
        // Kind::format with code -1; for example "error":"0" is text and is not taken as the
        // success code 0.
        EXPECT_EQ(error->map().value("code").toLongLong(), row.code.toLongLong());
        EXPECT_EQ(error->kind(), RequestError::Kind::format);
    }
}

TEST_F(StandInTest, AClockAnswerThatIsNotANumberKeepsTheStoredOffset)
{
    // The stored preference and the in-memory offset are both seeded with 30, so the test can tell
    // whether a failed sync overwrote either of them.
    Preferences::instance().setInt("kTimeDifferFromServer", 30);
    RequestAuthUtil::instance().serverTimeOffset = 30;
    // The envelope's data is the JSON text "soon", not a number, so _syncTime has no server time
    // to compute an offset from.
    server.setHandler([](const auto &) { return Answer::envelope("\"soon\""); });
    testing::internal::CaptureStdout();
    runVoid(RequestAuthUtil::_syncTime());
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("[Request]fetch server time fail/"), std::string::npos) << log;
    EXPECT_EQ(RequestAuthUtil::instance().serverTimeOffset, 30);
    EXPECT_EQ(Preferences::instance().getInt("kTimeDifferFromServer"), 30);
}

TEST_F(StandInTest, TheLogNeverShowsTokensAtAnyDepth)
{
    // Tokens sit at the top level, inside a nested object and inside an array element, next to an
    // ordinary key "keep".
    server.setHandler([](const auto &) {
        return Answer::envelope(R"({"accessToken":"AT-1","user":{"refreshToken":"RT-1","x":[{"codeToken":"CT-1"}]},"keep":"v"})");
    });
    testing::internal::CaptureStdout();
    run(Request::get("v1/x"));
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("[Request]response:"), std::string::npos);
    // Finding "keep" proves the response body is logged at all, so the missing tokens come from
    // masking and not from an absent log line.
    EXPECT_NE(log.find("\"keep\":\"v\""), std::string::npos);
    for (const char *secret : {"AT-1", "RT-1", "CT-1"})
        EXPECT_EQ(log.find(secret), std::string::npos) << secret;
}

TEST_F(StandInTest, QueryAndFormKeepTheCallersOrder)
{
    testing::internal::CaptureStdout();
    // The query items are given out of alphabetical order (b, a, time); the target on the wire
    // must keep that order even though signing sorts the keys.
    run(Request::get("v1/book/skuList", {{"b", 1}, {"a", "x"}, {"time", "5"}}));
    EXPECT_EQ(server.received().back().target, "/v1/book/skuList?b=1&a=x&time=5");

    // bizType is set on the service because fetchCaptcha sends it as the first form field; the
    // whole form is compared in order below.
    UserInfoService::instance().bizType = 31;
    runVoid(UserInfoService::instance().fetchCaptcha("13800000000"));
    EXPECT_EQ(server.received().back().form(),
              (QList<QPair<QString, QString>>{{"bizType", "31"}, {"phone", "13800000000"},
                                              {"areaCode", "86"}, {"verType", "v3"}}));

    // checkAndRefresh is expected to send exactly one refresh request for this stored token, whose
    // form also begins with bizType and carries the stored refresh token.
    UserToken token;
    token.refreshToken = "RT-1";
    token.accessToken = "AT-1";
    token.refreshTime = 1;
    UserInfoService::instance().tokenService().token = token;
    runVoid(UserInfoService::instance().tokenService().checkAndRefresh());
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(server.count("v1/passport/refreshToken"), 1);
    EXPECT_EQ(server.received().back().form().front().first, "bizType");
    EXPECT_EQ(server.received().back().field("refreshToken"), "RT-1");
}


// A downloaded installer is never run: it is shown while it is the downloaded file, and a
// changed one is downloaded again.
TEST_F(StandInTest, TheInstallerIsNeverRunAndShownOnlyWhileItIsTheDownloadedFile)
{
    VirtualTimeSource time{1700000000000};
    QStringList toasts;
    const QString ran = dir.filePath("installer-ran");
    // The installer is a shell script that would create the marker file "ran" if it were ever
    // executed; the check at the end relies on that file never appearing.
    const QByteArray installer = "#!/bin/sh\ntouch '" + ran.toUtf8() + "'\nexit 0\n";
    OnlineVersionService::setSaveFolder(dir.filePath("support"));
    OnlineVersionService::setToast([&](const QString &text, const ToastOptions &) { toasts << text; });
    // No file manager on a bus: the installer's folder is opened instead.
    FileReveal::setBus(QDBusConnection(QStringLiteral("no-bus")));
    // FolderOpener records every folder the service asks to open in opener.opened.
    FolderOpener opener;
    // The local version 1.2.0 is below the offered 1.3.0, so the service has an update to offer.
    QCoreApplication::setApplicationVersion("1.2.0");
    const QJsonObject details{{"winReleaseVersion", "1.3.0"},
                              {"winReleaseNote", "notes"},
                              {"winReleaseFileUrl", server.baseUrl() + "files/Setup_1.3.0.exe"}};
    // details is nested as compact JSON text inside the outer object, not as an object, so the
    // service has to parse that string.
    const QByteArray versionAnswer =
        QJsonDocument(QJsonObject{{"enable", "1"},
                                  {"details", QString::fromUtf8(QJsonDocument(details).toJson(QJsonDocument::Compact))}})
            .toJson(QJsonDocument::Compact);
    // The handler routes by path: the version query, the installer download, and 404 for anything
    // else.
    server.setHandler([&](const loopback::ReceivedRequest &r) -> Answer {
        if (r.path() == "/v1/book/getOnlineVersion")
            return Answer::envelope(versionAnswer);
        if (r.path() == "/files/Setup_1.3.0.exe")
            return Answer{200, installer, false, "application/octet-stream"};
        return Answer{404, "no"};
    });
    const QString installerPath = dir.filePath("support/Setup_1.3.0.exe");

    // _loadData must succeed and waitingForDialog must report true before update is called.
    ASSERT_TRUE(runVoid(OnlineVersionService::instance()._loadData()));
    ASSERT_EQ(run(OnlineVersionService::instance().waitingForDialog()), true);

    EXPECT_EQ(run(OnlineVersionService::instance().update()), true);
    EXPECT_EQ(toasts, QStringList{QStringLiteral("新版本安装包已下载，位于：%1").arg(installerPath)});
    EXPECT_EQ(opener.opened, QStringList{QFileInfo(installerPath).absolutePath()});

    // Changed after the download: not shown, offered again by a new download.
    QFile file(installerPath);
    // Overwriting the file makes it differ from what was downloaded, so the second update must
    // neither show it nor open its folder again.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("#!/bin/sh\nexit 0\n");
    file.close();
    EXPECT_EQ(run(OnlineVersionService::instance().update()), false);
    EXPECT_EQ(toasts.last(), "升级失败(-1001)");
    EXPECT_EQ(opener.opened.size(), 1);
    // The second download can finish after update has returned false, so the event loop is spun
    // until the server has seen two installer requests.
    ASSERT_TRUE(test_support::spinUntil([&] { return server.count("files/Setup_1.3.0.exe") == 2; }));

    EXPECT_FALSE(QFile::exists(ran)) << "a downloaded installer was run";
    // Restores the global bus and application version changed above, so that later tests see the
    // defaults.
    FileReveal::setBus(std::nullopt);
    QCoreApplication::setApplicationVersion({});
}

} // namespace
