/*
 * Runs the development server as a child process and checks its HTTP API end to end through
 * QNetworkAccessManager. The fixture starts one server for the whole suite and reads its listening
 * URL from the first line of standard output. Before each test it resets the server through the
 * `__devserver/` control endpoints. `signedRequest` and `send` build requests the way the client
 * does, signing them with `signText`, which the golden table pins down first. Tests then script
 * failures, switch catalogues, read recorded requests back, and check captcha logins, token
 * rotation, speech, uploads and TLS.
 */
#include "TestSupport.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHttpMultiPart>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkProxy>
#include <QProcess>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <QtEndian>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using test_support::spinUntil;

namespace {

// The tests' own key: bytes 0xE0..0xFF, so that the signer's treatment of bytes above 0x7F
// matters. Base64 of it, and signatures made with it, were computed outside this code with
// Python's hashlib.
constexpr char kKeyBase64[] = "4OHi4+Tl5ufo6err7O3u7/Dx8vP09fb3+Pn6+/z9/v8=";
// Sent both as the aid header and as a signed parameter in every request.
constexpr char kAid[] = "zidazodavor";
// A fixed epoch second used as the signing time of every golden request, so their signatures never
// change.
constexpr qint64 kGoldenTime = 1700000000;

// One signed request with its expected auth header; query and form pairs are listed as sent, and
// signing sorts them by key.
struct Golden {
    const char *name;
    const char *method;
    const char *path;
    QList<QPair<QString, QString>> query;
    QList<QPair<QString, QString>> form;
    const char *auth;
};

const QList<Golden> &goldenTable()
{
    static const QList<Golden> table = {
        {"clock", "GET", "v2/tool/timeStamp", {}, {}, "303cd5cd25e04651e4dfb6d1960c2897"},
        {"query keys sorted with aid and time, upper case first", "GET", "v1/book/skuList",
         {{"b", "1"}, {"a", "x"}, {"Z", "z"}}, {}, "e8661dbba2386259ed406050156641ab"},
        {"body after the key, values unescaped", "POST", "v1/book/tts", {},
         {{"platform", "1"}, {"text", "a+b&c=d 你好"}, {"voice", "aiqi"}, {"speechRate", "-199"}},
         "3300e177b558c2c3e9e8ce6538181f43"},
        {"empty value still signed", "POST", "v3/feedback/add", {},
         {{"type", "999"}, {"content", "[Windows-PC][其他问题]abc"}, {"contact", ""}},
         "60f7c9926a6ca6d117da4649a2a48cc6"},
    };
    return table;
}

// The signature as the client computes it; checked against the golden table first.
QString signText(const QString &path, QMap<QString, QString> signParams,
                 const QMap<QString, QString> &postParams)
{
    // Joins a map as key=value pairs with '&' in QMap order, which sorts keys by UTF-16 code unit,
    // so "Z" comes before "a" and "aid" before "b". Values are used raw, not percent-encoded.
    auto canonical = [](const QMap<QString, QString> &map) {
        QStringList parts;
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            parts << it.key() + '=' + it.value();
        return parts.join('&');
    };
    // The text is the path, then '?', then the sorted sign parameters, then the key with no
    // separator, then '&' and the sorted form fields when there are any.
    QString text = path.endsWith('?') ? path : path + '?';
    // fromLatin1 maps each decoded key byte to one character; toUtf8 then writes any character
    // above 0x7F as two bytes, and the MD5 is taken over that UTF-8 text.
    text += canonical(signParams) + QString::fromLatin1(QByteArray::fromBase64(kKeyBase64));
    if (!postParams.isEmpty() && !canonical(postParams).isEmpty())
        text += '&' + canonical(postParams);
    // The hex digest is 32 lowercase characters, the same form as the golden auth values.
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}

// Holds what a finished reply left: the HTTP status (0 when no response arrived), the network
// error and the whole body. The helpers parse the body's JSON envelope again on each call.
struct Reply {
    int status = 0;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QByteArray body;
    QJsonObject json() const { return QJsonDocument::fromJson(body).object(); }
    // Defaults to -12345 when there is no numeric "error" field, so a missing or textual code
    // never reads as success (0).
    int code() const { return json().value("error").toInt(-12345); }
    QJsonObject data() const { return json().value("data").toObject(); }
};

// Tests fill these fields by position, e.g. {"GET", path, {}, {}, 0, token}. dropHeaders names
// headers to leave out, and authOverride replaces the computed signature.
struct Call {
    QString method = "GET";
    QString path;
    QList<QPair<QString, QString>> query;
    QList<QPair<QString, QString>> form;
    qint64 time = 0; // 0: now
    QString token;
    QString authOverride;
    QStringList dropHeaders;
    // Nonzero sets the request's transfer timeout in milliseconds.
    int timeoutMs = 0;
};

class DevServerTest : public ::testing::Test {
protected:
    // The key file holds the base64 text as it is. Port 0 lets the server pick a free port, and
    // the 1 MiB upload limit is what the log upload test relies on.
    static void SetUpTestSuite()
    {
        dataDir = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(dataDir->isValid());
        const QString keyFile = QDir(dataDir->path()).filePath("key.txt");
        QFile key(keyFile);
        ASSERT_TRUE(key.open(QIODevice::WriteOnly));
        key.write(kKeyBase64);
        key.close();

        server = std::make_unique<QProcess>();
        server->start(QStringLiteral(DEVSERVER_PATH),
                      {"--port", "0", "--key-file", keyFile, "--data-dir",
                       QDir(dataDir->path()).filePath("data"), "--max-upload", "1048576"});
        ASSERT_TRUE(server->waitForStarted(10000));
        // Waits for a full first line, which must be the listening notice; its captured URL ends
        // in '/', so paths are appended to it directly.
        ASSERT_TRUE(spinUntil([] { return readOutput().contains('\n'); }, 10000));
        const auto match = QRegularExpression("^devserver listening on (http://127\\.0\\.0\\.1:\\d+/)\n")
                               .match(output);
        ASSERT_TRUE(match.hasMatch()) << output.toStdString();
        base = match.captured(1);
        network = std::make_unique<QNetworkAccessManager>();
    }

