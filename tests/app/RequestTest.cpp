/*
 * Tests the request layer against devserver and against fixed tables: the signing digest over a
 * path, sorted parameters and an optional body; the order and values of headers on the wire; how
 * envelopes, transport failures and timeouts become RequestError kinds, codes and log lines;
 * interceptors, downloads and proxy settings; ResponseModel serialisation and OSS URL rewriting.
 * Most tests capture stdout to check both what is logged and what never is, such as signed texts,
 * signatures and tokens. Signature tests call MakeUrl directly and clear the signing key
 * afterwards; RequestTest relies on BackendTest for server, dir, run and login.
 */
#include "BackendFixture.h"

#include "base/network/OssUtils.h"
#include "base/network/RequestInterceptor.h"
#include "base/network/ResponseModel.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QProcess>
#include <QSslCertificate>
#include <QStandardPaths>

namespace {

using namespace backend;

// Digests computed outside the code (Python hashlib) over the texts named in each row, with the
// key's bytes taken as characters (Latin-1) and the text encoded as UTF-8.
TEST(RequestSignatureTest, GoldenTable)
{
    // path and sign are passed to makeHttpUrl, post is the body when present, key is installed as
    // the signing key first (nullptr removes it), and digest is the expected hex result; the
    // "empty body" row expects the same digest as the first row, so an empty body signs like none.
    struct Row {
        const char *name;
        QString path;
        RequestParams sign;
        std::optional<RequestParams> post;
        const char *key;
        const char *digest;
    } rows[] = {
        {"GET without query", "v1/userinfo",
         {{"aid", "zidazodavor"}, {"time", "1700000000"}}, std::nullopt, kTestKey,
         "d90d034f5fd80b8f9cfadb62ad5442f5"},
        {"query sorted with aid and time", "v1/book/skuList",
         {{"aid", "zidazodavor"}, {"time", "1700000000"}, {"b", 1}, {"a", "x"}}, std::nullopt,
         kTestKey, "b2d9a8cd6a6fd9a9d83a31b85066cb15"},
        {"path already ending in ?", "v2/tool/timeStamp?",
         {{"aid", "zidazodavor"}, {"time", "1700000000"}}, std::nullopt, kTestKey,
         "0c69e53b7a1d877aade746059ab40d07"},
        {"body after the key, Z before a", "v1/passport/captchaLogin",
         {{"aid", "zidazodavor"}, {"time", "1700000000"}},
         RequestParams{{"phone", "13800000000"}, {"bizType", 31}, {"Zeta", "z"}}, kTestKey,
         "c9d7706ce4a5ae535470bb63bc74e9a5"},
        {"empty body signs as a GET", "v1/userinfo",
         {{"aid", "zidazodavor"}, {"time", "1700000000"}}, RequestParams{}, kTestKey,
         "d90d034f5fd80b8f9cfadb62ad5442f5"},
        {"no key", "v1/userinfo", {{"aid", ""}, {"time", "1700000000"}}, std::nullopt, nullptr,
         "f427c5d33935ba87133e7aec074ef515"},
        {"the devserver key", "v1/userinfo", {{"aid", "zidazodavor"}, {"time", "1700000000"}},
         std::nullopt, "ZGV2c2VydmVyLXNpZ25pbmcta2V5LWZvci10ZXN0cyE=",
         "562a92e0bb7d57495f6a53cc457573a1"},
    };
    testing::internal::CaptureStdout();
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // The key is set for every row so that each digest depends only on its own row; a null key
        // clears the key.
        MakeUrl::setSigningKey(row.key ? std::optional<QString>(row.key) : std::nullopt);
        EXPECT_EQ(MakeUrl::makeHttpUrl(row.path, row.sign, row.post), row.digest);
    }
    const std::string log = testing::internal::GetCapturedStdout();
    MakeUrl::setSigningKey(std::nullopt);
    // A signed request logs only its path, followed directly by a newline.
    EXPECT_NE(log.find("[Request]signed: v1/passport/captchaLogin\n"), std::string::npos) << log;
    // "zidazodavor&time" is a fragment of the canonical text, since aid sorts before time; its
    // absence shows that the text is not logged.
    EXPECT_EQ(log.find("zidazodavor&time"), std::string::npos) << "the signed text is never logged";
    // Nor is a signature, which is good for a whole request until its time runs out.
    for (const Row &row : rows)
        EXPECT_EQ(log.find(row.digest), std::string::npos) << row.name;
}

