/*
 * Records the app-wide tracking events. `prepare` makes the one listener, registers it with the
 * window manager and records the start; the window callbacks then turn focus, full-screen,
 * minimize and resize into events. Focus changes are recorded only while the current page is
 * "/home/main" or "/home/float", with "od" telling which.
 */
#include "business/home/main/dot/ApplicationDot.h"

#include "base/track/EventTracker.h"
#include "framework/core/BasePage.h"
#include "framework/core/PageManager.h"
#include "framework/core/WindowManager.h"

#include <memory>

namespace {
std::unique_ptr<ApplicationDot> &dot()
{
    // Empty until `prepare` fills it; a function-local static is made on its first call.
    static std::unique_ptr<ApplicationDot> instance;
    return instance;
}
} // namespace

void ApplicationDot::prepare()
{
    // A second call returns here, so the listener is added and the start recorded only once.
    if (dot())
        return;
    dot() = std::make_unique<ApplicationDot>();
    PageManager::instance().windowManager().addListener(dot().get());
    evtkStartInApp();
}

void ApplicationDot::evtkStartInApp()
{
    EventTracker::track(QStringLiteral("app.start.start.book-0607"));
}

void ApplicationDot::evtkClickFocusInApp(const QString &ev, const QString &od)
{
    EventTracker::track(QStringLiteral("app.click.click_focus.book-0607"),
                        {{QStringLiteral("ev"), ev}, {QStringLiteral("od"), od}});
}

void ApplicationDot::evtkClickWindowInTopMenu(const QString &ev)
{
    EventTracker::track(QStringLiteral("top_menu.click.click_window.book-0607"),
                        {{QStringLiteral("ev"), ev}});
}

void ApplicationDot::focusChanged(bool focused)
{
    const BasePage *page = PageManager::instance().currentPage();
    const QString name = page ? page->name() : QString();
    // "1" when focus is gained, "0" when it is lost.
    const QString ev = focused ? QStringLiteral("1") : QStringLiteral("0");
    // Any other page, or no page at all (an empty name), records nothing.
    if (name == QLatin1String("/home/main"))
        evtkClickFocusInApp(ev, QStringLiteral("window"));
    else if (name == QLatin1String("/home/float"))
        evtkClickFocusInApp(ev, QStringLiteral("mini"));
}

void ApplicationDot::onWindowFocus()
{
    focusChanged(true);
}

void ApplicationDot::onWindowBlur()
{
    focusChanged(false);
}

// The three window actions share one event; "ev" tells them apart: 1 full screen, 2 minimize, 3
// resize.
void ApplicationDot::onWindowEnterFullScreen()
{
    evtkClickWindowInTopMenu(QStringLiteral("1"));
}

void ApplicationDot::onWindowMinimize()
{
    evtkClickWindowInTopMenu(QStringLiteral("2"));
}

void ApplicationDot::onWindowResized()
{
    evtkClickWindowInTopMenu(QStringLiteral("3"));
}
