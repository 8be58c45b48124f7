/*
 * Holds the right sidebar's state: which panel is shown, the last one hidden and the panel's
 * width. Every change is first published to bound listeners and then broadcast to ISidebarEvent
 * handlers through the delegator. Width changes come from a drag sequence: dragStart, then
 * dragUpdate for each move, then dragEnd. The remaining methods forward to appearance listeners,
 * send tracking events or write log lines.
 */
#include "business/home/main/modules/rightSidebar/RightSidebarViewModel.h"

#include "business/home/main/base/appearance/AppearanceViewModelInterface.h"
#include "business/home/main/modules/rightSidebar/ISidebarEvent.h"
#include "business/home/main/titleBar/TitleBarDot.h"
#include "framework/bind/BusinessDelegator.h"
#include "framework/utils/Console.h"

#include <algorithm>

RightSidebarViewModel::RightSidebarViewModel(QObject *parent)
    : BaseChangeNotifier(parent)
{
    // The starting width is broadcast once after a delay, so handlers registered after
    // construction still receive it.
    _initialWidth.start(kInitialWidthDelayMs, [this] { updateSideBarWidth(_sideBarWidth); });
}

void RightSidebarViewModel::showOrHide(int index)
{
    int hidden = -1;
    int shown = -1;
    // The same panel again hides the sidebar and remembers it. Another panel replaces the current
    // one, and the replaced panel gets no hide message.
    if (index == _showIndex) {
        _lastShowIndex = index;
        _showIndex = -1;
        hidden = index;
    } else {
        _showIndex = index;
        shown = index;
    }
    // Bound listeners see the new index before any event is sent.
    notifyListeners();
    BusinessDelegator *d = delegator();
    // Without a delegator the state still changes, but no events go out.
    if (!d)
        return;
    if (hidden != -1) {
        for (ISidebarEvent *event : d->dispatchEvent<ISidebarEvent>())
            event->showStatusChanged(hidden, false);
    }
    if (shown != -1) {
        for (ISidebarEvent *event : d->dispatchEvent<ISidebarEvent>())
            event->showStatusChanged(shown, true);
    }
}

void RightSidebarViewModel::hide(int index)
{
    // Toggling the shown panel always hides it, so this never shows anything.
    if (index == _showIndex)
        showOrHide(index);
}

void RightSidebarViewModel::updateSideBarWidth(double width)
{
    _sideBarWidth = width;
    notifyListeners();
    if (BusinessDelegator *d = delegator()) {
        for (ISidebarEvent *event : d->dispatchEvent<ISidebarEvent>())
            event->sidebarWidthChanged(width);
    }
}

double RightSidebarViewModel::clampWidth(double width)
{
    return std::clamp(width, kMinWidth, kMaxWidth);
}

void RightSidebarViewModel::dragStart(double x)
{
    _dragStartX = x;
}

void RightSidebarViewModel::dragUpdate(double x)
{
    // Dragging to the left widens the panel.
    updateSideBarWidth(clampWidth(_dragStartWidth + _dragStartX - x));
}

void RightSidebarViewModel::dragEnd()
{
    // The next drag measures from this width; without it, it would start again from the width
    // before this drag.
    _dragStartWidth = _sideBarWidth;
}

void RightSidebarViewModel::hiddenFontSelectWidget()
{
    if (BusinessDelegator *d = delegator()) {
        // Every registered appearance handler is asked to hide its font selection.
        for (AppearanceViewModelInterface *appearance : d->dispatchEvent<AppearanceViewModelInterface>())
            appearance->hiddenFontSelect();
    }
}

void RightSidebarViewModel::trackTitleButton(int page) const
{
    // The event carries "1" while any panel is shown at the time of the call and "0" while hidden;
    // page values outside the three panels send nothing.
    const QString ev = _showIndex != -1 ? QStringLiteral("1") : QStringLiteral("0");
    switch (page) {
    case kChapterPage:
        TitleBarDot::evtkClickBookselfInTopMenu(ev);
        break;
    case kSettingsPage:
        TitleBarDot::evtkClickSettingInTopMenu(ev);
        break;
    case kSearchPage:
        TitleBarDot::evtkClickSearchInTopMenu(ev);
        break;
    default:
        break;
    }
}

void RightSidebarViewModel::slideEnded() const
{
    // Any index other than the three panels, -1 included, logs the sidebar as closed.
    switch (_showIndex) {
    case kChapterPage:
        Console::log(QStringLiteral("[RightSidebar] opened chapters"));
        break;
    case kSettingsPage:
        Console::log(QStringLiteral("[RightSidebar] opened settings"));
        break;
    case kSearchPage:
        Console::log(QStringLiteral("[RightSidebar] opened search"));
        break;
    default:
        Console::log(QStringLiteral("[RightSidebar] closed"));
        break;
    }
}