TEST(RequestSignatureTest, CanonicalParameterText)
{
    // The canonical text sorts keys by code unit, so "B" precedes "a" and "a" precedes "ab"; null
    // becomes null, true becomes true and 1.5 stays 1.5; values are not percent-encoded, so "x
    // y&z" appears raw; an absent or empty map gives an empty text.
    EXPECT_EQ(MakeUrl::_formattedParams(std::nullopt), "");
    EXPECT_EQ(MakeUrl::_formattedParams(RequestParams{}), "");
    EXPECT_EQ(MakeUrl::_formattedParams(RequestParams{
                  {"ab", 1}, {"a", QVariant()}, {"B", true}, {"c", 1.5}, {"d", "x y&z"}}),
              "B=true&a=null&ab=1&c=1.5&d=x y&z");
}

class RequestTest : public BackendTest {};

// Header names the client sets, in the order it is expected to send them; authorization follows
// them only after login.
const std::vector<QString> kClientHeaders = {"time", "auth", "aid", "clientSys", "deviceName",
                                             "osVersion", "appVersion", "deviceId", "channel"};

// Our headers as they arrived, lower case, in order.
std::vector<QString> clientHeaderOrder(const devserver::Recorded &request)
{
    // Keeps wire order and filters to the known names matched case-insensitively, plus
    // authorization, lowercasing each name so that the comparison with the expected list ignores
    // case.
    std::vector<QString> ours;
    for (const auto &[name, value] : request.headers()) {
        const bool known = std::any_of(kClientHeaders.begin(), kClientHeaders.end(), [&](const QString &n) {
            return n.compare(name, Qt::CaseInsensitive) == 0;
        });
        if (known || name.compare("authorization", Qt::CaseInsensitive) == 0)
            ours.push_back(name.toLower());
    }
    return ours;
}

