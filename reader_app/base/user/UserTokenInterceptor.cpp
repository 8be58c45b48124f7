/*
 * Passes the "error" code of every object answer to the token service. The service is held weakly,
 * so once it is gone, answers are ignored.
 */
#include "base/user/UserTokenInterceptor.h"

#include "base/user/UserTokenService.h"
#include "framework/utils/MapUtil.h"

UserTokenInterceptor::UserTokenInterceptor(std::weak_ptr<UserTokenService> service)
    : _service(std::move(service))
{
}

void UserTokenInterceptor::onResponse(const QJsonValue &body)
{
    if (!body.isObject())
        return;
    const QJsonValue code = MapUtil::get(body, QStringLiteral("error"), MapUtil::Kind::Integer, 0);
    if (const auto service = _service.lock())
        service->onResponseCode(code.toInteger());
}