    static void TearDownTestSuite()
    {
        network.reset();
        // The network manager is dropped before the process; terminate gives the server five
        // seconds before it is killed.
        server->terminate();
        if (!server->waitForFinished(5000))
            server->kill();
        server.reset();
        dataDir.reset();
    }

    void SetUp() override
    {
        // The suite shares one server and some tests shift its clock or script answers, so every
        // test starts from reset state and a zero time offset.
        const Reply reset = control("POST", "reset", {});
        ASSERT_EQ(reset.status, 200) << reset.body.toStdString();
        const Reply config = control("POST", "config", {{"timeOffset", 0}});
        ASSERT_EQ(config.status, 200) << config.body.toStdString();
    }

    // Appends new standard output to `output` and returns everything so far. Callers note its size
    // before a request and search only past that mark.
    static QString readOutput()
    {
        output += QString::fromUtf8(server->readAllStandardOutput());
        return output;
    }

    static Reply wait(QNetworkReply *reply, int timeoutMs = 20000)
    {
        // Takes ownership and deletes the reply on return. The event loop is spun until the reply
        // finishes; a timeout only fails the expectation and still returns whatever the reply has.
        std::unique_ptr<QNetworkReply> owner(reply);
        EXPECT_TRUE(spinUntil([&] { return reply->isFinished(); }, timeoutMs));
        return {reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->error(),
                reply->readAll()};
    }

    static Reply control(const QString &method, const QString &what, const QJsonObject &body)
    {
        QNetworkRequest request(QUrl(base + "__devserver/" + what));
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        const QByteArray bytes = QJsonDocument(body).toJson();
        // An empty JSON object is sent as no body at all, instead of "{}".
        return wait(network->sendCustomRequest(request, method.toLatin1(), body.isEmpty() ? QByteArray() : bytes));
    }

    static QJsonArray recorded(const QString &path)
    {
        // The path goes into the query as given. The answer is a JSON array of recordings, and is
        // empty when the body is not an array.
        QNetworkRequest request(QUrl(base + "__devserver/requests?path=" + path));
        return QJsonDocument::fromJson(wait(network->get(request)).body).array();
    }

    static QByteArray formBody(const QList<QPair<QString, QString>> &form)
    {
        QByteArray body;
        // Keys and values are percent-encoded on the wire while the signature covers their raw
        // text, so "a+b&c=d" is sent escaped yet signed as it is.
        for (const auto &[k, v] : form)
            body += (body.isEmpty() ? "" : "&") + QUrl::toPercentEncoding(k) + '=' + QUrl::toPercentEncoding(v);
        return body;
    }

    static QNetworkRequest signedRequest(const Call &call, const QMap<QString, QString> &postParams)
    {
        QUrl url(base + call.path);
        QUrlQuery query;
        // aid and time are always signed, and query items join the same map, so all of them are
        // sorted together.
        QMap<QString, QString> signParams{{"aid", kAid}};
        // A zero call time means the current epoch second; the same string goes into the time
        // header and the signature.
        const QString time = QString::number(call.time ? call.time : QDateTime::currentSecsSinceEpoch());
        signParams.insert("time", time);
        for (const auto &[k, v] : call.query) {
            query.addQueryItem(QUrl::toPercentEncoding(k), QUrl::toPercentEncoding(v));
            signParams.insert(k, v);
        }
        url.setQuery(query);
        QNetworkRequest request(url);
        // Headers are set in this listed order, which the recording test compares. authOverride
        // replaces the computed auth, for example with a golden or tampered value.
        const QList<QPair<QByteArray, QString>> headers = {
            {"time", time},
            {"auth", call.authOverride.isEmpty() ? signText(call.path, signParams, postParams) : call.authOverride},
            {"aid", kAid},
            {"clientSys", "windows"},
            {"deviceName", "Test Machine"},
            {"osVersion", "Debian 12"},
            {"appVersion", "010"},
            {"deviceId", "0123456789abcdef0123456789abcdef"},
            {"channel", "0"},
            {"authorization", call.token},
        };
        for (const auto &[name, value] : headers) {
            // A name in dropHeaders leaves that header out, and an empty token leaves out
            // authorization entirely instead of sending it blank.
            if (!call.dropHeaders.contains(QString::fromLatin1(name)) && !(name == "authorization" && value.isEmpty()))
                request.setRawHeader(name, value.toUtf8());
        }
        if (call.timeoutMs)
            request.setTransferTimeout(call.timeoutMs);
        return request;
    }

    static Reply send(const Call &call)
    {
        QMap<QString, QString> postParams;
        for (const auto &[k, v] : call.form)
            postParams.insert(k, v);
        QNetworkRequest request = signedRequest(call, postParams);
        // Any method other than GET is sent as a form-encoded POST.
        if (call.method == "GET")
            return wait(network->get(request));
        request.setHeader(QNetworkRequest::ContentTypeHeader,
                          "application/x-www-form-urlencoded;charset=utf-8");
        return wait(network->post(request, formBody(call.form)));
    }

