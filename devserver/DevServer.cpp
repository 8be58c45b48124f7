#include "DevServer.h"

#include "ErrorCodes.h"
#include "GuardedTcpServer.h"
#include "VoiceCatalogue.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHttpServerRequest>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTcpSocket>
#include <QTimer>

#include <cstdio>
#include <memory>

namespace {

// Fields whose values are secrets; recordings show an alias instead.
const QStringList kSecretFields = {"accessToken", "refreshToken", "codeToken", "userToken"};

// Endpoints that need a signed-in user, and those that only check a token when one is sent.
const QStringList kUserPaths = {"v1/userinfo"};
// On these paths a missing authorization header is accepted, but a header that is present must
// hold a valid access token.
const QStringList kOptionalUserPaths = {"v1/book/skuList", "v1/book/tts", "v3/feedback/add"};

// logUpload refuses the request unless every one of these form fields is present.
const QStringList kLogUploadFields = {
    "deviceId",   "uuid",         "platform",   "timestamp", "fileSize",   "fileMd5",
    "userNickname", "userToken",  "appVersion", "appPkgName", "appChannel", "devOS",
    "devNetwork", "devModel",     "devIp",      "appName",   "appKey",     "file"};

// Any status not listed, such as 401, still gets a status line, with the generic phrase "Status".
QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 500: return "Internal Server Error";
    default: return "Status";
    }
}

// Methods outside these five become "OTHER", which matches no route, so dispatch answers with the
// unknown-endpoint envelope.
QString methodName(QHttpServerRequest::Method method)
{
    switch (method) {
    case QHttpServerRequest::Method::Get: return QStringLiteral("GET");
    case QHttpServerRequest::Method::Post: return QStringLiteral("POST");
    case QHttpServerRequest::Method::Delete: return QStringLiteral("DELETE");
    case QHttpServerRequest::Method::Put: return QStringLiteral("PUT");
    case QHttpServerRequest::Method::Head: return QStringLiteral("HEAD");
    default: return QStringLiteral("OTHER");
    }
}

// Flushes after each line, so a process reading stdout sees the line, such as a captcha code, as
// soon as it is printed.
void printLine(const QString &line)
{
    std::fputs((line + '\n').toUtf8().constData(), stdout);
    std::fflush(stdout);
}

// speechRate is (v - 1) * 500 above normal speed and (v - 1) * 1000 below it.
int wordsPerMinute(int speechRate)
{
    // The base is 175 words per minute. Worked numbers: speechRate 0 gives 175; 500 gives 175 * 2
    // = 350; -500 gives 175 * 0.5 = 87.5, which int() cuts to 87.
    const double factor = speechRate > 0 ? 1.0 + speechRate / 500.0 : 1.0 + speechRate / 1000.0;
    return int(175 * factor);
}

} // namespace

// The verifier, the token store and the recorder are built from _options, so _options must be
// declared before them in the class.
DevServer::DevServer(Options options, QObject *parent)
    : QAbstractHttpServer(parent),
      _options(std::move(options)),
      _verifier(_options.key, _options.timeWindowSeconds),
      _tokens(_options.accessTtlSeconds, _options.refreshTtlSeconds),
      _recorder(_options.dataDir)
{
}

DevServer::~DevServer() = default;

// Returns the bound port, or 0 if listening failed. Passing port 0 lets the system choose a free
// port, which is then read back from the listener.
quint16 DevServer::start(quint16 port)
{
    // Request head and multipart overhead come on top of the file itself.
    _listener = new GuardedTcpServer(_options.maxUploadBytes + 64 * 1024, _options.tls, this);
    // Listening is on the loopback address only, so nothing outside this machine can reach the
    // server.
    if (!_listener->listen(QHostAddress::LocalHost, port))
        return 0;
    bind(_listener);
    _port = _listener->serverPort();
    return _port;
}

QString DevServer::baseUrl() const
{
    // Links handed to clients, such as audio, avatar and installer URLs, use this base. Its scheme
    // follows the tls option and its port comes from start(), so it is only meaningful after
    // start() succeeds.
    return QStringLiteral("%1://127.0.0.1:%2/").arg(_options.tls ? "https" : "http").arg(_port);
}

qint64 DevServer::serverNow() const
{
    // _timeOffset comes from the "config" control endpoint and shifts every time the server uses:
    // token expiry, captcha issue and signature checks. This lets a test fake clock skew.
    return QDateTime::currentSecsSinceEpoch() + _timeOffset;
}

void DevServer::missingHandler(const QHttpServerRequest &, QTcpSocket *socket)
{
    // Answers with an empty 404 and keeps the connection open for the next request.
    socket->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n");
    GuardedTcpServer::expectNewRequest(socket);
}