TEST_F(RequestTest, HeadersGoOutSignedAndInOrder)
{
    // The local clock of 1700000000123 ms gives 1700000000 s; adding the offset of 30 gives a time
    // header of 1700000030, which matches the server clock, so devserver's time check passes.
    VirtualTimeSource time(1700000000123);
    server.setClock(1700000030);
    RequestAuthUtil::instance().serverTimeOffset = 30;
    RequestParams query{{"b", 1}, {"a", "x"}, {"time", "5"}};
    testing::internal::CaptureStdout();
    run(Request::get("v1/book/skuList", query));
    login();
    run(Request::post({{"bizType", 31}, {"phone", "13800000000"}, {"areaCode", "86"}, {"verType", "v3"}},
                      "v2/passport/captchaSend"));
    testing::internal::GetCapturedStdout();

    // skuList, captchaSend, captchaLogin, userinfo, captchaSend.
    const std::vector<devserver::Recorded> sent = server.requests();
    ASSERT_EQ(sent.size(), 5u);
    for (std::size_t i = 0; i < sent.size(); ++i) {
        const devserver::Recorded &request = sent[i];
        SCOPED_TRACE(request.path().toStdString());
        std::vector<QString> want;
        for (const QString &n : kClientHeaders)
            want.push_back(n.toLower());
        // The requests at index 3 (userinfo) and 4 come after captchaLogin issued a token, so only
        // they carry authorization.
        const bool signedIn = i >= 3;
        if (signedIn)
            want.push_back("authorization");
        EXPECT_EQ(clientHeaderOrder(request), want) << "request " << i;
        EXPECT_EQ(request.header("content-type"), "application/x-www-form-urlencoded;charset=utf-8");
        EXPECT_EQ(request.header("time"), "1700000030") << "local seconds plus the offset";
        EXPECT_EQ(request.header("aid"), "zidazodavor");
        EXPECT_EQ(request.header("appVersion"), "120");
        EXPECT_EQ(request.error(), 0) << "devserver's verifier accepts the signature";
    }
    const devserver::Recorded &get = sent[0];
    EXPECT_EQ(get.method(), "GET");
    EXPECT_EQ(get.path(), "v1/book/skuList");
    EXPECT_EQ(get.json.value("query").toObject(), (QJsonObject{{"a", "x"}, {"b", "1"}, {"time", "5"}}));
    // The query's "time" is signed in place of the clock, the header keeps the clock.
    testing::internal::CaptureStdout();
    // The key is base64-decoded and its bytes taken as Latin-1 characters, the same convention as
    // the golden table.
    const QString key = QString::fromLatin1(QByteArray::fromBase64(kTestKey));
    // The auth header is the signature over aid, the query's time of 5 (in place of the clock) and
    // b and a, while the time header still carries 1700000030.
    EXPECT_EQ(get.header("auth"), MakeUrl::_makeHttpUrl("v1/book/skuList", key,
                                                        {{"aid", "zidazodavor"}, {"time", "5"},
                                                         {"b", 1}, {"a", "x"}},
                                                        std::nullopt));
    testing::internal::GetCapturedStdout();
    const devserver::Recorded &post = sent[4];
    EXPECT_EQ(post.method(), "POST");
    EXPECT_EQ(post.field("phone"), "13800000000");
    // The token devserver issued at the login: the one it accepted on "v1/userinfo".
    ASSERT_EQ(sent[3].path(), "v1/userinfo");
    // The final POST reuses the token that userinfo was sent with, and that token begins with
    // "access#".
    EXPECT_TRUE(post.header("authorization").value_or("").startsWith("access#"));
    EXPECT_EQ(post.header("authorization"), sent[3].header("authorization"));
}