    // Asks for a captcha and logs in with the code the server printed.
    static QJsonObject login(const QString &phone)
    {
        // The server prints the captcha code after this text. Only output past the mark is
        // searched, so an earlier code for the same phone is not reused.
        const QString line = "devserver captcha for " + phone + ": ";
        const qsizetype mark = readOutput().size();
        const Reply sent = send({"POST", "v2/passport/captchaSend", {},
                                 {{"bizType", "31"}, {"phone", phone}, {"areaCode", "86"}, {"verType", "v3"}}});
        EXPECT_EQ(sent.code(), 0) << sent.body.toStdString();
        EXPECT_TRUE(spinUntil([&] { return readOutput().indexOf(line, mark) >= 0; }, 5000));
        // The code is the six characters that follow the text.
        const QString code = output.mid(output.indexOf(line, mark) + line.size(), 6);
        const Reply reply = send({"POST", "v1/passport/captchaLogin", {},
                                  {{"bizType", "31"}, {"phone", phone}, {"areaCode", "86"},
                                   {"phoneCaptcha", code}, {"codeToken", sent.data().value("codeToken").toString()}}});
        EXPECT_EQ(reply.code(), 0) << reply.body.toStdString();
        return reply.data();
    }

    static Reply userInfo(const QString &token) { return send({"GET", "v1/userinfo", {}, {}, 0, token}); }
    static Reply refresh(const QString &refreshToken)
    {
        return send({"POST", "v1/passport/refreshToken", {}, {{"bizType", "31"}, {"refreshToken", refreshToken}}});
    }

    static inline std::unique_ptr<QTemporaryDir> dataDir;
    static inline std::unique_ptr<QProcess> server;
    static inline std::unique_ptr<QNetworkAccessManager> network;
    static inline QString base;
    static inline QString output;
};

// Checks the common answer shape: HTTP 200, "data" and "msg" present, and the given "error" code,
// read as -1 when it is missing.
void expectEnvelope(const Reply &reply, int code)
{
    const QJsonObject json = reply.json();
    EXPECT_EQ(reply.status, 200);
    EXPECT_TRUE(json.contains("data") && json.contains("msg")) << reply.body.toStdString();
    EXPECT_EQ(json.value("error").toInt(-1), code) << reply.body.toStdString();
}

TEST_F(DevServerTest, GoldenSignaturesAreAcceptedAndATamperedOneIsNot)
{
    // The server's clock is moved to the golden requests' time so they are not stale.
    control("POST", "config", {{"timeOffset", kGoldenTime - QDateTime::currentSecsSinceEpoch()}});
    for (const Golden &golden : goldenTable()) {
        SCOPED_TRACE(golden.name);
        QMap<QString, QString> sign{{"aid", kAid}, {"time", QString::number(kGoldenTime)}};
        QMap<QString, QString> post;
        for (const auto &[k, v] : golden.query)
            sign.insert(k, v);
        for (const auto &[k, v] : golden.form)
            post.insert(k, v);
        // The local signer must reproduce each golden auth before it signs other requests. Sent
        // with the golden time and the golden auth, each request must then succeed.
        ASSERT_EQ(signText(golden.path, sign, post), QLatin1String(golden.auth));

        Call call{golden.method, golden.path, golden.query, golden.form, kGoldenTime};
        call.authOverride = golden.auth;
        expectEnvelope(send(call), 0);

        QString tampered = golden.auth;
        // Index 31 is the last of the 32 hex digits. Setting it to '1' when it is '0' and to '0'
        // otherwise always changes it, so only that digit differs.
        tampered[31] = tampered[31] == '0' ? '1' : '0';
        call.authOverride = tampered;
        expectEnvelope(send(call), 10002);
    }
}

TEST_F(DevServerTest, RequestsFailWithAnEnvelopeWhenHeadersOrTimeAreWrong)
{
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    struct Case {
        const char *name;
        Call call;
        int code;
    };
    // Cases fill Call by position, with dropHeaders as the eighth field; the stale cases sit 600
    // seconds either side of now.
    const QList<Case> cases = {
        {"signed now", {"GET", "v1/book/skuList"}, 0},
        {"no auth", {"GET", "v1/book/skuList", {}, {}, 0, {}, {}, {"auth"}}, 10001},
        {"no time", {"GET", "v1/book/skuList", {}, {}, 0, {}, {}, {"time"}}, 10001},
        {"no deviceId", {"GET", "v1/book/skuList", {}, {}, 0, {}, {}, {"deviceId"}}, 10001},
        {"no channel", {"POST", "dot/batch", {}, {{"m", "[]"}, {"v", "1"}}, 0, {}, {}, {"channel"}}, 10001},
        {"ten minutes old", {"GET", "v1/book/skuList", {}, {}, now - 600}, 10003},
        {"ten minutes ahead", {"GET", "v1/book/skuList", {}, {}, now + 600}, 10003},
        {"an old clock may still ask for the time", {"GET", "v2/tool/timeStamp", {}, {}, now - 100000}, 0},
        {"missing field", {"POST", "v2/passport/captchaSend", {}, {{"bizType", "31"}, {"phone", "13800000000"}}}, 10004},
        {"unknown path", {"GET", "v9/nothing"}, 10404},
    };
    // Even failing cases must keep the data and msg fields of the envelope.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Reply reply = send(c.call);
        EXPECT_EQ(reply.code(), c.code) << reply.body.toStdString();
        EXPECT_TRUE(reply.json().contains("data") && reply.json().contains("msg"));
    }

