#include "business/home/float/HomeFloatPage.h"

#include "business/home/float/HomeFloatPageState.h"
#include "business/home/float/viewModel/FloatViewModel.h"

HomeFloatPage::HomeFloatPage(QObject *parent)
    : BasePage(parent)
{
    WindowSettings &settings = windowSettings();
    settings.initialBounds = [] { return FloatViewModel::initialBounds(); };
    settings.restoreSavedBounds = false;
    settings.resizable = false;
    settings.alwaysOnTop = true;
    settings.macTitleBarHidden = true;
    settings.closeHidden = true;
    settings.zoomHidden = true;
    settings.miniaturizeHidden = true;
    settings.frameShadow = false;
}

QString HomeFloatPage::viewPath() const
{
    return QStringLiteral("business/home/float/HomeFloatPage.qml");
}

BasePageState *HomeFloatPage::createState()
{
    return new HomeFloatPageState();
}