// Always returns true, so every request counts as handled here and this server writes every answer
// itself.
bool DevServer::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket)
{
    Incoming in;
    in.method = methodName(request.method());
    in.path = request.url().path();
    // All leading slashes are removed, so "//v1/userinfo" and "/v1/userinfo" both become the route
    // "v1/userinfo".
    while (in.path.startsWith('/'))
        in.path.remove(0, 1);
    in.query = request.query().queryItems(QUrl::FullyDecoded);
    in.headers = request.headers();
    in.socket = socket;
    in.closeAfter = request.value("connection").toLower() == "close";

    // Control requests are neither recorded nor subject to scripts, and their raw body is kept as
    // JSON instead of being parsed as a form.
    if (in.path.startsWith(QLatin1String("__devserver/"))) {
        in.body = request.body();
        handleControl(in);
        return true;
    }

    // The request is recorded before any script entry is applied. A scripted failure therefore
    // still appears in the request list, and its answer is added to the record later by send().
    in.bodyReadable = FormData::parse(request.value("content-type"), request.body(), &in.fields);
    in.recordId = _recorder.add(recordOf(in));

    // take() removes the entry, so one scripted failure affects one request to that path. If
    // applyScript declines, normal dispatch goes ahead.
    if (auto entry = _script.take(in.path)) {
        if (applyScript(in, *entry))
            return true;
    }
    dispatch(in);
    return true;
}

// Builds the JSON record kept for each request. Secret values are replaced by the token store's
// alias, and file parts are described by name, size and MD5 rather than their content.
QJsonObject DevServer::recordOf(const Incoming &in) const
{
    QJsonArray headers;
    for (const auto &[name, value] : in.headers) {
        // Only the authorization header is treated as secret; its name is compared without regard
        // to case.
        const bool secret = name.compare("authorization", Qt::CaseInsensitive) == 0;
        headers.append(QJsonArray{QString::fromUtf8(name),
                                  secret ? _tokens.alias(QString::fromUtf8(value))
                                         : QString::fromUtf8(value)});
    }
    QJsonObject query;
    for (const auto &[key, value] : in.query)
        query.insert(key, value);
    QJsonObject fields;
    QJsonArray files;
    for (const FormField &f : in.fields) {
        if (f.isFile) {
            files.append(QJsonObject{
                {"field", f.name},
                {"fileName", f.fileName},
                {"size", f.content.size()},
                {"md5", QString::fromLatin1(
                            QCryptographicHash::hash(f.content, QCryptographicHash::Md5).toHex())}});
        } else {
            fields.insert(f.name, kSecretFields.contains(f.name) ? _tokens.alias(f.value) : f.value);
        }
    }
    QJsonObject record{{"method", in.method}, {"path", in.path},  {"query", query},
                       {"headers", headers},  {"fields", fields}, {"files", files}};
    // For analytics batches the "m" field is also stored as parsed JSON. If it is not a JSON
    // array, array() gives an empty array.
    if (in.path == QLatin1String("dot/batch"))
        record.insert("batch", QJsonDocument::fromJson(field(in, "m").toUtf8()).array());
    return record;
}

// Returns true for every mode listed. It returns false only for a mode value outside the switch,
// in which case the caller dispatches as normal.
bool DevServer::applyScript(const Incoming &in, const FailureScript::Entry &entry)
{
    using Mode = FailureScript::Mode;
    switch (entry.mode) {
    case Mode::Error:
    case Mode::TokenExpired:
        sendEnvelope(in, QJsonValue::Null, entry.error, entry.msg);
        return true;
    // These two modes send bodies that break the envelope's contract, one with no "error" key and
    // one with a string error such as "E42", so client parsing of bad replies can be tested.
    case Mode::MissingError:
        sendJson(in, QJsonObject{{"data", QJsonValue::Null}, {"msg", entry.msg}});
        return true;
    case Mode::TextError:
        sendJson(in, QJsonObject{{"data", QJsonValue::Null},
                                 {"error", QStringLiteral("E%1").arg(entry.error)},
                                 {"msg", entry.msg}});
        return true;
    case Mode::Http500:
        send(in, 500, "text/html; charset=utf-8",
             "<html><body><h1>500 Internal Server Error</h1></body></html>");
        return true;
    case Mode::BadJson:
        send(in, 200, "application/json; charset=utf-8", "<html>this is not JSON</html>");
        return true;
    // No answer is sent. The record is marked as silent and the connection is aborted after
    // _options.silenceMs. The QPointer turns the abort into a no-op if the socket is gone by then.
    case Mode::Silence: {
        _recorder.setAnswer(in.recordId, QJsonObject{{"silence", true}});
        QPointer<QTcpSocket> socket = in.socket;
        QTimer::singleShot(_options.silenceMs, this, [socket] {
            if (socket)
                socket->abort();
        });
        return true;
    }
    case Mode::Delay:
        // The lambda holds a copy of the request. If the client disconnects during the delay, the
        // socket check stops the late dispatch from writing to nothing.
        QTimer::singleShot(entry.delayMs, this, [this, in] {
            if (in.socket)
                dispatch(in);
        });
        return true;
    // Trickle sends the normal answer, but send() writes its body one byte every delayMs
    // milliseconds.
    case Mode::Trickle: {
        Incoming slow = in;
        slow.trickleMs = entry.delayMs;
        dispatch(slow);
        return true;
    }
    case Mode::Answer:
        sendEnvelope(in, entry.data, ErrorCode::Ok, QStringLiteral("success"));
        return true;
    case Mode::Raw:
        sendJson(in, entry.data);
        return true;
    }
    return false;
}

