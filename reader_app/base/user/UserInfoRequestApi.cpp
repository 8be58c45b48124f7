/*
 * Builds and sends the account requests: captcha, captcha login, user information, token refresh
 * and logout. Every POST form goes through `_params`, which puts the service's "bizType" ahead of
 * the request's own fields. Each answer is checked or parsed into `UserToken` or `UserInfo`, and a
 * failure reaches the caller as the `RequestError` thrown here or by `Request`.
 */
#include "base/user/UserInfoRequestApi.h"

#include "base/network/Request.h"
#include "base/user/UserInfoService.h"

namespace {
// Every phone sent by these requests carries this area code.
const QString kAreaCode = QStringLiteral("86");
}

RequestParams UserInfoRequestApi::_params(const RequestParams &fields)
{
    RequestParams params{{QStringLiteral("bizType"), UserInfoService::instance().bizType}};
    // Appended after "bizType", so the form keeps that order.
    params += fields;
    return params;
}

QCoro::Task<QString> UserInfoRequestApi::getCaptcha(QString phone)
{
    RequestParams fields{{QStringLiteral("phone"), phone}, {QStringLiteral("areaCode"), kAreaCode},
                         {QStringLiteral("verType"), QStringLiteral("v3")}};
    // Built apart: g++ 12 mishandles braced temporaries inside a co_await expression.
    RequestParams form = _params(fields);
    const QJsonValue data = co_await Request::post(std::move(form), QStringLiteral("v2/passport/captchaSend"));
    const QJsonValue codeToken = data.toObject().value(QLatin1String("codeToken"));
    // A missing "codeToken", or one that is not a string, counts as a failed request with code -1.
    if (!codeToken.isString())
        throw RequestError::failure(-1, QStringLiteral("验证码获取失败"));
    co_return codeToken.toString();
}

QCoro::Task<UserToken> UserInfoRequestApi::loginByCaptcha(QString phone, QString phoneCaptcha,
                                                           QString codeToken)
{
    RequestParams fields{{QStringLiteral("phone"), phone}, {QStringLiteral("areaCode"), kAreaCode},
                         {QStringLiteral("phoneCaptcha"), phoneCaptcha},
                         {QStringLiteral("codeToken"), codeToken}};
    RequestParams form = _params(fields);
    const QJsonValue data = co_await Request::post(std::move(form), QStringLiteral("v1/passport/captchaLogin"));
    co_return Request::parseObject<UserToken>(data, &UserToken::fromJson);
}

QCoro::Task<UserInfo> UserInfoRequestApi::getUserInfo()
{
    // A GET with no form, so no "bizType" goes with it.
    const QJsonValue data = co_await Request::get(QStringLiteral("v1/userinfo"));
    co_return Request::parseObject<UserInfo>(data, &UserInfo::fromJson);
}

QCoro::Task<UserToken> UserInfoRequestApi::refreshToken(QString refreshToken)
{
    RequestParams fields{{QStringLiteral("refreshToken"), refreshToken}};
    RequestParams form = _params(fields);
    const QJsonValue data = co_await Request::post(std::move(form), QStringLiteral("v1/passport/refreshToken"));
    co_return Request::parseObject<UserToken>(data, &UserToken::fromJson);
}

QCoro::Task<void> UserInfoRequestApi::logout(QString refreshToken)
{
    RequestParams fields{{QStringLiteral("refreshToken"), refreshToken}};
    RequestParams form = _params(fields);
    // The answer's data is not read; only a thrown error counts.
    co_await Request::post(std::move(form), QStringLiteral("v1/passport/logout"));
}
