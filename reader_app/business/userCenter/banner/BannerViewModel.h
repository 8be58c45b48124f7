#pragma once

#include "base/user/UserInfoEventListener.h"
#include "business/userCenter/banner/BannerModel.h"
#include "framework/bind/BaseChangeNotifier.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The banner row of the voice list: the login banner, which follows the account, and the
// feedback banner. Each row makes its own and drops it with itself.
class BannerViewModel : public BaseChangeNotifier, public UserInfoEventListener {
    Q_OBJECT
    Q_PROPERTY(bool isLogin READ isLogin NOTIFY changed)
    Q_PROPERTY(bool hasBannerList READ hasBannerList NOTIFY changed)
    // The banners in display order, in their text form ("BannerType.login").
    Q_PROPERTY(QStringList bannerNames READ bannerNames NOTIFY changed)
    // The signed-in user's phone as the login banner shows it.
    Q_PROPERTY(QString maskedPhone READ maskedPhone NOTIFY changed)

public:
    explicit BannerViewModel(QObject *parent = nullptr);
    ~BannerViewModel() override;

    bool isLogin() const { return _isLogin; }
    const std::optional<QList<BannerModel>> &bannerList() const { return _bannerList; }
    bool hasBannerList() const { return _bannerList.has_value(); }
    QStringList bannerNames() const;
    QString maskedPhone() const;

    // The logged-out banner: the login dialog over the view `context`.
    Q_INVOKABLE void showLogin(QObject *context);
    // The logout button: asks "确认登出?" first.
    Q_INVOKABLE void logout();
    // The feedback banner: the rating and feedback guide.
    Q_INVOKABLE void showFeedbackGuide();

    void onUserDidLogin() override;
    void onUserDidLogout() override;

    void dispose() override;

private:
    void _updateUserLoginStatus();
    void _fetchBannerData();

    bool _isLogin = false;
    std::optional<QList<BannerModel>> _bannerList;
};