// Order of checks: static files (with no signature), unknown route (404), unreadable body (400),
// signature, optional token, then the handler. A request can fail at several of these, and only
// the first failure is reported.
void DevServer::dispatch(const Incoming &in)
{
    // The name part allows no "/", so a static request reaches only one level below the four
    // folders and cannot contain a path separator.
    static const QRegularExpression staticPath(
        QStringLiteral("^(files|avatars|demo|audio)/[A-Za-z0-9_.-]+$"));
    if (staticPath.match(in.path).hasMatch())
        return handleStatic(in);

    using Handler = void (DevServer::*)(const Incoming &);
    struct Route {
        const char *method;
        const char *path;
        Handler handler;
    };
    // The two routes with a null handler are answered inline, below, before the member pointer is
    // called. A null entry with no inline case would crash at the call.
    static const Route routes[] = {
        {"GET", "v2/tool/timeStamp", nullptr},
        {"GET", "v1/book/getOnlineVersion", &DevServer::onlineVersion},
        {"POST", "v2/passport/captchaSend", &DevServer::captchaSend},
        {"POST", "v1/passport/captchaLogin", &DevServer::captchaLogin},
        {"POST", "v1/passport/refreshToken", &DevServer::refreshToken},
        {"POST", "v1/passport/logout", &DevServer::logout},
        {"GET", "v1/userinfo", &DevServer::userInfo},
        {"POST", "dot/batch", &DevServer::dotBatch},
        {"GET", "v1/book/skuList", nullptr},
        {"POST", "v1/book/tts", &DevServer::tts},
        {"POST", "v3/feedback/add", &DevServer::feedback},
        {"POST", "api/log", &DevServer::logUpload},
    };
    const Route *route = nullptr;
    for (const Route &r : routes) {
        if (in.path == QLatin1String(r.path) && in.method == QLatin1String(r.method))
            route = &r;
    }
    if (!route)
        return sendEnvelope(in, QJsonValue::Null, ErrorCode::UnknownEndpoint,
                            QStringLiteral("no such endpoint: %1 %2").arg(in.method, in.path), 404);
    // Matching the route is checked before the body, so an unknown endpoint reports 404 even when
    // its body is also unreadable.
    if (!in.bodyReadable)
        return sendEnvelope(in, QJsonValue::Null, ErrorCode::BadField,
                            QStringLiteral("unreadable form body"), 400);

    const bool isClock = in.path == QLatin1String("v2/tool/timeStamp");
    // The signature covers path, headers, query and form fields. File parts are represented by
    // _options.filePartText. The clock endpoint passes false as the last argument, so it is
    // checked differently from every other route.
    const auto verdict =
        _verifier.verify(in.path, in.headers, in.query,
                         FormData::signingMap(in.fields, _options.filePartText), serverNow(), !isClock);
    if (!verdict.ok())
        return sendEnvelope(in, QJsonValue::Null, verdict.error, verdict.msg);

    // checkToken has already sent the error envelope when it returns false, so there is nothing
    // more to send here.
    if (kOptionalUserPaths.contains(in.path) && !checkToken(in, false, nullptr))
        return;
    if (isClock)
        return sendEnvelope(in, serverNow(), ErrorCode::Ok, QStringLiteral("success"));
    if (in.path == QLatin1String("v1/book/skuList"))
        return sendEnvelope(in, VoiceCatalogue::listJson(baseUrl(), _catalogue), ErrorCode::Ok,
                            QStringLiteral("success"));
    (this->*route->handler)(in);
}

