#pragma once

#include "base/user/UserToken.h"

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

// Keeps the signed-in user's tokens: in memory, in the secret store ("kUserTokenCacheKey", never
// in the clear) and as the "authorization" header; refreshes them when due or when the server
// says so. Owned by the account service; UI thread only.
class UserTokenService : public std::enable_shared_from_this<UserTokenService> {
public:
    static constexpr char kCacheKey[] = "kUserTokenCacheKey";

    // Installs the expiry interceptor once, then loads the cached token. Throws when the cached
    // text is not a valid token (the user then starts signed out).
    QCoro::Task<void> setup();
    // None is ignored; the cache follows in the background.
    void updateToken(const std::optional<UserToken> &token);
    void clear();
    // Refreshes when the refresh time has passed on the server clock; throws when that fails.
    QCoro::Task<void> checkAndRefresh();
    // At most one refresh request at a time; without a refresh token nothing is sent.
    QCoro::Task<void> refresh();

    std::optional<UserToken> token;
    std::function<void()> onTokenExpired;
    bool isRefreshing = false;

    // The server's answer decides: refresh, log out, or nothing (also the refresh's own answer).
    void onResponseCode(qint64 code);

private:
    QCoro::Task<std::optional<UserToken>> _loadCache();
    void _updateCache(const UserToken &token);
    void _clearCache();

    bool _interceptorInstalled = false;
};