// An answer that cannot be read shows the app's words; what was wrong with it goes to the log.
TEST_F(RequestTest, EnvelopeTable)
{
    // Envelopes devserver cannot shape (no data, text data, a non-text "msg") are in
    // RequestStandInTest.
    struct Row {
        // An empty script uses devserver's own answer; wrongKey signs with a key devserver
        // refuses; a null code expects "code" present but null; an empty message marks a format
        // error whose reason only goes to the log.
        const char *name;
        QString path;
        QJsonObject script; // empty: devserver's own answer
        bool wrongKey;
        bool ok;
        std::function<bool(const QJsonValue &)> data;
        QVariant code;
        QString message; // empty: an answer that cannot be read
        std::string logged; // what the log says of one that cannot be read
    } rows[] = {
        {"success with data", "v1/book/getOnlineVersion", {}, false, true,
         [](const QJsonValue &d) { return d.toObject().value("onlineVersion") == "1.0.0"; }, {}, {}, {}},
        {"success with a number", "v2/tool/timeStamp", {}, false, true,
         [](const QJsonValue &d) { return d.isDouble() && d.toInteger() > 0; }, {}, {}, {}},
        {"server error", "v1/book/skuList", {{"mode", "error"}, {"error", 1407010006}, {"msg", "bad"}}, false,
         false, {}, qint64(1407010006), "bad", {}},
        {"a refused signature", "v1/book/skuList", {}, true, false, {}, qint64(10002), "signature mismatch", {}},
        {"no error key", "v1/book/skuList", {{"mode", "missingError"}, {"msg", "what"}}, false, false, {},
         QVariant(), "what", {}},
        {"error given as text", "v1/book/skuList", {{"mode", "textError"}, {"msg", "m"}}, false, false, {}, -1, {},
         "the response's \"error\" is not an integer(-1)"},
        {"not JSON", "v1/book/skuList", {{"mode", "badjson"}}, false, false, {}, -1, {}, "the response is not JSON: "},
        {"a list", "v1/book/skuList", {{"mode", "raw"}, {"data", QJsonArray{1, 2}}}, false, false, {}, -1, {},
         "the response is not a JSON object(-1)"},
        {"neither error nor msg", "v1/book/skuList", {{"mode", "raw"}, {"data", QJsonObject{{"data", 1}}}}, false,
         false, {}, -1, {}, "the response has neither \"error\" nor \"msg\"(-1)"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        if (!row.script.isEmpty()) {
            ASSERT_TRUE(server.script(row.path, row.script));
        }
        // The key is reset for every row, so a wrongKey row cannot affect the rows after it.
        MakeUrl::setSigningKey(QString::fromLatin1(row.wrongKey ? "ZGV2c2VydmVyLXNpZ25pbmcta2V5LWZvci10ZXN0cyE=" : kTestKey));
        std::optional<RequestError> error;
        testing::internal::CaptureStdout();
        const auto data = run(Request::get(row.path), &error);
        const std::string log = testing::internal::GetCapturedStdout();
        EXPECT_EQ(data.has_value(), row.ok);
        if (row.ok) {
            EXPECT_TRUE(row.data(*data)) << QJsonDocument(QJsonArray{*data}).toJson().toStdString();
            continue;
        }
        ASSERT_TRUE(error);
        // The "no error key" row has a msg but no error: the map still holds "code", with a null
        // value.
        if (row.code.isNull()) {
            EXPECT_TRUE(error->map().contains("code"));
            EXPECT_TRUE(error->map().value("code").isNull());
        } else {
            EXPECT_EQ(error->map().value("code").toLongLong(), row.code.toLongLong());
        }
        if (!row.message.isEmpty()) {
            EXPECT_EQ(error->kind(), RequestError::Kind::envelope);
            EXPECT_EQ(error->message(), row.message);
            continue;
        }
        EXPECT_EQ(error->kind(), RequestError::Kind::format);
        // Every format error shows kFormatMessage with (-1), whatever the reason; the reason
        // itself appears only on the "failed" log line.
        EXPECT_EQ(error->text(), RequestError::kFormatMessage + "(-1)");
        EXPECT_NE(log.find("[Request]failed: GET v1/book/skuList - " + row.logged), std::string::npos) << log;
    }
}

TEST_F(RequestTest, ListPayloadsReadElementByElement)
{
    const std::function<QString(const QJsonObject &)> name = [](const QJsonObject &o) {
        return o.value("n").toString();
    };
    // parseList converts each element in turn; a single non-object element (3) makes the whole
    // parse throw RequestError rather than skipping that element.
    EXPECT_EQ(Request::parseList<QString>(QJsonArray{QJsonObject{{"n", "a"}}, QJsonObject{{"n", "b"}}}, name),
              (QList<QString>{"a", "b"}));
    EXPECT_THROW(Request::parseList<QString>(QJsonArray{QJsonObject{{"n", "a"}}, 3}, name), RequestError);
}

// The user reads the app's words; the client's reason, which says nothing to a user, goes to
// the log. Without a server set nothing is sent at all.
TEST_F(RequestTest, TransportFailuresSayItInTheAppsWordsAndLogTheClientsReason)
{
    // The script affects only the first row; the refusing URL and the empty base never reach
    // devserver.
    ASSERT_TRUE(server.script("v1/book/skuList", {{"mode", "http500"}}));
    const QString refusing = backend::refusingBaseUrl();
    const struct {
        const char *name;
        QString base;
        RequestError::Kind kind;
        qint64 code;
        QString message;
        QString logged;
    } rows[] = {
        {"HTTP 500", server.baseUrl(), RequestError::Kind::transport, 500, RequestError::kTransportMessage,
         "[Request]failed: GET v1/book/skuList - Error transferring "},
        {"connection refused", refusing, RequestError::Kind::transport, -1, RequestError::kTransportMessage,
         "[Request]failed: GET v1/book/skuList - Connection refused(-1)"},
        {"no server set", QString(), RequestError::Kind::unconfigured, -1, RequestError::kUnconfiguredMessage,
         "[Request]not sent: no server is configured for v1/book/skuList\n"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // An empty base gives Kind::unconfigured, and the request is not sent.
        RequestAuthUtil::instance().apiBaseUrl = row.base;
        std::optional<RequestError> error;
        testing::internal::CaptureStdout();
        EXPECT_FALSE(run(Request::get("v1/book/skuList"), &error));
        const std::string log = testing::internal::GetCapturedStdout();
        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind(), row.kind);
        EXPECT_EQ(error->code(), row.code);
        EXPECT_EQ(error->message(), row.message);
        // text() is the message followed by the code in parentheses, for example the transport
        // message followed by "(500)".
        EXPECT_EQ(error->text(), row.message + "(" + QString::number(row.code) + ")");
        // detail holds the client's own reason, which must differ from the user-facing message and
        // appear in the log.
        EXPECT_NE(error->detail(), row.message);
        EXPECT_NE(log.find(row.logged.toStdString()), std::string::npos) << log;
        EXPECT_NE(log.find(error->detail().toStdString()), std::string::npos) << log;
    }
    EXPECT_EQ(server.count("v1/book/skuList"), 1) << "the request without a server was never sent";
}

TEST_F(RequestTest, SilenceTimesOutAfterFiveSeconds)
{
    // The request timeout runs on this virtual clock, so advancing it controls the timeout without
    // waiting real seconds.
    VirtualTimeSource time;
    server.setClock(time.nowMs() / 1000);
    ASSERT_TRUE(server.script("v1/book/skuList", {{"mode", "silence"}}));
    std::optional<RequestError> error;
    bool done = false;
    // The coroutine starts at once and stores the caught error and a completion flag, which the
    // test then polls.
    [](std::optional<RequestError> &e, bool &finished) -> QCoro::Task<void> {
        try {
            co_await Request::get("v1/book/skuList");
        } catch (const RequestError &caught) {
            e = caught;
        }
        finished = true;
    }(error, done);
    // Waiting until the server has received the request means the timeout is already running
    // before the clock is advanced.
    ASSERT_TRUE(test_support::spinUntil([&] { return server.count("v1/book/skuList") == 1; }));
    // At kTimeoutMs - 1 the request is still pending; one more millisecond crosses the limit.
    time.advance(Request::kTimeoutMs - 1);
    QCoreApplication::processEvents();
    EXPECT_FALSE(done);
    time.advance(1);
    ASSERT_TRUE(test_support::spinUntil([&] { return done; }));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), -1);
    // The server never answered, so the -1 comes from the client's timeout and not from a
    // response.
    EXPECT_FALSE(server.requests("v1/book/skuList").front().answered());
}