// Returns true if the request may go on. On false, the error envelope has already been sent. With
// required false, only a missing or empty header passes without a check. When phone is given,
// checkAccess fills it in for a valid token.
bool DevServer::checkToken(const Incoming &in, bool required, QString *phone)
{
    bool present = false;
    const QString token =
        QString::fromUtf8(RequestVerifier::header(in.headers, "authorization", &present));
    if (!present || token.isEmpty()) {
        if (!required)
            return true;
        sendEnvelope(in, QJsonValue::Null, ErrorCode::NotLoggedIn, QStringLiteral("not logged in"));
        return false;
    }
    switch (_tokens.checkAccess(token, serverNow(), phone)) {
    case TokenStore::State::Valid:
        return true;
    case TokenStore::State::Expired:
        sendEnvelope(in, QJsonValue::Null, ErrorCode::AccessTokenExpired,
                     QStringLiteral("access token expired"));
        return false;
    case TokenStore::State::Unknown:
        sendEnvelope(in, QJsonValue::Null, ErrorCode::AccessTokenInvalid,
                     QStringLiteral("access token invalid"));
        return false;
    }
    return false;
}

// Returns the first field with that name, or an empty string if there is none. A file part's value
// is returned as it stands.
QString DevServer::field(const Incoming &in, const QString &name)
{
    for (const FormField &f : in.fields) {
        if (f.name == name)
            return f.value;
    }
    return {};
}

// Checks names in the given order and reports only the first one missing. Fields that are present
// but empty still count as present.
bool DevServer::requireFields(const Incoming &in, const QStringList &names)
{
    for (const QString &name : names) {
        const bool present = std::any_of(in.fields.cbegin(), in.fields.cend(),
                                         [&](const FormField &f) { return f.name == name; });
        if (!present) {
            sendEnvelope(in, QJsonValue::Null, ErrorCode::MissingField,
                         QStringLiteral("missing field %1").arg(name));
            return false;
        }
    }
    return true;
}

void DevServer::onlineVersion(const Incoming &in)
{
    // The client receives details as a compact JSON string, not as an object. Its installer URL
    // points at files/Setup_<version>.exe, which handleStatic serves for the current version.
    const QJsonObject details{
        {"releaseVersion", _options.onlineVersion},
        {"releaseNote", _options.releaseNote},
        {"winReleaseVersion", _options.onlineVersion},
        {"winReleaseNote", _options.releaseNote},
        {"winReleaseFileUrl", baseUrl() + "files/" + installerName()},
    };
    const QJsonObject data{
        {"onlineVersion", _options.onlineVersion},
        {"enable", _enable},
        {"details", QString::fromUtf8(QJsonDocument(details).toJson(QJsonDocument::Compact))},
    };
    sendEnvelope(in, data, ErrorCode::Ok, QStringLiteral("success"));
}

void DevServer::captchaSend(const Incoming &in)
{
    if (!requireFields(in, {"bizType", "phone", "areaCode", "verType"}))
        return;
    // The phone number must be 5 to 20 ASCII digits, with no "+" and no spaces.
    static const QRegularExpression phoneForm(QStringLiteral("^[0-9]{5,20}$"));
    const QString phone = field(in, "phone");
    if (!phoneForm.match(phone).hasMatch())
        return sendEnvelope(in, QJsonValue::Null, ErrorCode::BadField, QStringLiteral("手机号不合法"));
    QString code;
    const QString codeToken = _tokens.issueCaptcha(phone, serverNow(), &code);
    // The code is printed so a developer can log in by hand. Tests can also read it back through
    // the "captcha" control endpoint.
    printLine(QStringLiteral("devserver captcha for %1: %2").arg(phone, code));
    sendEnvelope(in, QJsonObject{{"codeToken", codeToken}}, ErrorCode::Ok,
                 QStringLiteral("success"));
}

void DevServer::captchaLogin(const Incoming &in)
{
    if (!requireFields(in, {"bizType", "phone", "areaCode", "phoneCaptcha", "codeToken"}))
        return;
    const QString phone = field(in, "phone");
    // The code, the code token and the phone number are all passed to useCaptcha, which reports
    // which one failed. Only Ok goes on to issue login tokens.
    switch (_tokens.useCaptcha(phone, field(in, "phoneCaptcha"), field(in, "codeToken"),
                               serverNow())) {
    case TokenStore::CaptchaCheck::UnknownToken:
        return sendEnvelope(in, QJsonValue::Null, ErrorCode::UnknownCodeToken,
                            QStringLiteral("验证码已失效，请重新获取"));
    case TokenStore::CaptchaCheck::WrongCode:
        return sendEnvelope(in, QJsonValue::Null, ErrorCode::WrongCaptcha,
                            QStringLiteral("验证码错误"));
    case TokenStore::CaptchaCheck::Ok:
        break;
    }
    sendEnvelope(in, _tokens.login(phone, serverNow()), ErrorCode::Ok, QStringLiteral("success"));
}

