#include "business/home/main/modules/userInfo/UserInfoViewModel.h"

#include "base/user/UserInfoService.h"

UserInfoViewModel::UserInfoViewModel(QObject *parent) : BaseChangeNotifier(parent)
{
    UserInfoService &service = UserInfoService::instance();
    service.addListener(this);
    _userInfo = service.userInfo;
}

UserInfoViewModel::~UserInfoViewModel()
{
    // The service outlives the page; it must not call a view model that is gone.
    UserInfoService::instance().removeListener(this);
}

QString UserInfoViewModel::phone() const
{
    return _userInfo ? _userInfo->phone.value_or(QString()) : QString();
}

QString UserInfoViewModel::nickname() const
{
    return _userInfo ? _userInfo->nickname.value_or(QString()) : QString();
}

void UserInfoViewModel::_refresh()
{
    _userInfo = UserInfoService::instance().userInfo;
    notifyListeners();
}

void UserInfoViewModel::onUserDidLogin()
{
    _refresh();
}

void UserInfoViewModel::onUserDidLogout()
{
    _refresh();
}

void UserInfoViewModel::onUserInfoDidRefresh()
{
    _refresh();
}