    // The clock answer is the server's time in whole seconds, shifted by its configured offset.
    control("POST", "config", {{"timeOffset", 3600}});
    // data is read as a whole number; toInteger gives 0 when it is absent.
    const qint64 served = QJsonDocument::fromJson(send({"GET", "v2/tool/timeStamp"}).body)
                              .object().value("data").toInteger();
    // Allows five seconds for the time the request takes and for the gap between the two clock
    // reads.
    EXPECT_NEAR(double(served), double(QDateTime::currentSecsSinceEpoch() + 3600), 5.0);
}

TEST_F(DevServerTest, CaptchaLoginIssuesTokensThatUnlockUserInfo)
{
    const qsizetype mark = readOutput().size();
    const Reply sent = send({"POST", "v2/passport/captchaSend", {},
                             {{"bizType", "31"}, {"phone", "13900000001"}, {"areaCode", "86"}, {"verType", "v3"}}});
    const QString codeToken = sent.data().value("codeToken").toString();
    ASSERT_FALSE(codeToken.isEmpty());
    const QString line = "devserver captcha for 13900000001: ";
    ASSERT_TRUE(spinUntil([&] { return readOutput().indexOf(line, mark) >= 0; }, 5000));
    const QString code = output.mid(output.indexOf(line, mark) + line.size(), 6);
    auto loginWith = [&](const QString &captcha) {
        return send({"POST", "v1/passport/captchaLogin", {},
                     {{"bizType", "31"}, {"phone", "13900000001"}, {"areaCode", "86"},
                      {"phoneCaptcha", captcha}, {"codeToken", codeToken}}});
    };
    // Picks a six-digit code different from the printed one, so this login fails whatever code was
    // issued.
    expectEnvelope(loginWith(code == "000000" ? "111111" : "000000"), 10005);

    const Reply loggedIn = loginWith(code);
    expectEnvelope(loggedIn, 0);
    const QJsonObject token = loggedIn.data();
    EXPECT_EQ(token.value("isReg").toInt(), 1);
    EXPECT_TRUE(token.value("refreshTime").isDouble());
    EXPECT_EQ(token.value("accessToken").toString().size(), 64);
    expectEnvelope(loginWith(code), 10006); // a code works once

    const Reply info = userInfo(token.value("accessToken").toString());
    expectEnvelope(info, 0);
    EXPECT_EQ(info.data().value("phone").toString(), "13900000001");
    EXPECT_TRUE(info.data().value("uid").isDouble());
    expectEnvelope(userInfo({}), 10007);

    // The first login registered this phone, so logging in again reports isReg 0.
    EXPECT_EQ(login("13900000001").value("isReg").toInt(), 0); // known phone now
}

TEST_F(DevServerTest, TokensRefreshRotateExpireAndEndWithLogout)
{
    const QJsonObject first = login("13900000002");
    const QString access1 = first.value("accessToken").toString();
    const QString refresh1 = first.value("refreshToken").toString();

    // Each refresh issues a new access and refresh pair and invalidates the old one, which the
    // following checks confirm through their distinct codes.
    const Reply refreshed = refresh(refresh1);
    expectEnvelope(refreshed, 0);
    const QString access2 = refreshed.data().value("accessToken").toString();
    const QString refresh2 = refreshed.data().value("refreshToken").toString();
    EXPECT_NE(access2, access1);
    expectEnvelope(userInfo(access1), 1407010008);
    expectEnvelope(refresh(refresh1), 1407010007);
    expectEnvelope(userInfo(access2), 0);
    // A stale token also fails where it is optional, so the client's interceptor hears of it.
    expectEnvelope(send({"GET", "v1/book/skuList", {}, {}, 0, access1}), 1407010008);

    // Expires the current access token while its refresh token keeps working; the next control
    // call does the same for the refresh token.
    control("POST", "tokens", {{"expire", "access"}});
    expectEnvelope(userInfo(access2), 1407010004);
    const Reply again = refresh(refresh2);
    expectEnvelope(again, 0);
    const QString refresh3 = again.data().value("refreshToken").toString();

    control("POST", "tokens", {{"expire", "refresh"}});
    expectEnvelope(refresh(refresh3), 1407010005);

    // A fresh login gives a refresh token that logout then invalidates.
    const QJsonObject second = login("13900000002");
    const QString refresh4 = second.value("refreshToken").toString();
    expectEnvelope(send({"POST", "v1/passport/logout", {}, {{"bizType", "31"}, {"refreshToken", refresh4}}}), 0);
    expectEnvelope(refresh(refresh4), 1407010007);
}

// RMS of the 16-bit mono samples of a WAV file; -1 when the header is not that format.
double wavRms(const QByteArray &wav)
{
    // Checks the canonical 44-byte header: the channel count at byte 22 must be 1 and the bits per
    // sample at byte 34 must be 16. Samples are then read from byte 44 on.
    if (wav.size() <= 44 || !wav.startsWith("RIFF") || wav.mid(8, 4) != "WAVE"
        || qFromLittleEndian<quint16>(wav.constData() + 22) != 1
        || qFromLittleEndian<quint16>(wav.constData() + 34) != 16)
        return -1;
    // Two bytes per sample, and a trailing odd byte is ignored, so an 8045-byte file gives 4000
    // samples.
    const qsizetype count = (wav.size() - 44) / 2;
    double sum = 0;
    for (qsizetype i = 0; i < count; ++i) {
        const double s = qFromLittleEndian<qint16>(wav.constData() + 44 + 2 * i);
        sum += s * s;
    }
    // Square root of the mean square: samples alternating between +300 and -300 give 300, above
    // the 200 the tests require.
    return std::sqrt(sum / double(count));
}

