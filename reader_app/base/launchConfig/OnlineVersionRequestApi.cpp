/*
 * Fetches the online version answer and passes on its data only when that data is a JSON object;
 * anything else gives nullopt.
 */
#include "base/launchConfig/OnlineVersionRequestApi.h"

#include "base/network/Request.h"

QCoro::Task<std::optional<QJsonObject>> OnlineVersionRequestApi::getOnlineVersionInfo()
{
    const QJsonValue data = co_await Request::get(QStringLiteral("v1/book/getOnlineVersion"), {});
    if (data.isObject())
        co_return data.toObject();
    co_return std::nullopt;
}
