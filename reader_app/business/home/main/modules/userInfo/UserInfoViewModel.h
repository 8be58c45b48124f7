#pragma once

#include "base/user/UserInfo.h"
#include "base/user/UserInfoEventListener.h"
#include "framework/bind/BaseChangeNotifier.h"

#include <optional>

// The main page's copy of the signed-in user's information (none: signed out).
class UserInfoViewModel : public BaseChangeNotifier, public UserInfoEventListener {
    Q_OBJECT
    Q_PROPERTY(bool hasUserInfo READ hasUserInfo NOTIFY changed)
    Q_PROPERTY(QString phone READ phone NOTIFY changed)
    Q_PROPERTY(QString nickname READ nickname NOTIFY changed)

public:
    explicit UserInfoViewModel(QObject *parent = nullptr);
    ~UserInfoViewModel() override;

    const std::optional<UserInfo> &userInfo() const { return _userInfo; }
    bool hasUserInfo() const { return _userInfo.has_value(); }
    QString phone() const;
    QString nickname() const;

    void onUserDidLogin() override;
    void onUserDidLogout() override;
    void onUserInfoDidRefresh() override;

private:
    void _refresh();

    std::optional<UserInfo> _userInfo;
};
