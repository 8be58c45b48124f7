#include "base/network/Request.h"

#include "base/network/MakeUrl.h"
#include "base/network/RequestAuthUtil.h"
#include "base/network/RequestInterceptor.h"
#include "base/network/ResponseModel.h"
#include "base/utils/AsyncWait.h"
#include "framework/core/Preferences.h"
#include "framework/core/TimeSource.h"
#include "framework/utils/Console.h"
#include "framework/utils/FileUtil.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHttpMultiPart>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QSaveFile>
#include <QSslConfiguration>
#include <QUrl>

#include <memory>
#include <vector>

namespace {

const QString kProxyEnableKey = QStringLiteral("kProxyEnable");
const QByteArray kFormContentType = "application/x-www-form-urlencoded;charset=utf-8";

QNetworkAccessManager *&client()
{
    static QNetworkAccessManager *instance = nullptr;
    return instance;
}

std::vector<std::shared_ptr<RequestInterceptor>> &interceptors()
{
    static std::vector<std::shared_ptr<RequestInterceptor>> list;
    return list;
}

QString &proxyAddress()
{
    static QString address;
    return address;
}

// "direct" is no proxy at all, not the environment's; so is an unset or unusable address.
QNetworkProxy proxyRule(bool enable)
{
    if (!enable)
        return QNetworkProxy(QNetworkProxy::NoProxy);
    const QUrl url = QUrl::fromUserInput(proxyAddress());
    if (proxyAddress().isEmpty() || !url.isValid() || url.host().isEmpty() || url.port() <= 0) {
        Console::log(QStringLiteral("[Request] debugging proxy has no usable address, connecting directly"));
        return QNetworkProxy(QNetworkProxy::NoProxy);
    }
    return QNetworkProxy(QNetworkProxy::HttpProxy, url.host(), quint16(url.port()));
}

QByteArray encodedParams(const RequestParams &params)
{
    QByteArrayList parts;
    for (const auto &[key, value] : params)
        parts << QUrl::toPercentEncoding(key) + '=' + QUrl::toPercentEncoding(MakeUrl::valueText(value));
    return parts.join('&');
}

// A header value on one line, whatever the device reports.
QByteArray headerValue(const QString &value)
{
    QByteArray bytes = value.toUtf8();
    bytes.replace('\r', ' ').replace('\n', ' ');
    return bytes;
}

QHttpMultiPart *multipartOf(const RequestParams &params)
{
    auto *multi = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    for (const auto &[key, value] : params) {
        QHttpPart part;
        QByteArray disposition = "form-data; name=\"" + key.toUtf8() + "\"";
        if (value.metaType() == QMetaType::fromType<UploadFilePart>()) {
            const auto file = value.value<UploadFilePart>();
            const QString name = file.fileName.isEmpty() ? QFileInfo(file.path).fileName() : file.fileName;
            disposition += "; filename=\"" + name.toUtf8() + "\"";
            part.setHeader(QNetworkRequest::ContentTypeHeader, "application/octet-stream");
            auto *device = new QFile(file.path, multi);
            if (!device->open(QIODevice::ReadOnly)) {
                delete multi;
                throw RequestError::format(QStringLiteral("cannot read the file to upload: ") + file.path);
            }
            part.setBodyDevice(device);
        } else {
            part.setBody(MakeUrl::valueText(value).toUtf8());
        }
        part.setHeader(QNetworkRequest::ContentDispositionHeader, disposition);
        multi->append(part);
    }
    return multi;
}

// Waits for the reply's end; no data for `timeoutMs` aborts it. Answers whether it timed out.
QCoro::Task<bool> awaitReply(QNetworkReply *reply, qint64 timeoutMs)
{
    auto timedOut = std::make_shared<bool>(false);
    auto timer = std::make_shared<Timer>();
    auto arm = [timer, timedOut, reply, timeoutMs] {
        timer->start(timeoutMs, [timedOut, reply] {
            *timedOut = true;
            reply->abort();
        });
    };
    arm();
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, arm);
    QObject::connect(reply, &QNetworkReply::uploadProgress, reply, arm);
    if (!reply->isFinished())
        co_await AsyncWait::signal(reply, &QNetworkReply::finished);
    timer->stop();
    co_return *timedOut;
}

