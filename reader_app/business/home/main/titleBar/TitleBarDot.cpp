#include "business/home/main/titleBar/TitleBarDot.h"

#include "base/track/EventTracker.h"

void TitleBarDot::evtkClickBookselfInTopMenu(const QString &ev)
{
    EventTracker::track(QStringLiteral("top_menu.click.click_bookself.book-0607"), {{QStringLiteral("ev"), ev}});
}

void TitleBarDot::evtkClickSettingInTopMenu(const QString &ev)
{
    EventTracker::track(QStringLiteral("top_menu.click.click_setting.book-0607"), {{QStringLiteral("ev"), ev}});
}

void TitleBarDot::evtkClickSearchInTopMenu(const QString &ev)
{
    EventTracker::track(QStringLiteral("top_menu.click.click_search.book-0607"), {{QStringLiteral("ev"), ev}});
}

void TitleBarDot::evtkClickMiniInTopMenu()
{
    EventTracker::track(QStringLiteral("top_menu.click.click_mini.book-0607"));
}