TEST_F(DevServerTest, TtsAnswersUrlsOfAudibleSpeech)
{
    const QList<QPair<QString, QString>> cases = {
        {"aiqi", "从前有座山，山里有座庙。"},
        {"aida", "Once upon a time there was a mountain."},
    };
    for (const auto &[voice, text] : cases) {
        SCOPED_TRACE(text.toStdString());
        const Reply reply = send({"POST", "v1/book/tts", {},
                                  {{"platform", "1"}, {"text", text}, {"voice", voice}, {"speechRate", "99"}}});
        expectEnvelope(reply, 0);
        const QUrl url(reply.data().value("url").toString());
        // The audio URL must point back at this server.
        ASSERT_TRUE(url.toString().startsWith(base)) << reply.body.toStdString();
        const Reply audio = wait(network->get(QNetworkRequest(url)));
        ASSERT_EQ(audio.status, 200);
        EXPECT_GT(audio.body.size(), 44 + 8000); // well over a quarter second
        EXPECT_GT(wavRms(audio.body), 200.0);
    }
    // An unknown voice name must be rejected rather than spoken.
    expectEnvelope(send({"POST", "v1/book/tts", {},
                         {{"platform", "1"}, {"text", "x"}, {"voice", "nobody"}, {"speechRate", "0"}}}),
                   10008);
    EXPECT_EQ(wait(network->get(QNetworkRequest(QUrl(base + "audio/0000.wav")))).status, 404);
}

TEST_F(DevServerTest, ScriptedFailuresBehaveAsAskedThenStop)
{
    struct Case {
        QJsonObject script;
        std::function<void(const Reply &)> check;
    };
    const QList<Case> cases = {
        {{{"mode", "error"}, {"error", 42}, {"msg", "boom"}},
         [](const Reply &r) { expectEnvelope(r, 42); EXPECT_EQ(r.json().value("msg").toString(), "boom"); }},
        {{{"mode", "http500"}}, [](const Reply &r) { EXPECT_EQ(r.status, 500); }},
        {{{"mode", "badjson"}},
         [](const Reply &r) { EXPECT_EQ(r.status, 200); EXPECT_TRUE(QJsonDocument::fromJson(r.body).isNull()); }},
        {{{"mode", "missingError"}},
         [](const Reply &r) { EXPECT_TRUE(r.json().contains("msg")); EXPECT_FALSE(r.json().contains("error")); }},
        {{{"mode", "textError"}}, [](const Reply &r) { EXPECT_TRUE(r.json().value("error").isString()); }},
        {{{"mode", "answer"}, {"data", QJsonObject{{"url", "file:///dev/zero"}}}},
         [](const Reply &r) { expectEnvelope(r, 0); EXPECT_EQ(r.data().value("url").toString(), "file:///dev/zero"); }},
        {{{"mode", "raw"}, {"data", QJsonArray{1, 2}}},
         [](const Reply &r) { EXPECT_EQ(r.status, 200); EXPECT_EQ(QJsonDocument::fromJson(r.body).array(), (QJsonArray{1, 2})); }},
        {{{"mode", "raw"}, {"data", QJsonObject{{"data", 1}}}},
         [](const Reply &r) { EXPECT_EQ(r.status, 200); EXPECT_EQ(r.json(), (QJsonObject{{"data", 1}})); }},
        {{{"mode", "trickle"}, {"delayMs", 1}},
         [](const Reply &r) { expectEnvelope(r, 0); EXPECT_FALSE(r.data().value("voiceList").toArray().isEmpty()); }},
    };
    // Each script applies to one path and is used up by the next request there; the plain request
    // after the check must get a normal answer again.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.script.value("mode").toString().toStdString());
        QJsonObject script = c.script;
        // Every script in the table targets the catalogue path.
        script.insert("path", "v1/book/skuList");
        ASSERT_EQ(control("POST", "script", script).status, 200);
        c.check(send({"GET", "v1/book/skuList"}));
        expectEnvelope(send({"GET", "v1/book/skuList"}), 0);
    }

    // The tokenExpired mode answers with whichever code it is given; each of these codes is tried
    // in turn.
    for (const int code : {1407010004, 1407010005, 1407010006, 1407010007, 1407010008, 1407010009, 1407010010}) {
        control("POST", "script", {{"path", "v1/userinfo"}, {"mode", "tokenExpired"}, {"error", code}});
        expectEnvelope(send({"GET", "v1/userinfo"}), code);
    }

    // count 2 makes the script last for two requests: two 500s, then a normal answer.
    control("POST", "script", {{"path", "dot/batch"}, {"mode", "http500"}, {"count", 2}});
    const Call batch{"POST", "dot/batch", {}, {{"m", "[]"}, {"v", "1"}}};
    EXPECT_EQ(send(batch).status, 500);
    EXPECT_EQ(send(batch).status, 500);
    expectEnvelope(send(batch), 0);

    control("POST", "script", {{"path", "v2/tool/timeStamp"}, {"mode", "silence"}});
    Call silent{"GET", "v2/tool/timeStamp"};
    // The silent script sends nothing back, so the 1.5 s transfer timeout ends the request with an
    // error and no status; the next request is answered normally.
    silent.timeoutMs = 1500;
    const Reply timedOut = send(silent);
    EXPECT_NE(timedOut.error, QNetworkReply::NoError);
    EXPECT_EQ(timedOut.status, 0); // nothing came back
    expectEnvelope(send(silent), 0);

    // An unknown mode, and raw data given as text, are refused with 400.
    EXPECT_EQ(control("POST", "script", {{"path", "v1/userinfo"}, {"mode", "nonsense"}}).status, 400);
    EXPECT_EQ(control("POST", "script", {{"path", "v1/userinfo"}, {"mode", "raw"}, {"data", "text"}}).status, 400);

    // The normal answer a byte at a time: whole, and no sooner than the intervals between its bytes.
    control("POST", "script", {{"path", "v2/tool/timeStamp"}, {"mode", "trickle"}, {"delayMs", 20}});
    const Call trickled{"GET", "v2/tool/timeStamp"};
    QElapsedTimer clock;
    clock.start();
    const Reply slow = send(trickled);
    expectEnvelope(slow, 0);
    // n bytes have n-1 gaps of 20 ms between them, so a 30-byte body takes at least 580 ms.
    EXPECT_GE(clock.elapsed(), (slow.body.size() - 1) * 20) << slow.body.size() << " bytes";
    // A trickle script without delayMs is refused.
    EXPECT_EQ(control("POST", "script", {{"path", "v1/userinfo"}, {"mode", "trickle"}}).status, 400);
}

