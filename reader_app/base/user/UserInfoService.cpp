/*
 * Holds the login state of the one service instance: the signed-in flag, the user's information
 * and the captcha token, with the tokens kept by a shared `UserTokenService`. `setup` restores a
 * saved login, `fetchCaptcha` then `loginByCaptcha` sign in, and `logout` signs out; each success
 * is cached in the preferences and told to the listeners. After each suspension the coroutines
 * look the service up again through `instance()` instead of using `this`, and they hold their own
 * copy of the token service.
 */
#include "base/user/UserInfoService.h"

#include "base/network/Request.h"
#include "base/network/RequestError.h"
#include "base/user/UserInfoEventListener.h"
#include "base/user/UserInfoRequestApi.h"
#include "base/user/UserTokenService.h"
#include "framework/core/Preferences.h"
#include "framework/utils/Console.h"

#include <QJsonDocument>

#include <algorithm>

namespace {

const QString kCacheKey = QString::fromLatin1(UserInfoService::kUserInfoCacheKey);

std::unique_ptr<UserInfoService> &slot()
{
    // Made lazily by `instance()`; after `resetForTests` the next call makes a fresh service.
    static std::unique_ptr<UserInfoService> instance;
    return instance;
}

QString errorText(const std::exception &e)
{
    return QString::fromUtf8(e.what());
}

// The cached information as the log may show it: the phone stays out.
QString loggable(const QString &text)
{
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    if (!document.isObject())
        return text;
    return QString::fromUtf8(
        QJsonDocument(Request::withoutSecrets(document.object()).toObject()).toJson(QJsonDocument::Compact));
}

} // namespace

UserInfoService &UserInfoService::instance()
{
    if (!slot())
        slot().reset(new UserInfoService());
    return *slot();
}

void UserInfoService::resetForTests()
{
    slot().reset();
}

UserInfoService::UserInfoService() : _tokenService(std::make_shared<UserTokenService>())
{
    _tokenService->onTokenExpired = [] {
        // A token that expired signs the user out through the instance current at that time; the
        // task is not kept, and any error is swallowed here.
        [](UserInfoService *service) -> QCoro::Task<void> {
            try {
                co_await service->logout();
            } catch (...) {
                // Logged by logout; the user is signed out all the same.
            }
        }(&UserInfoService::instance());
    };
}

UserInfoService::~UserInfoService()
{
    // The token service is shared, and copies held by running coroutines can outlive this object,
    // so its callback is cleared here.
    _tokenService->onTokenExpired = nullptr;
}

void UserInfoService::addListener(UserInfoEventListener *listener)
{
    // A listener already added is not added twice.
    if (std::find(_listeners.begin(), _listeners.end(), listener) == _listeners.end())
        _listeners.push_back(listener);
}

void UserInfoService::removeListener(UserInfoEventListener *listener)
{
    _listeners.erase(std::remove(_listeners.begin(), _listeners.end(), listener), _listeners.end());
}

void UserInfoService::_notify(void (UserInfoEventListener::*callback)())
{
    // Over a snapshot; a listener removed meanwhile is skipped.
    const std::vector<UserInfoEventListener *> snapshot = _listeners;
    for (UserInfoEventListener *listener : snapshot) {
        // A listener added during the loop is not in the snapshot, so it hears only later events.
        if (std::find(_listeners.begin(), _listeners.end(), listener) != _listeners.end())
            (listener->*callback)();
    }
}

bool UserInfoService::isRegister() const
{
    const auto &token = _tokenService->token;
    // True only with a token whose `isReg` is 1.
    return token && token->isReg == 1;
}

void UserInfoService::_clear()
{
    Console::log(QStringLiteral("[User]will clear all"));
    isLogin = false;
    userInfo.reset();
    _tokenService->clear();
    _clearUserInfoCache();
}

void UserInfoService::_clearUserInfoCache()
{
    Preferences::instance().remove(kCacheKey);
    Console::log(QStringLiteral("[User]clear userInfo"));
}

void UserInfoService::_updateUserInfoCache()
{
    // Without information the cache holds the text "null".
    const QString text = QString::fromUtf8(userInfo ? userInfo->toJson() : QByteArray("null"));
    Preferences::instance().setString(kCacheKey, text);
    Console::log(QStringLiteral("[User]update userInfo/") + loggable(text));
}

std::optional<UserInfo> UserInfoService::_loadUserInfoCache()
{
    const std::optional<QString> text = Preferences::instance().getString(kCacheKey);
    if (!text)
        return std::nullopt;
    Console::log(QStringLiteral("[User]get userInfo/") + loggable(*text));
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(text->toUtf8(), &error);
    // Text that does not parse is a format error; valid JSON that is not an object only means no
    // information.
    if (error.error != QJsonParseError::NoError)
        throw RequestError::format(QStringLiteral("the cached user information is not valid JSON"));
    if (!document.isObject())
        return std::nullopt;
    return UserInfo::fromJson(document.object());
}