void DevServer::refreshToken(const Incoming &in)
{
    if (!requireFields(in, {"bizType", "refreshToken"}))
        return;
    QJsonObject token;
    switch (_tokens.refresh(field(in, "refreshToken"), serverNow(), &token)) {
    case TokenStore::State::Valid:
        return sendEnvelope(in, token, ErrorCode::Ok, QStringLiteral("success"));
    case TokenStore::State::Expired:
        return sendEnvelope(in, QJsonValue::Null, ErrorCode::RefreshTokenExpired,
                            QStringLiteral("login expired"));
    case TokenStore::State::Unknown:
        return sendEnvelope(in, QJsonValue::Null, ErrorCode::RefreshTokenInvalid,
                            QStringLiteral("refresh token invalid"));
    }
}

void DevServer::logout(const Incoming &in)
{
    if (!requireFields(in, {"bizType", "refreshToken"}))
        return;
    // Only an unknown refresh token is refused. An expired one still logs out with success.
    if (_tokens.logout(field(in, "refreshToken"), serverNow()) == TokenStore::State::Unknown)
        return sendEnvelope(in, QJsonValue::Null, ErrorCode::RefreshTokenInvalid,
                            QStringLiteral("refresh token invalid"));
    sendEnvelope(in, QJsonValue::Null, ErrorCode::Ok, QStringLiteral("success"));
}

void DevServer::userInfo(const Incoming &in)
{
    QString phone;
    if (!checkToken(in, true, &phone))
        return;
    // The avatar URL is fixed. handleStatic serves it only if "aiqi" is a voice in the catalogue.
    sendEnvelope(in, _tokens.userInfo(phone, baseUrl() + "avatars/aiqi.png"), ErrorCode::Ok,
                 QStringLiteral("success"));
}

void DevServer::dotBatch(const Incoming &in)
{
    if (!requireFields(in, {"m", "v"}))
        return;
    QJsonParseError error;
    const QJsonDocument batch = QJsonDocument::fromJson(field(in, "m").toUtf8(), &error);
    // An empty array passes, since all_of is true for no elements. A parse error leaves a
    // non-array document, which fails. The "v" field must be present, but its value is not
    // checked.
    const bool textsOnly = batch.isArray()
        && std::all_of(batch.array().begin(), batch.array().end(),
                       [](const QJsonValue &v) { return v.isString(); });
    if (!textsOnly)
        return sendEnvelope(in, QJsonValue::Null, ErrorCode::BadField,
                            QStringLiteral("\"m\" must be a JSON array of texts"));
    sendEnvelope(in, QJsonValue::Null, ErrorCode::Ok, QStringLiteral("success"));
}

void DevServer::tts(const Incoming &in)
{
    if (!requireFields(in, {"platform", "text", "voice", "speechRate"}))
        return;
    const QString text = field(in, "text");
    const CloudVoice *voice = VoiceCatalogue::find(field(in, "voice"));
    bool rateOk = false;
    const int speechRate = field(in, "speechRate").toInt(&rateOk);
    // The emptiness check uses the trimmed text, but the 500-character limit counts the untrimmed
    // text, spaces included.
    if (text.trimmed().isEmpty() || text.size() > 500)
        return sendEnvelope(in, QJsonValue::Null, ErrorCode::BadField,
                            QStringLiteral("\"text\" must hold 1 to 500 characters"));
    if (!voice)
        return sendEnvelope(in, QJsonValue::Null, ErrorCode::BadField, QStringLiteral("unknown voice"));
    if (!rateOk)
        return sendEnvelope(in, QJsonValue::Null, ErrorCode::BadField,
                            QStringLiteral("\"speechRate\" must be an integer"));

    const TtsSynthesizer::Job job{text, voice->variant, wordsPerMinute(speechRate)};
    // The file name is the SHA-1 hash of voice ID, rate and text. The same request therefore maps
    // to the same name and reuses the cached audio instead of synthesising again.
    const QString name = QString::fromLatin1(
        QCryptographicHash::hash(QStringLiteral("%1\n%2\n%3").arg(voice->voiceId).arg(speechRate).arg(text).toUtf8(),
                                 QCryptographicHash::Sha1)
            .toHex()) + ".wav";
    // The callback may run after the client has gone, so it checks the socket first. On success it
    // returns a URL that handleStatic resolves through _audioFiles.
    synthesiseToFile(job, "audio", name, [this, in, name](const QString &, const QString &error) {
        if (!in.socket)
            return;
        if (!error.isEmpty())
            return sendEnvelope(in, QJsonValue::Null, ErrorCode::SynthesisFailed, error);
        sendEnvelope(in, QJsonObject{{"url", baseUrl() + "audio/" + name}}, ErrorCode::Ok,
                     QStringLiteral("success"));
    });
}

