/*
 * Keeps the token in three places: the `token` field, the authorization header of requests and the
 * secret store. Each change sets the field and the header at once, while the store write or
 * removal runs detached and only logs its failure. The object must be owned by a shared_ptr,
 * because setup and the refresh paths call shared_from_this.
 */
#include "base/user/UserTokenService.h"

#include "base/network/Request.h"
#include "base/network/RequestAuthUtil.h"
#include "base/user/UserInfoRequestApi.h"
#include "base/user/UserTokenInterceptor.h"
#include "base/utils/SecureStore.h"
#include "framework/core/Detached.h"
#include "framework/utils/Console.h"

#include <QJsonDocument>

namespace {
const QString kCacheKey = QString::fromLatin1(UserTokenService::kCacheKey);
}

QCoro::Task<void> UserTokenService::setup()
{
    Console::log(QStringLiteral("[User]setup token"));
    if (!_interceptorInstalled) {
        _interceptorInstalled = true;
        // Held weakly, so the request interceptors do not extend this object's life.
        Request::addInterceptor(std::make_shared<UserTokenInterceptor>(weak_from_this()));
    }
    // self keeps the object alive across the await.
    auto self = shared_from_this();
    self->token = co_await _loadCache();
}

QCoro::Task<std::optional<UserToken>> UserTokenService::_loadCache()
{
    const std::optional<QString> cached = co_await SecureStore::read(kCacheKey);
    if (!cached)
        co_return std::nullopt;
    Console::log(QStringLiteral("[User]get token"));
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(cached->toUtf8(), &error);
    // Broken JSON throws, and valid JSON that is not an object means no token. fromJson also
    // throws on a wrongly typed field.
    if (error.error != QJsonParseError::NoError)
        throw std::runtime_error("the cached token is not valid JSON");
    if (!document.isObject())
        co_return std::nullopt;
    const UserToken loaded = UserToken::fromJson(document.object());
    RequestAuthUtil::instance().updateAuthorization(loaded.accessToken);
    co_return loaded;
}

void UserTokenService::updateToken(const std::optional<UserToken> &newToken)
{
    if (!newToken)
        return;
    token = newToken;
    _updateCache(*newToken);
}

void UserTokenService::_updateCache(const UserToken &newToken)
{
    RequestAuthUtil::instance().updateAuthorization(newToken.accessToken);
    // The text is a parameter, not a capture: parameters are copied into the coroutine frame,
    // while this temporary lambda and its captures are gone once the statement ends.
    runDetached(
        [](QString text) -> QCoro::Task<void> {
            co_await SecureStore::write(kCacheKey, text);
            Console::log(QStringLiteral("[User]update token"));
        }(QString::fromUtf8(newToken.toJson())),
        QStringLiteral("[User]update token failed: "));
}

void UserTokenService::clear()
{
    token.reset();
    _clearCache();
}

void UserTokenService::_clearCache()
{
    RequestAuthUtil::instance().updateAuthorization(std::nullopt);
    runDetached(
        []() -> QCoro::Task<void> {
            co_await SecureStore::remove(kCacheKey);
            Console::log(QStringLiteral("[User]clear token"));
        }(),
        QStringLiteral("[User]clear token failed: "));
}

QCoro::Task<void> UserTokenService::checkAndRefresh()
{
    if (!token || !token->refreshTime)
        co_return;
    const qint64 r = *token->refreshTime;
    const qint64 s = RequestAuthUtil::instance().getServerTime().toLongLong();
    Console::log(QStringLiteral("[User]check refresh token s:%1/r:%2").arg(s).arg(r));
    // refreshTime is in milliseconds and the server time in seconds. For example, r = 5,000,000
    // and s = 5,001 give 5,001,000, which is greater than r, so a refresh runs.
    if (r < s * 1000)
        co_await refresh();
}

QCoro::Task<void> UserTokenService::refresh()
{
    if (isRefreshing)
        co_return;
    if (!token || !token->refreshToken)
        co_return;
    auto self = shared_from_this();
    Console::log(QStringLiteral("[User]refresh token"));
    isRefreshing = true;
    std::optional<UserToken> fresh;
    try {
        fresh = co_await UserInfoRequestApi::refreshToken(*token->refreshToken);
    } catch (...) {
        self->isRefreshing = false;
        throw;
    }
    self->isRefreshing = false;
    self->token = fresh;
    self->updateToken(fresh);
}

void UserTokenService::onResponseCode(qint64 code)
{
    switch (code) {
    // These two codes start a background refresh; for the four below, signing out is left to
    // onTokenExpired.
    case 1407010004:
    case 1407010008:
        Console::log(QStringLiteral("[User]interceptor/refresh short token/%1").arg(code));
        // Nobody waits for this refresh; its failure goes no further, not even to the log.
        [](std::shared_ptr<UserTokenService> self) -> QCoro::Task<void> {
            try {
                co_await self->refresh();
            } catch (...) {
            }
        }(shared_from_this());
        break;
    case 1407010005:
    case 1407010007:
    case 1407010009:
    case 1407010010:
        Console::log(QStringLiteral("[User]interceptor/logout/%1").arg(code));
        if (onTokenExpired)
            onTokenExpired();
        break;
    default:
        break;
    }
}
