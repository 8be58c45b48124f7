#pragma once

#include <QPointF>
#include <QStringList>

// Input from the keyboard and mouse hooks, forwarded by the input hub in registration order.
class HardWareViewModelEvent {
public:
    virtual ~HardWareViewModelEvent() = default;
    // Decimal Windows virtual-key codes, held modifiers first ("16", "17", "18").
    virtual void virtualKeyDown(const QStringList &keys) { (void)keys; }
    virtual void leftMouseDown() {}
    virtual void leftMouseUp() {}
    // Logical pixels in the window's client area.
    virtual void rightMouseDown(QPointF position) { (void)position; }
    virtual void rightMouseUp() {}
    virtual void mouseMove() {}
    virtual void leftMouseDragged() {}
    virtual void rightMouseDragged() {}
    virtual void mouseWheelMove() {}
};
