/*
 * Provides the main page's entry to the mini window: a click switches to the "/home/float" page,
 * and a tap does the same and then sends its tracking event.
 */
#include "business/home/main/modules/floatButton/FloatButtonViewModel.h"

#include "business/home/main/titleBar/TitleBarDot.h"
#include "framework/core/PageManager.h"

FloatButtonViewModel::FloatButtonViewModel(QObject *parent) : BaseChangeNotifier(parent) {}

void FloatButtonViewModel::onFloatButtonClick()
{
    PageManager::switchPage(QStringLiteral("/home/float"));
}

void FloatButtonViewModel::onFloatButtonTap()
{
    onFloatButtonClick();
    TitleBarDot::evtkClickMiniInTopMenu();
}