RequestError transportError(QNetworkReply *reply, bool timedOut, qint64 timeoutMs)
{
    if (timedOut)
        return RequestError::transport(-1, QStringLiteral("no answer within %1 ms").arg(timeoutMs));
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    return RequestError::transport(status.isValid() ? status.toInt() : -1, reply->errorString());
}

QString baseUrlOf(std::optional<RequestDomain> domain)
{
    const RequestAuthUtil &auth = RequestAuthUtil::instance();
    switch (domain.value_or(RequestDomain::normal)) {
    case RequestDomain::dot:
        return auth.dotBaseUrl;
    case RequestDomain::tower:
        return auth.towerBaseUrl;
    case RequestDomain::normal:
        break;
    }
    return auth.apiBaseUrl;
}

} // namespace

QNetworkAccessManager *Request::_getClient()
{
    if (client())
        return client();
    client() = new QNetworkAccessManager();
    client()->setProxy(proxyRule(Preferences::instance().getBool(kProxyEnableKey).value_or(false)));
    client()->setStrictTransportSecurityEnabled(true);
    return client();
}

void Request::resetForTests()
{
    delete client();
    client() = nullptr;
    interceptors().clear();
}

void Request::addInterceptor(std::shared_ptr<RequestInterceptor> interceptor)
{
    _getClient();
    interceptors().push_back(std::move(interceptor));
}

void Request::setProxyAddress(const QString &hostAndPort)
{
    proxyAddress() = hostAndPort.trimmed();
    if (client())
        client()->setProxy(proxyRule(Preferences::instance().getBool(kProxyEnableKey).value_or(false)));
}

void Request::setProxyEnable(bool enable)
{
    if (client())
        client()->setProxy(proxyRule(enable));
    Preferences::instance().setBool(kProxyEnableKey, enable);
}

QCoro::Task<QJsonValue> Request::get(QString path, RequestParams params)
{
    QCoro::Task<QJsonValue> sent = _signed(std::nullopt, QStringLiteral("get"), std::move(path), false,
                                           std::move(params), std::nullopt, RequestAuthVersion::v1);
    co_return co_await std::move(sent);
}

QCoro::Task<QJsonValue> Request::post(RequestParams params, QString path,
                                      RequestAuthVersion authVersion,
                                      std::optional<RequestDomain> domain)
{
    QCoro::Task<QJsonValue> sent = _signed(domain, QStringLiteral("post"), std::move(path), false, {},
                                           std::move(params), authVersion);
    co_return co_await std::move(sent);
}

QCoro::Task<QJsonValue> Request::uploadFile(RequestParams params)
{
    QCoro::Task<QJsonValue> sent = _signed(RequestDomain::tower, QStringLiteral("post"), QStringLiteral("api/log"),
                                           true, {}, std::move(params), RequestAuthVersion::v1);
    co_return co_await std::move(sent);
}

QCoro::Task<QJsonValue> Request::_signed(std::optional<RequestDomain> domain, QString method, QString path,
                                         bool form, RequestParams getParams,
                                         std::optional<RequestParams> postParams, RequestAuthVersion authVersion)
{
    const bool clock = path == RequestAuthUtil::kServerTimePath;
    // Signed while the clock is being synchronised (the first requests of a run), a request
    // would carry the offset of another run or of the clock before a step.
    if (!clock) {
        QCoro::Task<void> synced = RequestAuthUtil::instance().awaitSync(RequestAuthUtil::kSyncWaitMs);
        co_await std::move(synced);
    }
    for (bool again = false;; again = true) {
        auto headers = RequestAuthUtil::instance().getHeaderData(path, getParams, postParams, authVersion);
        std::optional<RequestError> refused;
        try {
            QCoro::Task<QJsonValue> sent = _request(domain, std::move(headers), method, path, form, getParams,
                                                    postParams);
            co_return co_await std::move(sent);
        } catch (const RequestError &error) {
            if (!error.isStaleTime())
                throw;
            refused = error;
        }
        // Once more with the clock synchronised; a second refusal is the system clock's fault.
        if (clock || again) {
            if (again)
                Console::log(QStringLiteral("[Request]refused as stale again: ") + method.toUpper() + QLatin1Char(' ')
                             + path);
            throw RequestError::staleTime(*refused);
        }
        Console::log(QStringLiteral("[Request]refused as stale: ") + method.toUpper() + QLatin1Char(' ') + path
                     + QStringLiteral(", synchronising the clock and sending it again"));
        QCoro::Task<void> sync = RequestAuthUtil::_syncTime();
        co_await std::move(sync);
    }
}

