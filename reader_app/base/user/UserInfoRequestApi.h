#pragma once

#include "base/network/RequestParams.h"
#include "base/user/UserInfo.h"
#include "base/user/UserToken.h"

#include <QCoroTask>

// The account requests; each throws RequestError on failure.
class UserInfoRequestApi {
public:
    // The "codeToken" of the answer.
    static QCoro::Task<QString> getCaptcha(QString phone);
    static QCoro::Task<UserToken> loginByCaptcha(QString phone, QString phoneCaptcha, QString codeToken);
    static QCoro::Task<UserInfo> getUserInfo();
    static QCoro::Task<UserToken> refreshToken(QString refreshToken);
    static QCoro::Task<void> logout(QString refreshToken);

    // "bizType" first, then `fields`.
    static RequestParams _params(const RequestParams &fields);
};