TEST_F(DevServerTest, RecordsWhatItReceivesWithoutTokens)
{
    const QJsonObject token = login("13900000003");
    const QString access = token.value("accessToken").toString();
    // Two dot lines, sent as a compact JSON array string in the m field with the access token
    // attached.
    const QStringList dots = {"tid=a&dt=1&ec=b&ea=c&el=user", "tid=d&dt=2&ec=e&ea=f&el=user"};
    const QString m = QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(dots)).toJson(QJsonDocument::Compact));
    expectEnvelope(send({"POST", "dot/batch", {}, {{"m", m}, {"v", "1"}}, 0, access}), 0);
    expectEnvelope(send({"POST", "v3/feedback/add", {}, {{"type", "999"}, {"content", "[Windows-PC][其他问题]abc"}}}), 0);

    const QJsonArray batches = recorded("dot/batch");
    ASSERT_EQ(batches.size(), 1);
    const QJsonObject record = batches[0].toObject();
    EXPECT_EQ(record.value("batch").toArray(), QJsonArray::fromStringList(dots));
    EXPECT_EQ(record.value("fields").toObject().value("v").toString(), "1");
    QStringList names;
    // Each recorded header is a [name, value] pair; names are compared in lower case.
    for (const QJsonValue &h : record.value("headers").toArray())
        names << h.toArray()[0].toString().toLower();
    const QStringList expected = {"time", "auth", "aid", "clientsys", "devicename", "osversion",
                                  "appversion", "deviceid", "channel", "authorization"};
    QStringList signedNames;
    // Headers outside the client's own set, such as those the network library adds, are filtered
    // out before the order is compared.
    for (const QString &n : names) {
        if (expected.contains(n))
            signedNames << n;
    }
    EXPECT_EQ(signedNames, expected); // in the order they were sent
    EXPECT_EQ(recorded("v3/feedback/add")[0].toObject().value("fields").toObject().value("content").toString(),
              "[Windows-PC][其他问题]abc");

    // Neither the recordings nor the journal hold a token.
    const QByteArray all = wait(network->get(QNetworkRequest(QUrl(base + "__devserver/requests")))).body;
    QFile journal(QDir(dataDir->path()).filePath("data/requests.jsonl"));
    ASSERT_TRUE(journal.open(QIODevice::ReadOnly));
    const QByteArray written = journal.readAll();
    for (const QString &secret : {access, token.value("refreshToken").toString()}) {
        EXPECT_FALSE(all.contains(secret.toUtf8()));
        EXPECT_FALSE(written.contains(secret.toUtf8()));
    }
    EXPECT_TRUE(all.contains("access#"));
}