// The cache key is "folder/name", which is the same string as the static request path, so
// handleStatic can look it up directly. On a cache hit, done runs at once, before this function
// returns.
void DevServer::synthesiseToFile(const TtsSynthesizer::Job &job, const QString &folder,
                                 const QString &name,
                                 std::function<void(QString file, QString error)> done)
{
    const QString route = folder + '/' + name;
    if (const auto file = _audioFiles.constFind(route); file != _audioFiles.cend())
        return done(*file, {});
    _synthesizer.synthesise(job, [this, folder, name, route, done](const QByteArray &wav,
                                                                   const QString &error) {
        if (!error.isEmpty())
            return done({}, error);
        // A file is cached only after it has been stored successfully, so a failed synthesis or
        // write is tried again on the next request.
        const QString file = storeFile(folder, name, wav);
        if (file.isEmpty())
            return done({}, QStringLiteral("could not store audio"));
        _audioFiles.insert(route, file);
        done(file, {});
    });
}

void DevServer::feedback(const Incoming &in)
{
    if (!requireFields(in, {"type", "content"}))
        return;
    sendEnvelope(in, QJsonValue::Null, ErrorCode::Ok, QStringLiteral("success"));
}

void DevServer::logUpload(const Incoming &in)
{
    if (!requireFields(in, kLogUploadFields))
        return;
    const auto file = std::find_if(in.fields.cbegin(), in.fields.cend(),
                                   [](const FormField &f) { return f.name == "file"; });
    // requireFields has already made sure a field named "file" exists, so the iterator is valid.
    // Here the check is only that the part carries file content.
    if (!file->isFile)
        return sendEnvelope(in, QJsonValue::Null, ErrorCode::BadField,
                            QStringLiteral("\"file\" must be a file part"));
    const QString md5 = QString::fromLatin1(
        QCryptographicHash::hash(file->content, QCryptographicHash::Md5).toHex());
    // The size must match as a plain decimal string, such as "1024" and not "1024.0". The MD5 is
    // compared as lowercase hex, which is what toHex produces.
    if (field(in, "fileSize") != QString::number(file->content.size()) || field(in, "fileMd5") != md5)
        return sendEnvelope(in, QJsonValue::Null, ErrorCode::BadField,
                            QStringLiteral("\"fileSize\" or \"fileMd5\" does not match the file"));
    // The counter goes up before storing, so a failed store still uses up its number.
    const QString stored =
        storeFile("uploads", QStringLiteral("upload-%1.bin").arg(++_uploadCount), file->content);
    if (stored.isEmpty())
        return sendEnvelope(in, QJsonValue::Null, ErrorCode::BadField, QStringLiteral("could not store"));
    sendEnvelope(in, QJsonValue::Null, ErrorCode::Ok, QStringLiteral("success"));
}

// Returns the full path written, or an empty string on failure. QSaveFile writes the data
// elsewhere and moves it into place only on commit, so a failed write leaves no partial file under
// the final name.
QString DevServer::storeFile(const QString &folder, const QString &name, const QByteArray &bytes)
{
    QDir dir(_options.dataDir);
    if (!dir.mkpath(folder))
        return {};
    const QString path = dir.filePath(folder + '/' + name);
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
        return {};
    return path;
}

QString DevServer::installerName() const
{
    return QStringLiteral("Setup_%1.exe").arg(_options.onlineVersion);
}

// Starts from a header line that contains the version and appends a chain of SHA-256 digests, 32
// bytes each, until the size reaches at least 48 KiB. The same version always gives the same
// bytes, and a different version gives different bytes.
QByteArray DevServer::installerBytes() const
{
    // A small stand-in installer whose bytes depend on the version, so a stale download shows.
    QByteArray bytes = "MZ devserver installer " + _options.onlineVersion.toUtf8() + '\n';
    QByteArray seed = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
    while (bytes.size() < 48 * 1024) {
        seed = QCryptographicHash::hash(seed, QCryptographicHash::Sha256);
        bytes += seed;
    }
    return bytes;
}