QCoro::Task<QJsonValue> Request::_request(std::optional<RequestDomain> domain,
                                          QList<QPair<QString, QString>> headers, QString method,
                                          QString path, bool form, RequestParams getParams,
                                          std::optional<RequestParams> postParams)
{
    const QString base = baseUrlOf(domain);
    // Without a server set there is nobody to ask: said at once, and nothing leaves the machine.
    if (base.isEmpty()) {
        const RequestError error = RequestError::unconfigured(path);
        Console::log(QStringLiteral("[Request]not sent: ") + error.detail());
        throw error;
    }
    QUrl url(base + path);
    if (!getParams.isEmpty())
        url.setQuery(QString::fromLatin1(encodedParams(getParams)), QUrl::StrictMode);
    QNetworkAccessManager *manager = _getClient();

    QNetworkRequest request(url);
    for (const auto &[name, value] : headers)
        request.setRawHeader(name.toLatin1(), headerValue(value));
    if (!form)
        request.setHeader(QNetworkRequest::ContentTypeHeader, kFormContentType);
    // Verification stays on for every host, also through the debugging proxy.
    QSslConfiguration ssl = request.sslConfiguration();
    ssl.setPeerVerifyMode(QSslSocket::VerifyPeer);
    request.setSslConfiguration(ssl);
    // The interceptors may hold on to their list entry while this request runs.
    const auto hooks = interceptors();
    for (const auto &hook : hooks)
        hook->onRequest(request);

    QNetworkReply *reply = nullptr;
    if (method == QLatin1String("get")) {
        reply = manager->get(request);
    } else if (form) {
        QHttpMultiPart *multi = multipartOf(postParams.value_or(RequestParams{}));
        reply = manager->post(request, multi);
        multi->setParent(reply);
    } else {
        reply = manager->post(request, encodedParams(postParams.value_or(RequestParams{})));
    }
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> owner(
        reply, [](QNetworkReply *r) { r->deleteLater(); });

    const bool timedOut = co_await awaitReply(reply, kTimeoutMs);
    if (timedOut || reply->error() != QNetworkReply::NoError) {
        const RequestError error = transportError(reply, timedOut, kTimeoutMs);
        Console::log(QStringLiteral("[Request]failed: ") + method.toUpper() + QLatin1Char(' ') + path
                     + QStringLiteral(" - ") + QString::fromUtf8(error.what()));
        for (const auto &hook : hooks)
            hook->onError(error);
        throw error;
    }

    const QByteArray body = reply->readAll();
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    QJsonValue decoded;
    if (parseError.error == QJsonParseError::NoError)
        decoded = document.isObject() ? QJsonValue(document.object()) : QJsonValue(document.array());
    else
        decoded = QString::fromUtf8(body);
    for (const auto &hook : hooks)
        hook->onResponse(decoded);

    const QJsonValue shown = withoutSecrets(decoded);
    Console::log(QStringLiteral("[Request]response:")
                 + (shown.isString() ? shown.toString()
                                     : QString::fromUtf8(
                                         shown.isObject()
                                             ? QJsonDocument(shown.toObject()).toJson(QJsonDocument::Compact)
                                             : QJsonDocument(shown.toArray()).toJson(QJsonDocument::Compact))));

    ResponseModel model;
    try {
        if (parseError.error != QJsonParseError::NoError)
            throw RequestError::format(QStringLiteral("the response is not JSON: ") + parseError.errorString());
        if (!decoded.isObject())
            throw RequestError::format(QStringLiteral("the response is not a JSON object"));
        model = ResponseModel::fromJson(decoded.toObject());
        // Nothing says whether it succeeded, nor what went wrong.
        if (!model.error && !model.msg)
            throw RequestError::format(QStringLiteral("the response has neither \"error\" nor \"msg\""));
    } catch (const RequestError &error) {
        Console::log(QStringLiteral("[Request]failed: ") + method.toUpper() + QLatin1Char(' ') + path
                     + QStringLiteral(" - ") + QString::fromUtf8(error.what()));
        throw;
    }
    if (!model.succeeded()) {
        throw RequestError::envelope(model.error ? QVariant(*model.error) : QVariant(),
                                     model.msg ? QVariant(*model.msg) : QVariant(),
                                     model.data.toVariant());
    }
    co_return model.data;
}