TEST_F(DevServerTest, LogUploadIsCheckedStoredAndBounded)
{
    // Uploads one log archive as multipart form data. It signs the text fields plus a file field
    // whose signed value is the text MultipartFile.
    auto upload = [&](const QByteArray &file, const QString &md5) {
        QList<QPair<QString, QString>> fields = {
            {"deviceId", "0123456789abcdef0123456789abcdef"}, {"uuid", "1700000000000000"},
            {"platform", "iOS"}, {"timestamp", "1700000000000000"},
            {"fileSize", QString::number(file.size())}, {"fileMd5", md5},
            {"userNickname", ""}, {"userToken", ""}, {"appVersion", "010"}, {"appPkgName", "quorvel"},
            {"appChannel", "0"}, {"devOS", "Mac OS"}, {"devNetwork", "WIFI"}, {"devModel", "Mac"},
            {"devIp", ""}, {"appName", "quorvel"}, {"appKey", "0123456789abcdef0123456789abcdef"}};
        QMap<QString, QString> post{{"file", "MultipartFile"}};
        auto *multi = new QHttpMultiPart(QHttpMultiPart::FormDataType);
        for (const auto &[k, v] : fields) {
            post.insert(k, v);
            QHttpPart part;
            part.setHeader(QNetworkRequest::ContentDispositionHeader, "form-data; name=\"" + k + "\"");
            part.setBody(v.toUtf8());
            multi->append(part);
        }
        QHttpPart part;
        part.setHeader(QNetworkRequest::ContentDispositionHeader, "form-data; name=\"file\"; filename=\"xlog.zip\"");
        part.setBody(file);
        multi->append(part);
        QNetworkReply *reply = network->post(signedRequest({"POST", "api/log"}, post), multi);
        // Parenting the multipart to the reply deletes it together with the reply, which wait
        // deletes on return.
        multi->setParent(reply);
        return wait(reply);
    };
    // A small archive-like buffer padded with 2000 'x' bytes; its real MD5 goes into fileMd5.
    const QByteArray archive = QByteArray("PK\x03\x04 log archive ") + QByteArray(2000, 'x');
    const QString md5 = QString::fromLatin1(QCryptographicHash::hash(archive, QCryptographicHash::Md5).toHex());

    expectEnvelope(upload(archive, md5), 0);
    const QJsonObject file = recorded("api/log")[0].toObject().value("files").toArray()[0].toObject();
    EXPECT_EQ(file.value("fileName").toString(), "xlog.zip");
    EXPECT_EQ(file.value("md5").toString(), md5);
    // The first stored upload is expected, byte for byte, as upload-1.bin under the data
    // directory.
    QFile stored(QDir(dataDir->path()).filePath("data/uploads/upload-1.bin"));
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    EXPECT_EQ(stored.readAll(), archive);

    // A wrong checksum is refused. A 2 MiB file exceeds the 1 MiB limit the suite started the
    // server with, and fails in transfer or with a nonzero code.
    expectEnvelope(upload(archive, QString(32, '0')), 10008);
    const Reply tooLarge = upload(QByteArray(2 * 1024 * 1024, 'z'), md5); // limit is 1 MiB here
    EXPECT_NE(tooLarge.error, QNetworkReply::NoError);
    EXPECT_NE(tooLarge.code(), 0);
}

TEST_F(DevServerTest, TheCatalogueVariantIsChosenByNameUntilTheNextReset)
{
    // An unknown variant name is refused with 400 and a problem text that mentions noList; a known
    // name is echoed back and stays chosen.
    const Reply unknown = control("POST", "catalogue", {{"variant", "huge"}});
    EXPECT_EQ(unknown.status, 400);
    EXPECT_TRUE(unknown.json().value("problem").toString().contains("noList"));
    EXPECT_EQ(control("POST", "catalogue", {{"variant", "noList"}}).json().value("variant").toString(), "noList");
    const Reply empty = send({"GET", "v1/book/skuList"});
    expectEnvelope(empty, 0);
    EXPECT_FALSE(empty.data().contains("voiceList"));

    // Every voice a variant names is one this server speaks, with its avatar and demo.
    control("POST", "catalogue", {{"variant", "many"}});
    // The many variant has eight voices; the last one's avatar is fetched and must be a PNG.
    const QJsonArray many = send({"GET", "v1/book/skuList"}).data().value("voiceList").toArray();
    EXPECT_EQ(many.size(), 8);
    const QString last = many.last().toObject().value("avatar").toString();
    EXPECT_TRUE(wait(network->get(QNetworkRequest(QUrl(last)))).body.startsWith("\x89PNG")) << last.toStdString();

    // A reset brings back the standard catalogue of three voices.
    control("POST", "reset", {});
    EXPECT_EQ(control("GET", "catalogue", {}).json().value("variant").toString(), "standard");
    EXPECT_EQ(send({"GET", "v1/book/skuList"}).data().value("voiceList").toArray().size(), 3);
}

TEST_F(DevServerTest, OffersAConfiguredVersionWithAnInstallerItServes)
{
    // The configured version is echoed with enable "1"; details holds a second JSON document as a
    // string that names the installer URL.
    control("POST", "config", {{"onlineVersion", "2.3.4"}});
    const Reply reply = send({"GET", "v1/book/getOnlineVersion"});
    expectEnvelope(reply, 0);
    EXPECT_EQ(reply.data().value("onlineVersion").toString(), "2.3.4");
    EXPECT_EQ(reply.data().value("enable").toString(), "1");
    const QJsonObject details = QJsonDocument::fromJson(reply.data().value("details").toString().toUtf8()).object();
    EXPECT_EQ(details.value("winReleaseVersion").toString(), "2.3.4");
    const QString url = details.value("winReleaseFileUrl").toString();
    EXPECT_TRUE(url.endsWith("/Setup_2.3.4.exe")) << url.toStdString();

    // The installer download can be scripted like the API: one 500, then the file itself, which
    // starts with "MZ".
    control("POST", "script", {{"path", "files/Setup_2.3.4.exe"}, {"mode", "http500"}});
    EXPECT_EQ(wait(network->get(QNetworkRequest(QUrl(url)))).status, 500);
    const Reply installer = wait(network->get(QNetworkRequest(QUrl(url))));
    EXPECT_EQ(installer.status, 200);
    EXPECT_TRUE(installer.body.startsWith("MZ"));
    EXPECT_GT(installer.body.size(), 1024);

    const Reply catalogue = send({"GET", "v1/book/skuList"});
    const QJsonArray voices = catalogue.data().value("voiceList").toArray();
    ASSERT_FALSE(voices.isEmpty());
    const Reply avatar = wait(network->get(QNetworkRequest(QUrl(voices[0].toObject().value("avatar").toString()))));
    EXPECT_TRUE(avatar.body.startsWith("\x89PNG"));
    const Reply demo = wait(network->get(QNetworkRequest(QUrl(voices[0].toObject().value("demoUrl").toString()))));
    EXPECT_GT(wavRms(demo.body), 200.0);
}

