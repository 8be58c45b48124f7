/*
 * Lengthens notched mouse-wheel steps on one watched list by setting its contentY directly. attach
 * installs this object as an event filter on the list, eventFilter picks out wheel events on it,
 * and isNotchedWheel together with the `enabled` callback decides whether _step takes over. _step
 * turns the notches into a distance of the list's own line step plus kExtraStep and clamps it to
 * the list's scroll range. Returning false leaves the event to the list's own wheel handling.
 */
#include "business/home/main/modules/reader/viewModel/module/readerScroll/WheelScrollListener.h"

#include <QGuiApplication>
#include <QInputDevice>
#include <QQuickItem>
#include <QStyleHints>
#include <QWheelEvent>

#include <algorithm>
#include <cstdio>

WheelScrollListener::WheelScrollListener(std::function<bool()> enabled, QObject *parent)
    : QObject(parent), _enabled(std::move(enabled))
{
}

WheelScrollListener::~WheelScrollListener()
{
    // The QPointer is null once the list is destroyed, so no filter is removed from a dead item.
    if (_flickable)
        _flickable->removeEventFilter(this);
}

void WheelScrollListener::attach(QQuickItem *flickable)
{
    // Attaching the same item again would otherwise remove and reinstall the filter.
    if (_flickable == flickable)
        return;
    if (_flickable)
        _flickable->removeEventFilter(this);
    _flickable = flickable;
    if (_flickable)
        _flickable->installEventFilter(this);
}

bool WheelScrollListener::isNotchedWheel(const QWheelEvent &event)
{
    const int delta = event.angleDelta().y();
    // Only whole multiples of a notch count: 240 passes, 60 or 0 do not.
    if (delta == 0 || delta % kNotch != 0)
        return false;
    // Pixel deltas or scroll phases mean a touchpad-like source, which the list already scrolls
    // smoothly.
    if (!event.pixelDelta().isNull() || event.phase() != Qt::NoScrollPhase)
        return false;
    const QInputDevice *device = event.device();
    // An event with no device is treated as coming from a wheel.
    return !(device && device->type() == QInputDevice::DeviceType::TouchPad);
}

double WheelScrollListener::lineStep()
{
    // With the usual three lines per notch this gives 72 pixels; a setting of zero or less still
    // gives one line, 24 pixels.
    return kLineStep * std::max(1, QGuiApplication::styleHints()->wheelScrollLines());
}

bool WheelScrollListener::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != _flickable || event->type() != QEvent::Wheel)
        return QObject::eventFilter(watched, event);
    auto *wheel = static_cast<QWheelEvent *>(event);
    std::printf("scrollDirection\nmouseWheelMove scrollDirection %s \n",
                wheel->angleDelta().y() > 0 ? "ScrollDirection.forward" : "ScrollDirection.reverse");
    std::fflush(stdout);
    // Returning false lets the list scroll by its own amount.
    if (!isNotchedWheel(*wheel) || (_enabled && !_enabled()))
        return false;
    return _step(*wheel);
}

bool WheelScrollListener::_step(const QWheelEvent &event)
{
    QQuickItem *list = _flickable;
    // A non-interactive list, or one already destroyed, keeps its usual handling.
    if (!list || !list->property("interactive").toBool())
        return false;
    // Positive angles turn the wheel away from the user: towards the start of the book.
    const double notches = double(event.angleDelta().y()) / kNotch;
    // Example: an angle of 240 with three lines per notch gives 2 notches and -2 × (72 + 100) =
    // -344, towards the end of the book.
    const double distance = -notches * (lineStep() + kExtraStep);
    const double originY = list->property("originY").toDouble();
    const double minY = originY - list->property("topMargin").toDouble();
    // The max keeps maxY no lower than minY when the content is shorter than the list, so the
    // clamp below stays valid.
    const double maxY = std::max(minY, originY + list->property("contentHeight").toDouble()
                                           + list->property("bottomMargin").toDouble() - list->height());
    const double from = list->property("contentY").toDouble();
    const double target = std::clamp(from + distance, minY, maxY);
    std::printf("mouseWheelMove scrollEnd\n");
    std::fflush(stdout);
    if (target != from)
        list->setProperty("contentY", target);
    // The event is consumed even when the target equals contentY at an edge, so the list does not
    // scroll it again.
    return true;
}
