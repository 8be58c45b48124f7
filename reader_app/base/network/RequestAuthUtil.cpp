#include "base/network/RequestAuthUtil.h"

#include "base/network/MakeUrl.h"
#include "base/network/Request.h"
#include "base/network/RequestError.h"
#include "framework/core/Preferences.h"
#include "framework/core/TimeSource.h"
#include "framework/utils/Console.h"
#include "framework/utils/NumberText.h"
#include "system_plugin/SystemPlugin.h"

#include <QCoreApplication>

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

QString RequestAuthUtil::_getTime()
{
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

QCoro::Task<void> RequestAuthUtil::_syncTime()
{
    try {
        const QJsonValue answer = co_await Request::get(QStringLiteral("v2/tool/timeStamp"));
        if (!NumberText::isInteger(answer))
            throw RequestError::format(QStringLiteral("the server time is not an integer"));
        const qint64 server = answer.toInteger();
        const qint64 local = localSeconds();
        // The object of the process, also if a test replaced it meanwhile.
        RequestAuthUtil &self = instance();
        self.serverTimeOffset = server - local;
        Console::log(QStringLiteral("[Request]fetch server time success/%1/%2/%3")
                         .arg(server)
                         .arg(local)
                         .arg(self.serverTimeOffset));
        Preferences::instance().setInt(kTimeDifferKey, self.serverTimeOffset);
    } catch (const std::exception &e) {
        Console::log(QStringLiteral("[Request]fetch server time fail/") + QString::fromUtf8(e.what()));
    }
}