void DevServer::handleStatic(const Incoming &in)
{
    if (in.method != QLatin1String("GET"))
        return send(in, 405, "text/plain", "GET only");
    // The regex in dispatch makes sure there is exactly one "/", so folder is the part before it
    // and name is the part after it.
    const QString folder = in.path.section('/', 0, 0);
    const QString name = in.path.section('/', 1);

    if (folder == QLatin1String("files")) {
        if (name != installerName())
            return send(in, 404, "text/plain", "not found");
        return send(in, 200, "application/octet-stream", installerBytes());
    }
    if (folder == QLatin1String("avatars")) {
        // chopped removes the last four characters, which are meant to be ".png". qMin stops a
        // name shorter than four characters from chopping past its start. The extension itself is
        // checked on the next line.
        const CloudVoice *voice = VoiceCatalogue::find(name.chopped(qMin(name.size(), 4)));
        if (!voice || !name.endsWith(QLatin1String(".png")))
            return send(in, 404, "text/plain", "not found");
        return send(in, 200, "image/png", VoiceCatalogue::avatarPng(*voice));
    }

    // Shared by demo audio and synthesised audio. If synthesis failed or the stored file cannot be
    // read, it answers 500.
    auto serveFile = [this, in](const QString &file, const QString &error) {
        if (!in.socket)
            return;
        QFile f(file);
        if (!error.isEmpty() || !f.open(QIODevice::ReadOnly))
            return send(in, 500, "text/plain", error.toUtf8());
        send(in, 200, "audio/wav", f.readAll());
    };
    if (folder == QLatin1String("demo")) {
        const CloudVoice *voice = VoiceCatalogue::find(name.chopped(qMin(name.size(), 4)));
        if (!voice || !name.endsWith(QLatin1String(".wav")))
            return send(in, 404, "text/plain", "not found");
        // Demo audio is made on first request at normal speed (175 words per minute) and cached as
        // "demo/<voiceId>.wav", so later requests serve the stored file.
        return synthesiseToFile({VoiceCatalogue::demoText(*voice), voice->variant,
                                 wordsPerMinute(0)},
                                "demo", voice->voiceId + ".wav", serveFile);
    }
    // Audio made for "v1/book/tts": only names this server handed out.
    const auto file = _audioFiles.constFind(in.path);
    if (file == _audioFiles.cend())
        return send(in, 404, "text/plain", "not found");
    serveFile(*file, {});
}

void DevServer::handleControl(const Incoming &in)
{
    // what is the control command, such as "requests" or "script".
    const QString what = in.path.mid(QStringLiteral("__devserver/").size());
    QJsonObject json;
    // An empty body is allowed and is treated as an empty object. A non-empty body must parse as a
    // JSON object, or the request gets a 400 answer.
    if (!in.body.isEmpty()) {
        const QJsonDocument doc = QJsonDocument::fromJson(in.body);
        if (!doc.isObject())
            return sendJson(in, QJsonObject{{"problem", "body must be a JSON object"}}, 400);
        json = doc.object();
    }
    // Returns the value of the first query item with that key, or an empty string if there is
    // none.
    auto queryValue = [&in](const QString &key) {
        for (const auto &[k, v] : in.query) {
            if (k == key)
                return v;
        }
        return QString();
    };

    if (what == QLatin1String("requests") && in.method == QLatin1String("GET"))
        return sendJson(in, _recorder.list(queryValue("path")));
    if (what == QLatin1String("requests") && in.method == QLatin1String("DELETE")) {
        _recorder.clear();
        return sendJson(in, QJsonObject{{"ok", true}});
    }
    if (what == QLatin1String("script") && in.method == QLatin1String("POST")) {
        if (const auto problem = _script.add(json))
            return sendJson(in, QJsonObject{{"problem", *problem}}, 400);
        return sendJson(in, _script.pending());
    }
    if (what == QLatin1String("script") && in.method == QLatin1String("GET"))
        return sendJson(in, _script.pending());
    if (what == QLatin1String("script") && in.method == QLatin1String("DELETE")) {
        _script.clear();
        return sendJson(in, _script.pending());
    }
    // Reset clears scripts and recorded requests and restores the standard catalogue. Clock
    // offset, version data and tokens are left as they are.
    if (what == QLatin1String("reset") && in.method == QLatin1String("POST")) {
        _script.clear();
        _recorder.clear();
        _catalogue = VoiceCatalogue::Variant::standard;
        return sendJson(in, QJsonObject{{"ok", true}});
    }
    if (what == QLatin1String("captcha") && in.method == QLatin1String("GET")) {
        const QString phone = queryValue("phone");
        return sendJson(in, QJsonObject{{"phone", phone}, {"code", _tokens.lastCaptcha(phone)}});
    }
    if (what == QLatin1String("tokens") && in.method == QLatin1String("POST")) {
        const QString expire = json.value("expire").toString();
        if (expire != QLatin1String("access") && expire != QLatin1String("refresh")
            && expire != QLatin1String("all"))
            return sendJson(in, QJsonObject{{"problem", "\"expire\" is access, refresh or all"}}, 400);
        // "access" expires only access tokens, "refresh" expires only refresh tokens, and "all"
        // expires both, since neither comparison then matches.
        _tokens.expire(expire != QLatin1String("refresh"), expire != QLatin1String("access"));
        return sendJson(in, QJsonObject{{"ok", true}});
    }
    if (what == QLatin1String("config") && (in.method == QLatin1String("POST")
                                            || in.method == QLatin1String("GET"))) {
        // Both GET and POST apply whatever body fields are present. The reply always shows the
        // full resulting state, including the shifted server time.
        if (json.contains("timeOffset"))
            _timeOffset = json.value("timeOffset").toInteger();
        if (json.value("onlineVersion").isString())
            _options.onlineVersion = json.value("onlineVersion").toString();
        if (json.value("enable").isString())
            _enable = json.value("enable").toString();
        if (json.value("releaseNote").isString())
            _options.releaseNote = json.value("releaseNote").toString();
        return sendJson(in, QJsonObject{{"timeOffset", _timeOffset},
                                        {"serverTime", serverNow()},
                                        {"onlineVersion", _options.onlineVersion},
                                        {"enable", _enable},
                                        {"releaseNote", _options.releaseNote}});
    }
    if (what == QLatin1String("catalogue") && (in.method == QLatin1String("POST")
                                               || in.method == QLatin1String("GET"))) {
        if (json.contains("variant")) {
            const auto variant = VoiceCatalogue::variantNamed(json.value("variant").toString());
            if (!variant)
                return sendJson(in, QJsonObject{{"problem", "\"variant\" is one of "
                                                                + VoiceCatalogue::variantNames().join(", ")}},
                                400);
            _catalogue = *variant;
        }
        return sendJson(in, QJsonObject{{"variant", VoiceCatalogue::nameOf(_catalogue)}});
    }
    sendJson(in, QJsonObject{{"problem", "no such control endpoint"}}, 404);
}

