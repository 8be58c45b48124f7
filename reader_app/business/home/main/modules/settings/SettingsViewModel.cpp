/*
 * Backs the settings page: toggles the sidebar's settings page, shows a one-time guide after a
 * delay, forwards account, theme and feedback taps, and follows sidebar width and theme changes.
 * The guide lives in a timer plus a shown flag: showGuide arms the timer, whose callback stores
 * the guide's sizes and sets the flag. closeGuide stops both and stores the preference that keeps
 * the guide away.
 */
#include "business/home/main/modules/settings/SettingsViewModel.h"

#include "base/user/UserInfo.h"
#include "business/feedback/FeedbackService.h"
#include "business/home/main/base/theme/AppThemeViewModel.h"
#include "business/home/main/modules/rightSidebar/ISidebarInterface.h"
#include "business/home/main/modules/settings/SettingsDot.h"
#include "business/userCenter/login/LoginBusinessService.h"
#include "framework/bind/AppProviders.h"
#include "framework/bind/BusinessDelegator.h"
#include "framework/core/PageManager.h"
#include "framework/core/Preferences.h"
#include "framework/core/WindowManager.h"

namespace {
// The sidebar page index this view model asks the sidebar to show or hide.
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
    // The window size and sidebar width are captured at the tap and carried into the delayed
    // callback, so the guide is laid out with the sizes of when it was asked for.
    const QSizeF window = PageManager::instance().windowManager().size();
    if (Preferences::instance().getString(kSettingsGuideKey) == QStringLiteral("1"))
        return;
    // Only one guide at a time: a second tap while one waits or shows changes nothing.
    if (_guideShown || _guideTimer.isActive())
        return;
    const double sidebarWidth = _sidebarWidth;
    _guideTimer.start(kGuideDelayMs, [this, sidebarWidth, window] {
        // The timer may fire after the view model is disposed; the callback then touches nothing.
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
    // Stored before notifying, so any later showGuide returns at its first check.
    Preferences::instance().setString(kSettingsGuideKey, QStringLiteral("1"));
    notifyListeners();
}

void SettingsViewModel::login(QObject *context)
{
    SettingsDot::evtkClickSignInInSetting();
    LoginBusinessService::instance().showLoginAlert(context);
}

void SettingsViewModel::logout()
{
    LoginBusinessService::confirmLogout();
}

QString SettingsViewModel::maskPhone(const QString &phone)
{
    return UserInfo::maskPhone(phone);
}

void SettingsViewModel::chooseTheme(int index, const QString &bookName)
{
    AppThemeViewModel *theme = AppProviders::lookup<AppThemeViewModel>();
    const QStringList names = theme ? theme->themeItemNames() : QStringList();
    // Without a theme view model the list is empty, so every index is out of range and nothing is
    // tracked or set.
    if (index < 0 || index >= names.size())
        return;
    SettingsDot::evtkSetThemeInSetting(names.at(index), bookName);
    // The swatch index is cast straight to AppThemeStyle, so this relies on themeItemNames listing
    // the themes in the enum's order.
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
    // Only the dark style takes the dark scroll-bar colour; every other style gets the default.
    _scrollBarColor = style == AppThemeStyle::dark ? kScrollBarDarkColor : kScrollBarColor;
    notifyListeners();
}
