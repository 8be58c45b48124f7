/*
 * Keeps the banner row's state: it subscribes to account events, mirrors the login flag, fills a
 * fixed two-banner list and passes banner taps to the login, logout and feedback services. Each
 * state change ends in notifyListeners, which signals every QML property at once.
 */
#include "business/userCenter/banner/BannerViewModel.h"

#include "base/user/UserInfoService.h"
#include "business/feedback/FeedbackService.h"
#include "business/userCenter/login/LoginBusinessService.h"

BannerViewModel::BannerViewModel(QObject *parent) : BaseChangeNotifier(parent)
{
    UserInfoService::instance().addListener(this);
    _updateUserLoginStatus();
    _fetchBannerData();
}

BannerViewModel::~BannerViewModel()
{
    // Skips a second dispose when the owner already disposed it.
    if (!disposed())
        dispose();
}

QStringList BannerViewModel::bannerNames() const
{
    QStringList names;
    // An unset list gives no names rather than failing.
    for (const BannerModel &banner : _bannerList.value_or(QList<BannerModel>()))
        names.append(BannerTypes::text(banner.type));
    return names;
}

QString BannerViewModel::maskedPhone() const
{
    const std::optional<UserInfo> &info = UserInfoService::instance().userInfo;
    // No user or no stored phone passes an empty string to maskPhone.
    return UserInfo::maskPhone(info ? info->phone.value_or(QString()) : QString());
}

void BannerViewModel::showLogin(QObject *context)
{
    LoginBusinessService::instance().showLoginAlert(context);
}

void BannerViewModel::logout()
{
    LoginBusinessService::confirmLogout();
}

void BannerViewModel::showFeedbackGuide()
{
    FeedbackService::instance().showGuideAlert();
}

void BannerViewModel::onUserDidLogin()
{
    _updateUserLoginStatus();
}

void BannerViewModel::onUserDidLogout()
{
    _updateUserLoginStatus();
}

void BannerViewModel::_updateUserLoginStatus()
{
    _isLogin = UserInfoService::instance().isLogin;
    notifyListeners();
}

void BannerViewModel::_fetchBannerData()
{
    _bannerList = QList<BannerModel>{{BannerType::login}, {BannerType::feedBack}};
    notifyListeners();
}

void BannerViewModel::dispose()
{
    // Unsubscribes before the base dispose so no account event reaches a disposed notifier.
    UserInfoService::instance().removeListener(this);
    BaseChangeNotifier::dispose();
}