QCoro::Task<Request::DownloadedFile> Request::downloadFile(ProgressCallback onReceiveProgress,
                                                           QString savePath, QString url)
{
    QNetworkAccessManager *manager = _getClient();
    FileUtil::makePrivatePath(QFileInfo(savePath).absolutePath());
    auto file = std::make_shared<QSaveFile>(savePath);
    if (!file->open(QIODevice::WriteOnly))
        throw RequestError::transport(-1, QStringLiteral("cannot write ") + savePath + QStringLiteral(": ") + file->errorString());
    // Private before any byte goes in; the rename keeps that.
    file->setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);

    QNetworkRequest request{QUrl(url)};
    QSslConfiguration ssl = request.sslConfiguration();
    ssl.setPeerVerifyMode(QSslSocket::VerifyPeer);
    request.setSslConfiguration(ssl);
    QNetworkReply *reply = manager->get(request);
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> owner(
        reply, [](QNetworkReply *r) { r->deleteLater(); });

    auto hash = std::make_shared<QCryptographicHash>(QCryptographicHash::Sha256);
    auto size = std::make_shared<qint64>(0);
    auto writeFailed = std::make_shared<bool>(false);
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, file, hash, size, writeFailed] {
        const QByteArray chunk = reply->readAll();
        hash->addData(chunk);
        *size += chunk.size();
        if (file->write(chunk) != chunk.size())
            *writeFailed = true;
    });
    if (onReceiveProgress)
        QObject::connect(reply, &QNetworkReply::downloadProgress, reply, onReceiveProgress);

    const bool timedOut = co_await awaitReply(reply, kDownloadTimeoutMs);
    if (timedOut || reply->error() != QNetworkReply::NoError) {
        file->cancelWriting();
        throw transportError(reply, timedOut, kDownloadTimeoutMs);
    }
    const QByteArray rest = reply->readAll();
    hash->addData(rest);
    *size += rest.size();
    if (*writeFailed || file->write(rest) != rest.size() || !file->commit()) {
        file->cancelWriting();
        throw RequestError::transport(-1, QStringLiteral("cannot write ") + savePath);
    }
    co_return DownloadedFile{*size, hash->result().toHex()};
}

void Request::_logUnreadable(const RequestError &error)
{
    if (error.kind() == RequestError::Kind::format)
        Console::log(QStringLiteral("[Request]unreadable data: ") + QString::fromUtf8(error.what()));
}

QJsonValue Request::withoutSecrets(const QJsonValue &value)
{
    static const QStringList secret = {QStringLiteral("accessToken"), QStringLiteral("refreshToken"),
                                       QStringLiteral("codeToken"), QStringLiteral("phone")};
    if (value.isObject()) {
        QJsonObject out;
        const QJsonObject in = value.toObject();
        for (auto it = in.begin(); it != in.end(); ++it) {
            if (!secret.contains(it.key()))
                out.insert(it.key(), withoutSecrets(it.value()));
        }
        return out;
    }
    if (value.isArray()) {
        QJsonArray out;
        for (const QJsonValue &element : value.toArray())
            out.append(withoutSecrets(element));
        return out;
    }
    return value;
}
