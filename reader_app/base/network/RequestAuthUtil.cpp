#include "base/network/RequestAuthUtil.h"

#include "base/network/MakeUrl.h"
#include "base/network/Request.h"
#include "base/network/RequestError.h"
#include "framework/core/Detached.h"
#include "framework/core/Preferences.h"
#include "framework/core/TimeSource.h"
#include "framework/utils/Console.h"
#include "framework/utils/NumberText.h"
#include "system_plugin/SystemPlugin.h"

#include <QCoreApplication>

#include <cstdlib>
#include <memory>

namespace {

const QString kTimeDifferKey = QStringLiteral("kTimeDifferFromServer");

std::unique_ptr<RequestAuthUtil> &slot()
{
    static std::unique_ptr<RequestAuthUtil> instance;
    return instance;
}

qint64 localSeconds()
{
    return TimeSource::current().nowMs() / 1000;
}

} // namespace

RequestAuthUtil &RequestAuthUtil::instance()
{
    if (!slot())
        slot() = std::make_unique<RequestAuthUtil>();
    return *slot();
}

void RequestAuthUtil::reset()
{
    slot().reset();
    MakeUrl::setSigningKey(std::nullopt);
}

QString RequestAuthUtil::localVersion()
{
    return QCoreApplication::applicationVersion().section(QLatin1Char('+'), 0, 0);
}

QCoro::Task<void> RequestAuthUtil::load()
{
    clientSys = QStringLiteral("windows");
    channel = QStringLiteral("0");
    appVersion = localVersion().remove(QLatin1Char('.'));
    packageName = QCoreApplication::applicationName();
    SystemPlugin &system = SystemPlugin::instance();
    deviceName = (co_await system.getModelName()).value_or(QString());
    deviceId = (co_await system.getDeviceID()).value_or(QString());
    osVersion = (co_await system.getOSVersion()).value_or(QString());
    serverTimeOffset = Preferences::instance().getInt(kTimeDifferKey).value_or(0);
}

QString RequestAuthUtil::getServerTime()
{
    return _getTime();
}

void RequestAuthUtil::_takeClockBase()
{
    TimeSource &source = TimeSource::current();
    _clockBase = source.nowMs() - source.steadyMs();
    _clockBaseSource = source.handle();
}

void RequestAuthUtil::_followWallClockSteps()
{
    TimeSource &source = TimeSource::current();
    // Another source's clocks (tests install virtual time) are no step.
    if (!_clockBase || _clockBaseSource.lock() != source.handle().lock()) {
        _takeClockBase();
        return;
    }
    const qint64 stepMs = source.nowMs() - source.steadyMs() - *_clockBase;
    if (std::llabs(stepMs) <= kClockStepMs)
        return;
    // The server's clock did not move: what the local one gained, the offset gives back.
    const qint64 stepSeconds = (stepMs + (stepMs < 0 ? -500 : 500)) / 1000;
    serverTimeOffset -= stepSeconds;
    _takeClockBase();
    Console::log(QStringLiteral("[Request]the system clock stepped by %1 s, synchronising again").arg(stepSeconds));
    if (!_syncing)
        runDetached(_syncTime(), QStringLiteral("[Request]fetch server time fail/"));
}

QString RequestAuthUtil::_getTime()
{
    _followWallClockSteps();
    const qint64 local = localSeconds();
    Console::log(QStringLiteral("[Request]get server time success/%1/%2").arg(local).arg(serverTimeOffset));
    return QString::number(local + serverTimeOffset);
}

void RequestAuthUtil::updateAuthorization(const std::optional<QString> &token)
{
    _authorization = token;
}

RequestAuthUtil::Headers RequestAuthUtil::getHeaderData(const QString &path,
                                                        const RequestParams &getParams,
                                                        const std::optional<RequestParams> &postParams,
                                                        RequestAuthVersion version)
{
    switch (version) {
    case RequestAuthVersion::v1:
        break;
    }
    return _getHeaderDataV1(path, getParams, postParams);
}

RequestAuthUtil::Headers RequestAuthUtil::_getHeaderDataV1(const QString &path,
                                                           const RequestParams &getParams,
                                                           const std::optional<RequestParams> &postParams)
{
    const QString t = _getTime();
    RequestParams signParams{{QStringLiteral("aid"), aid}, {QStringLiteral("time"), t}};
    for (const auto &[key, value] : getParams)
        setRequestParam(signParams, key, value);
    const QString auth = MakeUrl::makeHttpUrl(path, signParams, postParams);
    Headers headers{{QStringLiteral("time"), t}, {QStringLiteral("auth"), auth},
                    {QStringLiteral("aid"), aid}};
    headers += _getGlobalHeader();
    return headers;
}

RequestAuthUtil::Headers RequestAuthUtil::_getGlobalHeader() const
{
    Headers headers{
        {QStringLiteral("clientSys"), clientSys}, {QStringLiteral("deviceName"), deviceName},
        {QStringLiteral("osVersion"), osVersion}, {QStringLiteral("appVersion"), appVersion},
        {QStringLiteral("deviceId"), deviceId},   {QStringLiteral("channel"), channel},
    };
    if (_authorization)
        headers.append({QStringLiteral("authorization"), *_authorization});
    return headers;
}

QCoro::Task<void> RequestAuthUtil::awaitSync(qint64 limitMs)
{
    if (!_syncing)
        co_return;
    auto limit = std::make_shared<Timer>();
    std::function<void(AsyncWait::Resume)> start = [this, limit, limitMs](AsyncWait::Resume resume) {
        auto pending = std::make_shared<AsyncWait::Resume>(std::move(resume));
        AsyncWait::Resume once = [pending, weakLimit = std::weak_ptr<Timer>(limit)] {
            if (!*pending)
                return;
            const AsyncWait::Resume resumeNow = std::move(*pending);
            *pending = nullptr;
            if (const std::shared_ptr<Timer> timer = weakLimit.lock())
                timer->stop();
            resumeNow();
        };
        _syncWaiters.push_back(once);
        if (limitMs > 0)
            limit->start(limitMs, once);
    };
    co_await AsyncWait::until(std::move(start));
}

QCoro::Task<void> RequestAuthUtil::_syncTime()
{
    if (instance()._syncing) {
        QCoro::Task<void> running = instance().awaitSync(0);
        co_await std::move(running);
        co_return;
    }
    instance()._syncing = true;
    try {
        QCoro::Task<QJsonValue> request = Request::get(kServerTimePath);
        const QJsonValue answer = co_await std::move(request);
        if (!NumberText::isInteger(answer))
            throw RequestError::format(QStringLiteral("the server time is not an integer"));
        const qint64 server = answer.toInteger();
        const qint64 local = localSeconds();
        // The object of the process, also if a test replaced it meanwhile.
        RequestAuthUtil &self = instance();
        self.serverTimeOffset = server - local;
        self._takeClockBase();
        Console::log(QStringLiteral("[Request]fetch server time success/%1/%2/%3")
                         .arg(server)
                         .arg(local)
                         .arg(self.serverTimeOffset));
        Preferences::instance().setInt(kTimeDifferKey, self.serverTimeOffset);
    } catch (const std::exception &e) {
        Console::log(QStringLiteral("[Request]fetch server time fail/") + QString::fromUtf8(e.what()));
    }
    RequestAuthUtil &self = instance();
    self._syncing = false;
    // A waiter may start requests, and so another synchronisation, as it resumes.
    const std::vector<AsyncWait::Resume> waiters = std::move(self._syncWaiters);
    self._syncWaiters.clear();
    for (const AsyncWait::Resume &resume : waiters)
        resume();
}
