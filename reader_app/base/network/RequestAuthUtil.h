#pragma once

#include "base/network/RequestAuthVersion.h"
#include "base/network/RequestParams.h"

#include <QCoroTask>
#include <QString>

#include <optional>

// What a request needs besides its own parameters: the server bases, the client identity, the
// access token and the server clock. One object for the process; UI thread only.
class RequestAuthUtil {
public:
    using Headers = QList<QPair<QString, QString>>;

    static RequestAuthUtil &instance();

    // Client system, version and the device facts of the system channel, then the stored clock
    // offset. Throws the channel's error when the system channel fails.
    QCoro::Task<void> load();
    // The signed headers of one request, in the order they are sent.
    Headers getHeaderData(const QString &path, const RequestParams &getParams = {},
                          const std::optional<RequestParams> &postParams = std::nullopt,
                          RequestAuthVersion version = RequestAuthVersion::v1);
    // Server-corrected seconds since the Unix epoch, as decimal text.
    QString getServerTime();
    // None removes the "authorization" header from later requests.
    void updateAuthorization(const std::optional<QString> &token);
    // Asks the server for its time once; a failure keeps the previous offset. Never throws.
    static QCoro::Task<void> _syncTime();

    QString apiBaseUrl;
    QString dotBaseUrl;
    QString towerBaseUrl;
    QString webBaseUrl;
    QString appVersion;
    QString packageName;
    QString aid;
    QString clientSys;
    QString deviceName;
    QString osVersion;
    QString deviceId;
    QString channel;
    qint64 serverTimeOffset = 0;

    bool hasAuthorization() const { return _authorization.has_value(); }
    // The running version with its dots (the host's version up to a "+").
    static QString localVersion();
    // Forgets everything (tests).
    static void reset();

private:
    QString _getTime();
    Headers _getHeaderDataV1(const QString &path, const RequestParams &getParams,
                             const std::optional<RequestParams> &postParams);
    Headers _getGlobalHeader() const;

    // The access token; kept out of every log line.
    std::optional<QString> _authorization;
};