// Its own process: the TLS mode is a start option.
TEST(DevServerTlsTest, ServesHttpsWithTheGivenCertificateOnly)
{
    const QString openssl = QStandardPaths::findExecutable("openssl");
    ASSERT_FALSE(openssl.isEmpty()) << "openssl is not installed (scripts/setup.sh installs it)";
    QTemporaryDir dir;
    const QString cert = dir.filePath("cert.pem");
    const QString key = dir.filePath("key.pem");
    const QString keyFile = dir.filePath("signing.txt");
    QFile signing(keyFile);
    ASSERT_TRUE(signing.open(QIODevice::WriteOnly));
    signing.write(kKeyBase64);
    signing.close();
    QProcess make;
    make.start(openssl, {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj", "/CN=127.0.0.1",
                         "-keyout", key, "-out", cert});
    ASSERT_TRUE(make.waitForFinished(20000));
    ASSERT_EQ(make.exitCode(), 0) << make.readAllStandardError().toStdString();

    // Bad option sets are refused with a reason.
    struct Bad {
        QStringList args;
        const char *reason;
    } bad[] = {
        {{"--tls-cert", cert}, "go together"},
        {{"--tls-cert", key, "--tls-key", key}, "PEM certificate"},
        {{"--tls-cert", cert, "--tls-key", cert}, "PEM key"},
    };
    // Each bad set must make the server exit with code 2 and name the reason on standard error: a
    // certificate without a key, a key given as the certificate, or a certificate given as the
    // key.
    for (const Bad &b : bad) {
        QProcess refused;
        refused.start(QStringLiteral(DEVSERVER_PATH), QStringList{"--port", "0", "--key-file", keyFile} + b.args);
        ASSERT_TRUE(refused.waitForFinished(10000));
        EXPECT_EQ(refused.exitCode(), 2);
        EXPECT_TRUE(refused.readAllStandardError().contains(b.reason)) << b.reason;
    }

    QProcess server;
    server.start(QStringLiteral(DEVSERVER_PATH), {"--port", "0", "--key-file", keyFile, "--data-dir",
                                                  dir.filePath("data"), "--tls-cert", cert, "--tls-key", key});
    ASSERT_TRUE(server.waitForStarted(10000));
    QString out;
    ASSERT_TRUE(spinUntil([&] { out += QString::fromUtf8(server.readAllStandardOutput()); return out.contains('\n'); }, 10000));
    // With TLS the notice names an https URL; only the port is kept, so plain HTTP can be tried on
    // it too.
    const auto match = QRegularExpression("^devserver listening on https://127\\.0\\.0\\.1:(\\d+)/\n").match(out);
    ASSERT_TRUE(match.hasMatch()) << out.toStdString();
    const QString port = match.captured(1);

    QFile pem(cert);
    ASSERT_TRUE(pem.open(QIODevice::ReadOnly));
    QSslConfiguration trusting = QSslConfiguration::defaultConfiguration();
    // Trusts exactly the generated certificate as a CA, so the handshake succeeds only with this
    // server.
    trusting.setCaCertificates(QSslCertificate::fromData(pem.readAll()));
    // Fetches one URL with an optional TLS configuration, no proxy and a 5 s transfer timeout; on
    // error the body holds the error text, so failure messages show it.
    auto get = [&](const QString &url, const std::optional<QSslConfiguration> &ssl) {
        // A manager of its own: connections are not shared between trust settings.
        QNetworkAccessManager network;
        network.setProxy(QNetworkProxy::NoProxy);
        QNetworkRequest request{QUrl(url)};
        if (ssl)
            request.setSslConfiguration(*ssl);
        request.setTransferTimeout(5000);
        std::unique_ptr<QNetworkReply> reply(network.get(request));
        EXPECT_TRUE(spinUntil([&] { return reply->isFinished(); }, 10000));
        const QByteArray body = reply->error() ? reply->errorString().toUtf8() : reply->readAll();
        return Reply{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->error(), body};
    };
    const QString https = "https://127.0.0.1:" + port + "/";
    // Without trusting the certificate the handshake fails, and plain HTTP on the same port gets
    // no valid answer. Trusting it gives 200 and an empty recording list.
    const Reply untrusted = get(https + "__devserver/requests", std::nullopt);
    EXPECT_EQ(untrusted.error, QNetworkReply::SslHandshakeFailedError);
    const Reply plain = get("http://127.0.0.1:" + port + "/__devserver/requests", std::nullopt);
    EXPECT_NE(plain.error, QNetworkReply::NoError) << "no plain HTTP on the TLS port";
    const Reply trusted = get(https + "__devserver/requests", trusting);
    EXPECT_EQ(trusted.status, 200) << int(trusted.error) << trusted.body.toStdString();
    EXPECT_EQ(QJsonDocument::fromJson(trusted.body).array(), QJsonArray{}) << "the refused requests never arrived";
    const Reply installer = get(https + "files/Setup_1.0.0.exe", trusting);
    EXPECT_EQ(installer.status, 200);
    EXPECT_GT(installer.body.size(), 1000);

    // Stopped the same way as the suite's server: terminate, then kill after five seconds.
    server.terminate();
    if (!server.waitForFinished(5000))
        server.kill();
}

} // namespace
