/*
 * Moves the window by the pointer's travel: pointerDown records the pointer and window positions,
 * and each move adds the travel since then to the recorded window position.
 */
#include "framework/widget/RequireMovable.h"

#include "framework/core/WindowManager.h"

RequireMovable::RequireMovable(WindowManager &windowManager, QObject *parent)
    : QObject(parent)
    , _windowManager(windowManager)
{
}

void RequireMovable::setEnabled(bool enabled)
{
    if (_enabled == enabled)
        return;
    _enabled = enabled;
    emit enabledChanged();
}

void RequireMovable::pointerDown(QPointF position)
{
    _down = Down{position, _windowManager.position()};
}

bool RequireMovable::pointerMove(QPointF position)
{
    return moveWindow(position);
}

bool RequireMovable::moveWindow(QPointF position)
{
    if (!_enabled || _moving || !_down)
        return false;
    // Example: down at (100,100) with the window at (50,50), a pointer at (130,90) places the
    // window at (80,40).
    const QPointF place = _down->window + (position - _down->pointer);
    if (place == _windowManager.position())
        return false;
    _moving = true;
    _windowManager.setPosition(place);
    _moving = false;
    return true;
}

void RequireMovable::reset()
{
    _down.reset();
}