TEST_F(RequestTest, ACertificateThatIsNotTrustedIsATransportFailure)
{
    const QString openssl = QStandardPaths::findExecutable("openssl");
    ASSERT_FALSE(openssl.isEmpty()) << "openssl is not installed (scripts/setup.sh installs it)";
    const QString cert = dir.filePath("cert.pem");
    const QString key = dir.filePath("key.pem");
    QProcess make;
    make.start(openssl, {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj", "/CN=127.0.0.1",
                         "-keyout", key, "-out", cert});
    ASSERT_TRUE(make.waitForFinished(20000));
    ASSERT_EQ(make.exitCode(), 0) << make.readAllStandardError().toStdString();

    devserver::Process tls;
    const auto problem = tls.start(kTestKey, {"--tls-cert", cert, "--tls-key", key});
    ASSERT_FALSE(problem) << problem->toStdString();
    ASSERT_TRUE(tls.baseUrl().startsWith("https://"));
    QFile pem(cert);
    ASSERT_TRUE(pem.open(QIODevice::ReadOnly));
    // Only the harness's own client trusts this certificate; reset succeeding shows the TLS server
    // itself works.
    tls.trust(QSslCertificate::fromData(pem.readAll()));
    ASSERT_TRUE(tls.reset()) << "the server itself speaks TLS to a client that trusts it";

    RequestAuthUtil::instance().apiBaseUrl = tls.baseUrl();
    // The app's client does not trust the certificate, so the handshake fails and this token must
    // appear neither at the server nor in the log.
    RequestAuthUtil::instance().updateAuthorization(QStringLiteral("AT-tls-secret"));
    std::optional<RequestError> error;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(run(Request::get("v1/book/skuList"), &error));
    const std::string log = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), RequestError::Kind::transport);
    EXPECT_EQ(error->code(), -1);
    EXPECT_TRUE(tls.requests().empty()) << "nothing, and so no token, reached the server";
    EXPECT_EQ(log.find("AT-tls-secret"), std::string::npos);
}

