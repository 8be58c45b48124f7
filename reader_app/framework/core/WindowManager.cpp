/*
 * Size and position are built on the subclass's bounds. The listener list is kept here, and the
 * subclass's window events reach it through notifyListeners.
 */
#include "framework/core/WindowManager.h"

#include "framework/core/WindowListener.h"

#include <algorithm>

WindowManager::~WindowManager() = default;

QSizeF WindowManager::size() const
{
    return bounds().size();
}

void WindowManager::setSize(const QSizeF &size, bool animate)
{
    // setSize keeps the top-left corner, and setPosition keeps the size.
    setBounds(QRectF(bounds().topLeft(), size), animate);
}

QPointF WindowManager::position() const
{
    return bounds().topLeft();
}

void WindowManager::setPosition(const QPointF &position, bool animate)
{
    setBounds(QRectF(position, bounds().size()), animate);
}

bool WindowManager::isLeftButtonHeld() const
{
    return true;
}

void WindowManager::cancelMoveResize()
{
}

void WindowManager::addListener(WindowListener *listener)
{
    // Null and a listener already present are ignored, so each listener is held at most once.
    if (listener && !hasListener(listener))
        _listeners.push_back(listener);
}

void WindowManager::removeListener(WindowListener *listener)
{
    std::erase(_listeners, listener);
}

bool WindowManager::hasListener(WindowListener *listener) const
{
    return std::find(_listeners.begin(), _listeners.end(), listener) != _listeners.end();
}

void WindowManager::notifyListeners(void (WindowListener::*callback)())
{
    // The loop walks a copy because a callback may change the list. A listener removed meanwhile
    // is skipped by the check below; one added is first called at the next event.
    const std::vector<WindowListener *> snapshot = _listeners;
    for (WindowListener *listener : snapshot) {
        if (hasListener(listener))
            (listener->*callback)();
    }
}