void DevServer::sendEnvelope(const Incoming &in, const QJsonValue &data, int error,
                             const QString &msg, int status)
{
    // QJsonObject keeps keys sorted, which is also the envelope's order: data, error, msg.
    sendJson(in, QJsonObject{{"data", data}, {"error", error}, {"msg", msg}}, status);
}

// Arrays are serialised as arrays. Any other value goes through toObject(), so a non-object scalar
// becomes an empty object "{}".
void DevServer::sendJson(const Incoming &in, const QJsonValue &json, int status)
{
    const QByteArray body = json.isArray() ? QJsonDocument(json.toArray()).toJson(QJsonDocument::Compact)
                                           : QJsonDocument(json.toObject()).toJson(QJsonDocument::Compact);
    send(in, status, "application/json; charset=utf-8", body);
}

// Every answer passes through here, including the Silence and Trickle modes. It records the
// status, plus the "error" key of a JSON body, on the request's record when there is one.
void DevServer::send(const Incoming &in, int status, const QByteArray &contentType,
                     const QByteArray &body)
{
    // Control requests have no recordId (it was never set for them), so their answers are not
    // recorded.
    if (in.recordId) {
        QJsonObject answer{{"status", status}};
        if (contentType.startsWith("application/json")) {
            const QJsonValue error = QJsonDocument::fromJson(body).object().value("error");
            if (!error.isUndefined())
                answer.insert("error", error);
        }
        _recorder.setAnswer(in.recordId, answer);
    }
    QTcpSocket *socket = in.socket;
    if (!socket)
        return;
    // A Content-Length header is always sent, so the client knows where the body ends on a
    // keep-alive connection.
    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
    head += "Content-Type: " + contentType + "\r\n";
    head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    head += in.closeAfter ? "Connection: close\r\n\r\n" : "Connection: keep-alive\r\n\r\n";
    // In the trickle path only the head is written now. expectNewRequest is called only after the
    // last body byte has been sent.
    if (in.trickleMs > 0) {
        socket->write(head);
        return trickle(socket, body, in.trickleMs, in.closeAfter);
    }
    GuardedTcpServer::expectNewRequest(socket);
    socket->write(head + body);
    if (in.closeAfter)
        socket->disconnectFromHost();
}

// Sends one byte per tick. The tick after the last byte stops the timer and ends the response. For
// example, a 200-byte body at 50 ms takes 201 ticks, about 10 s. The timer is parented to the
// socket, so it is destroyed together with the socket if the connection drops.
void DevServer::trickle(QTcpSocket *socket, const QByteArray &bytes, int intervalMs, bool closeAfter)
{
    auto *timer = new QTimer(socket);
    auto sent = std::make_shared<qsizetype>(0);
    connect(timer, &QTimer::timeout, socket, [socket, timer, bytes, sent, closeAfter] {
        if (*sent < bytes.size()) {
            socket->write(bytes.mid((*sent)++, 1));
            return;
        }
        timer->deleteLater();
        GuardedTcpServer::expectNewRequest(socket);
        if (closeAfter)
            socket->disconnectFromHost();
    });
    timer->start(intervalMs);
}
