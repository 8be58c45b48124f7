#pragma once

#include "base/user/UserInfo.h"

#include <QCoroTask>

#include <memory>
#include <optional>
#include <vector>

class UserInfoEventListener;
class UserTokenService;

// The account: captcha login by phone, the user information and its cache, logout, and the
// login restored at start. Listeners hear of it in registration order. Logs under "[User]",
// never a token. One object for the process; UI thread only.
class UserInfoService {
public:
    static constexpr char kUserInfoCacheKey[] = "kUserInfoCacheKey";

    static UserInfoService &instance();
    // Forgets the service (tests).
    static void resetForTests();
    ~UserInfoService();

    QCoro::Task<void> setup();
    QCoro::Task<void> fetchCaptcha(QString phone);
    QCoro::Task<void> loginByCaptcha(QString phone, QString captcha);
    QCoro::Task<void> fetchUserInfo(bool fromLogin = false);
    QCoro::Task<void> logout();
    bool isRegister() const;

    void addListener(UserInfoEventListener *listener);
    void removeListener(UserInfoEventListener *listener);

    int bizType = 0;
    bool isLogin = false;
    std::optional<UserInfo> userInfo;
    std::optional<QString> codeToken;

    UserTokenService &tokenService() { return *_tokenService; }

private:
    UserInfoService();
    void _clear();
    QCoro::Task<void> _localLogin();
    std::optional<UserInfo> _loadUserInfoCache();
    void _updateUserInfoCache();
    void _clearUserInfoCache();
    void _notify(void (UserInfoEventListener::*callback)());

    std::shared_ptr<UserTokenService> _tokenService;
    std::vector<UserInfoEventListener *> _listeners;
};
