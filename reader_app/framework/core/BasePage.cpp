#include "framework/core/BasePage.h"

#include "framework/core/BasePageState.h"

BasePage::BasePage(QObject *parent)
    : QObject(parent)
{
}

BasePage::~BasePage() = default;

QString BasePage::name() const
{
    return _pageSettings ? _pageSettings->name : QString();
}

QString BasePage::desc() const
{
    if (!_pageSettings)
        return QStringLiteral("uninitialized page");
    return _pageSettings->name + QLatin1Char('(') + _pageSettings->switchTag + QLatin1Char(')');
}

QString BasePage::viewPath() const
{
    return {};
}

BasePageState *BasePage::createState()
{
    return new BasePageState();
}
