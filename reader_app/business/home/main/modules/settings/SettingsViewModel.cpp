#include "business/home/main/modules/settings/SettingsViewModel.h"

#include "base/user/UserInfoService.h"
#include "business/feedback/FeedbackService.h"
#include "base/widget/AlertUtils.h"
#include "business/home/main/base/theme/AppThemeViewModel.h"
#include "business/home/main/modules/rightSidebar/ISidebarInterface.h"
#include "business/home/main/modules/settings/SettingsDot.h"
#include "business/voice/list/VoiceListService.h"
#include "framework/bind/AppProviders.h"
#include "framework/core/Detached.h"
#include "framework/bind/BusinessDelegator.h"
#include "framework/core/PageManager.h"
#include "framework/core/Preferences.h"
#include "framework/core/WindowManager.h"

namespace {
constexpr int kSettingsPage = 1;
}

SettingsViewModel::SettingsViewModel(QObject *parent) : BaseChangeNotifier(parent) {}

void SettingsViewModel::showOrHide()
{
    if (BusinessDelegator *registry = delegator()) {
        if (ISidebarInterface *sidebar = registry->dispatchInterface<ISidebarInterface>())
            sidebar->showOrHide(kSettingsPage);
    }
}

void SettingsViewModel::showGuide()
{
    const QSizeF window = PageManager::instance().windowManager().size();
    if (Preferences::instance().getString(kSettingsGuideKey) == QStringLiteral("1"))
        return;
    // Only one guide at a time: a second tap while one waits or shows changes nothing.
    if (_guideShown || _guideTimer.isActive())
        return;
    const double sidebarWidth = _sidebarWidth;
    _guideTimer.start(kGuideDelayMs, [this, sidebarWidth, window] {
        if (disposed())
            return;
        _guideSidebarWidth = sidebarWidth;
        _guideWindowHeight = window.height();
        _guideShown = true;
        notifyListeners();
    });
}

void SettingsViewModel::closeGuide()
{
    _guideTimer.stop();
    _guideShown = false;
    Preferences::instance().setString(kSettingsGuideKey, QStringLiteral("1"));
    notifyListeners();
}

void SettingsViewModel::login(QObject *context)
{
    SettingsDot::evtkClickSignInInSetting();
    VoiceListService::showLogin(context);
}

void SettingsViewModel::logout()
{
    AlertUtils::Options options;
    options.clickCallBack = [](AlertAction action) {
        if (action == AlertAction::confirm)
            runDetached(UserInfoService::instance().logout(), QStringLiteral("[User] logout failed: "));
    };
    showAlert(QStringLiteral("确认登出?"), std::move(options));
}

QString SettingsViewModel::maskPhone(const QString &phone)
{
    const QString shown = phone.mid(phone.lastIndexOf(QLatin1Char(' ')) + 1);
    if (shown.size() != 11)
        return shown;
    return shown.left(3) + QStringLiteral("*****") + shown.right(3);
}

void SettingsViewModel::chooseTheme(int index, const QString &bookName)
{
    AppThemeViewModel *theme = AppProviders::lookup<AppThemeViewModel>();
    const QStringList names = theme ? theme->themeItemNames() : QStringList();
    if (index < 0 || index >= names.size())
        return;
    SettingsDot::evtkSetThemeInSetting(names.at(index), bookName);
    theme->setAppThemeStyle(static_cast<AppThemeStyle>(index));
}

void SettingsViewModel::feedback(QObject *context)
{
    FeedbackService::instance().feedback(context);
}

void SettingsViewModel::sidebarWidthChanged(double width)
{
    _sidebarWidth = width;
    notifyListeners();
}

void SettingsViewModel::appThemeStyleChanged(AppThemeStyle style, bool isInit)
{
    Q_UNUSED(isInit);
    _scrollBarColor = style == AppThemeStyle::dark ? kScrollBarDarkColor : kScrollBarColor;
    notifyListeners();
}
