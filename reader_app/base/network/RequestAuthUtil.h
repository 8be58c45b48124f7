#pragma once

#include "base/network/RequestAuthVersion.h"
#include "base/network/RequestParams.h"
#include "base/utils/AsyncWait.h"

#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

class TimeSource;

// What a request needs besides its own parameters: the server bases, the client identity, the
// access token and the server clock. One object for the process; UI thread only.
class RequestAuthUtil {
public:
    using Headers = QList<QPair<QString, QString>>;

    // A step of the wall clock against the steady clock larger than this (either way) is a
    // clock set anew, not drift: the server refuses times more than a few minutes off.
    static constexpr qint64 kClockStepMs = 60000;
    // How long a signed request waits for a synchronisation under way before it goes out.
    static constexpr qint64 kSyncWaitMs = 3000;
    // The server's clock; the one request whose time the server does not check.
    static inline const QString kServerTimePath = QStringLiteral("v2/tool/timeStamp");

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
    // Called while a synchronisation is under way, it waits for that one instead.
    static QCoro::Task<void> _syncTime();
    // Waits for the synchronisation under way, at most `limitMs` on the steady clock (0: until
    // it ends); at once when none is.
    QCoro::Task<void> awaitSync(qint64 limitMs);
    bool isSyncing() const { return _syncing; }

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

    // Notices a step of the wall clock against the steady clock since the last reading: the
    // offset takes the step back at once, and a synchronisation is started.
    void _followWallClockSteps();
    void _takeClockBase();

    // The access token; kept out of every log line.
    std::optional<QString> _authorization;
    // Wall minus steady milliseconds when the clock was last synchronised or first read, and
    // the time source it was read on (tests install others).
    std::optional<qint64> _clockBase;
    std::weak_ptr<TimeSource *> _clockBaseSource;
    bool _syncing = false;
    std::vector<AsyncWait::Resume> _syncWaiters;
};
