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
    _downPosition = position;
}

void RequireMovable::pointerMove(QPointF position)
{
    moveWindow(position);
}

void RequireMovable::moveWindow(QPointF position)
{
    if (!_enabled || _moving || !_downPosition || position == *_downPosition)
        return;
    _moving = true;
    const QPointF offset = position - *_downPosition;
    _windowManager.setPosition(_windowManager.bounds().topLeft() + offset);
    _moving = false;
}

void RequireMovable::reset()
{
    _downPosition.reset();
}