// Appends one line per hook, so the order of calls across requests can be compared as a whole.
class RecordingInterceptor : public RequestInterceptor {
public:
    std::vector<QString> seen;
    void onRequest(QNetworkRequest &request) override
    {
        seen.push_back("request " + request.url().path());
    }
    void onResponse(const QJsonValue &body) override
    {
        seen.push_back("response " + QString::number(body.toObject().value("error").toInt()));
    }
    void onError(const RequestError &error) override
    {
        seen.push_back("error " + QString::number(*error.code()));
    }
};

TEST_F(RequestTest, InterceptorsSeeFailingEnvelopesButNotHttpErrors)
{
    auto first = std::make_shared<RecordingInterceptor>();
    Request::addInterceptor(first);
    ASSERT_TRUE(server.script("env", {{"mode", "error"}, {"error", 7}, {"msg", "m"}}));
    ASSERT_TRUE(server.script("fail", {{"mode", "http500"}}));
    testing::internal::CaptureStdout();
    run(Request::get("env"));
    run(Request::get("fail"));
    testing::internal::GetCapturedStdout();
    // The envelope error 7 is reported through onResponse, not onError, while HTTP 500 is reported
    // through onError.
    EXPECT_EQ(first->seen, (std::vector<QString>{"request /env", "response 7", "request /fail", "error 500"}));
}

TEST_F(RequestTest, DownloadsWithoutClientHeadersAndLeavesNothingOnFailure)
{
    const QString installer = "files/Setup_1.0.0.exe";
    // The payload is fetched outside the client, and reset clears the recorded requests so that
    // only the download is counted.
    const QByteArray payload = server.fetch(installer);
    ASSERT_GT(payload.size(), 1000);
    ASSERT_TRUE(server.reset());
    // An authorization is set so the test can show that downloads leave it out.
    RequestAuthUtil::instance().updateAuthorization(QStringLiteral("access-secret"));
    // The "sub" folder does not exist yet; the size checks below require the download to have
    // created the file there.
    const QString target = dir.filePath("sub/Setup.exe");
    qint64 lastReceived = 0;
    const auto file = run(Request::downloadFile([&](qint64 received, qint64) { lastReceived = received; },
                                                target, server.baseUrl() + installer));
    ASSERT_TRUE(file);
    EXPECT_EQ(file->size, payload.size());
    EXPECT_EQ(file->sha256, QCryptographicHash::hash(payload, QCryptographicHash::Sha256).toHex());
    EXPECT_EQ(lastReceived, payload.size());
    EXPECT_EQ(QFileInfo(target).size(), payload.size());
    const std::vector<devserver::Recorded> sent = server.requests(installer);
    ASSERT_EQ(sent.size(), 1u);
    for (const char *name : {"authorization", "auth", "time", "aid", "deviceId", "clientSys"})
        EXPECT_FALSE(sent.back().header(name)) << name;

    std::optional<RequestError> error;
    // A 404 leaves neither the target nor any hidden or partial "missing*" file behind.
    EXPECT_FALSE(run(Request::downloadFile({}, dir.filePath("missing.bin"), server.baseUrl() + "files/Setup_0.0.0.exe"),
                     &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), 404);
    EXPECT_FALSE(QFile::exists(dir.filePath("missing.bin")));
    EXPECT_EQ(QDir(dir.path()).entryList({"missing*"}, QDir::Files | QDir::Hidden).size(), 0);
}