QCoro::Task<void> UserInfoService::setup()
{
    Console::log(QStringLiteral("[User]setup"));
    // The copy keeps the token service alive across both awaits.
    auto tokens = _tokenService;
    co_await tokens->setup();
    co_await instance()._localLogin();
}

QCoro::Task<void> UserInfoService::_localLogin()
{
    auto tokens = _tokenService;
    // Without a saved token there is nothing to restore and the user stays signed out.
    if (!tokens->token)
        co_return;
    Console::log(QStringLiteral("[User]will local login"));
    // Set before the refresh, so the user counts as signed in while the token is checked and the
    // information fetched.
    isLogin = true;
    co_await tokens->checkAndRefresh();
    UserInfoService &self = instance();
    // The cached information is shown until the fetch below replaces it; if that fetch fails, the
    // cached information stays.
    self.userInfo = self._loadUserInfoCache();
    co_await self.fetchUserInfo(false);
}

QCoro::Task<void> UserInfoService::fetchUserInfo(bool fromLogin)
{
    const QString flag = fromLogin ? QStringLiteral("true") : QStringLiteral("false");
    UserInfo fetched;
    try {
        fetched = co_await UserInfoRequestApi::getUserInfo();
    } catch (const std::exception &e) {
        Console::log(QStringLiteral("[User]fetch userInfo failed/") + flag + QStringLiteral("/") + errorText(e));
        // Only a failed login is undone, clearing the token and cache; a failed refresh keeps the
        // current login and information. The error goes on to the caller either way.
        if (fromLogin)
            instance()._clear();
        throw;
    }
    UserInfoService &self = instance();
    Console::log(QStringLiteral("[User]fetch userInfo succeed/") + flag);
    self.isLogin = true;
    self.userInfo = fetched;
    self._updateUserInfoCache();
    if (fromLogin) {
        Console::log(QStringLiteral("[User]will dispatch did login event"));
        self._notify(&UserInfoEventListener::onUserDidLogin);
    } else {
        Console::log(QStringLiteral("[User]will dispatch userInfo refreshed event"));
        self._notify(&UserInfoEventListener::onUserInfoDidRefresh);
    }
}

QCoro::Task<void> UserInfoService::fetchCaptcha(QString phone)
{
    // Cleared first, so a failed request leaves no token from an earlier captcha for
    // `loginByCaptcha` to use.
    codeToken.reset();
    Console::log(QStringLiteral("[User]will request captcha"));
    try {
        const QString token = co_await UserInfoRequestApi::getCaptcha(phone);
        instance().codeToken = token;
        Console::log(QStringLiteral("[User]request captcha succeed"));
    } catch (const std::exception &e) {
        Console::log(QStringLiteral("[User]request captcha failed/") + errorText(e));
        throw;
    }
}

QCoro::Task<void> UserInfoService::loginByCaptcha(QString phone, QString captcha)
{
    Console::log(QStringLiteral("[User]login"));
    // Throws before any request when no captcha token was fetched.
    if (!codeToken)
        throw RequestError::failure(-1, QStringLiteral("captcha codeToken 为空"));
    // Copied before the await, so the request uses the token as it was at the call.
    const QString usedToken = *codeToken;
    try {
        const UserToken token = co_await UserInfoRequestApi::loginByCaptcha(phone, captcha, usedToken);
        Console::log(QStringLiteral("[User]login request succeed"));
        instance()._tokenService->updateToken(token);
        // The token is stored before the fetch; a failed fetch clears it again and the error
        // reaches the catch below.
        co_await instance().fetchUserInfo(true);
    } catch (const std::exception &e) {
        Console::log(QStringLiteral("[User]login request failed/") + errorText(e));
        throw;
    }
}

QCoro::Task<void> UserInfoService::logout()
{
    const std::optional<QString> refreshToken =
        _tokenService->token ? _tokenService->token->refreshToken : std::nullopt;
    std::exception_ptr failure;
    // The server is told only when a refresh token exists; the local sign-out below happens in
    // every case.
    if (refreshToken) {
        try {
            co_await UserInfoRequestApi::logout(*refreshToken);
            Console::log(QStringLiteral("[User]logout request succeed"));
        } catch (const std::exception &e) {
            Console::log(QStringLiteral("[User]logout request failed/") + errorText(e));
            failure = std::current_exception();
        }
    }
    UserInfoService &self = instance();
    self._clear();
    Console::log(QStringLiteral("[User]will dispatch did logout event"));
    self._notify(&UserInfoEventListener::onUserDidLogout);
    // A failed server logout is rethrown only after the local state is cleared and the listeners
    // are told.
    if (failure)
        std::rethrow_exception(failure);
}
