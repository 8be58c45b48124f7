#pragma once

#include "base/network/RequestAuthVersion.h"
#include "base/network/RequestDomain.h"
#include "base/network/RequestError.h"
#include "base/network/RequestParams.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class RequestInterceptor;

// The one road to the application server: one HTTP client for the process, signed requests,
// the server's envelope unpacked, and every failure thrown as a RequestError whose map the UI
// shows. Certificates are always verified; UI thread only.
class Request {
public:
    static constexpr qint64 kTimeoutMs = 5000;
    static constexpr qint64 kDownloadTimeoutMs = 60000;

    using ProgressCallback = std::function<void(qint64 received, qint64 total)>;
    struct DownloadedFile {
        qint64 size = 0;
        QByteArray sha256;
    };

    // The unpacked "data" of the envelope (undefined when it has none).
    static QCoro::Task<QJsonValue> get(QString path, RequestParams params = {});
    static QCoro::Task<QJsonValue> post(RequestParams params, QString path,
                                        RequestAuthVersion authVersion = RequestAuthVersion::v1,
                                        std::optional<RequestDomain> domain = std::nullopt);
    // A multipart POST of "api/log" to the log-upload server.
    static QCoro::Task<QJsonValue> uploadFile(RequestParams params);
    // Unsigned and without the client headers: `url` may be on any host. Written through a
    // temporary file beside `savePath`, so a failure leaves nothing there.
    static QCoro::Task<DownloadedFile> downloadFile(ProgressCallback onReceiveProgress,
                                                    QString savePath, QString url);

    static void addInterceptor(std::shared_ptr<RequestInterceptor> interceptor);
    // Applies at once once the client exists, and is kept for later runs ("kProxyEnable").
    static void setProxyEnable(bool enable);
    // "host:port" of the debugging proxy, a setting; empty leaves requests direct.
    static void setProxyAddress(const QString &hostAndPort);

    // A payload object read with `parse`; throws a format error for anything else, and logs
    // what was wrong with it.
    template <typename T>
    static T parseObject(const QJsonValue &data, const std::function<T(const QJsonObject &)> &parse)
    {
        try {
            if (!data.isObject())
                throw RequestError::format(QStringLiteral("the response's data is not an object"));
            return parse(data.toObject());
        } catch (const RequestError &error) {
            _logUnreadable(error);
            throw;
        }
    }
    // A payload array of objects, each read with `parse`, in order.
    template <typename T>
    static QList<T> parseList(const QJsonValue &data,
                              const std::function<T(const QJsonObject &)> &parse)
    {
        if (!data.isArray()) {
            const RequestError error = RequestError::format(QStringLiteral("the response's data is not a list"));
            _logUnreadable(error);
            throw error;
        }
        QList<T> out;
        for (const QJsonValue &element : data.toArray())
            out.append(parseObject<T>(element, parse));
        return out;
    }

    // `value` without the entries "accessToken", "refreshToken", "codeToken" and "phone" at any
    // depth: what the log may show of an answer.
    static QJsonValue withoutSecrets(const QJsonValue &value);

    static QNetworkAccessManager *_getClient();
    // Drops the client and the interceptors (tests).
    static void resetForTests();

private:
    static void _logUnreadable(const RequestError &error);
    // Signs and sends one request; refused for a stale time, it is signed and sent once more
    // after a synchronisation of the clock.
    static QCoro::Task<QJsonValue> _signed(std::optional<RequestDomain> domain, QString method, QString path,
                                           bool form, RequestParams getParams,
                                           std::optional<RequestParams> postParams,
                                           RequestAuthVersion authVersion);
    static QCoro::Task<QJsonValue> _request(std::optional<RequestDomain> domain,
                                            QList<QPair<QString, QString>> headers, QString method,
                                            QString path, bool form, RequestParams getParams,
                                            std::optional<RequestParams> postParams);
};