TEST_F(RequestTest, ProxySwitchIsKeptAndAppliesToTheClient)
{
    // The address is set first; enabling the proxy also stores kProxyEnable in Preferences.
    Request::setProxyAddress(QStringLiteral("localhost:8888"));
    Request::setProxyEnable(true);
    EXPECT_EQ(Preferences::instance().getBool("kProxyEnable"), true);
    QNetworkAccessManager *client = Request::_getClient();
    EXPECT_EQ(client->proxy().type(), QNetworkProxy::HttpProxy);
    EXPECT_EQ(client->proxy().hostName(), QStringLiteral("localhost"));
    EXPECT_EQ(client->proxy().port(), 8888);
    Request::setProxyEnable(false);
    // Disabling sets NoProxy, not the system proxy.
    EXPECT_EQ(client->proxy().type(), QNetworkProxy::NoProxy) << "direct means no proxy at all";
}

TEST_F(RequestTest, AProxyWithoutAUsableAddressLeavesRequestsDirect)
{
    QNetworkAccessManager *client = Request::_getClient();
    // An empty address, one without a port, and one that cannot be parsed all leave the client on
    // NoProxy even while the proxy is enabled.
    for (const char *address : {"", "localhost", "no such host:port"}) {
        Request::setProxyAddress(QString::fromLatin1(address));
        Request::setProxyEnable(true);
        EXPECT_EQ(client->proxy().type(), QNetworkProxy::NoProxy) << address;
    }
    // While the proxy is enabled, a usable address applies at once, without calling setProxyEnable
    // again.
    Request::setProxyAddress(QStringLiteral("127.0.0.1:3128"));
    EXPECT_EQ(client->proxy().type(), QNetworkProxy::HttpProxy) << "a new address applies to an enabled proxy";
    EXPECT_EQ(client->proxy().port(), 3128);
    // Disables the proxy again so that later tests send requests directly.
    Request::setProxyEnable(false);
}

TEST(ResponseModelTest, WritesItsKeysInOrder)
{
    ResponseModel model;
    model.data = QJsonObject{{"z", 1}};
    model.error = 0;
    // toJson writes data, error, msg in that order, and msg is null when it was never set.
    EXPECT_EQ(model.toJson(), R"({"data":{"z":1},"error":0,"msg":null})");
}

TEST(OssUtilsTest, Table)
{
    // Only https URLs without an existing x-oss-process get a suffix, appended as-is even after an
    // existing query; http, uppercase HTTPS, relative paths and the empty text are returned
    // unchanged.
    const QString resize = "?x-oss-process=image/resize,m_mfit,h_360,w_360/format,jpg/quality,Q_70";
    const QString webp = "?x-oss-process=style/fit-webp-360";
    struct Row {
        QString in;
        QString pixels;
        QString gif;
    } rows[] = {
        {"", "", ""},
        {"https://a/b.png", "https://a/b.png" + resize, "https://a/b.png" + webp},
        {"https://a/b.png?q=1", "https://a/b.png?q=1" + resize, "https://a/b.png?q=1" + webp},
        {"http://a/b.png", "http://a/b.png", "http://a/b.png"},
        {"assets/x.png", "assets/x.png", "assets/x.png"},
        {"https://a/b.png?x-oss-process=y", "https://a/b.png?x-oss-process=y", "https://a/b.png?x-oss-process=y"},
        {"HTTPS://a/b.png", "HTTPS://a/b.png", "HTTPS://a/b.png"},
    };
    for (const Row &row : rows) {
        EXPECT_EQ(OssUtils::oss_360Pixels(row.in), row.pixels) << row.in.toStdString();
        EXPECT_EQ(OssUtils::ossGifToWebP(row.in), row.gif) << row.in.toStdString();
    }
}

} // namespace
