#include "business/home/main/HomeMainPage.h"

#include "business/home/main/HomeMainPageState.h"

HomeMainPage::HomeMainPage(QObject *parent)
    : BasePage(parent)
{
    WindowSettings &settings = windowSettings();
    settings.initialBounds = [] { return QRectF(100, 100, 800, 600); };
    settings.restoreSavedBounds = true;
    settings.resizable = true;
    // The page has its own drag area; its content is no drag handle.
    settings.movable = false;
}

QString HomeMainPage::viewPath() const
{
    return QStringLiteral("business/home/main/HomeMainPage.qml");
}

BasePageState *HomeMainPage::createState()
{
    return new HomeMainPageState();
}
