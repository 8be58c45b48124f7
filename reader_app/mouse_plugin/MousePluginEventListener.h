#pragma once

#include <QPointF>

#include <memory>

// Told of the mouse actions that the mouse hook reports. Positions are in logical pixels of the
// foreground window's client area.
class MousePluginEventListener {
public:
    MousePluginEventListener() = default;
    // A copy is a listener of its own: it does not share the original's lifetime.
    MousePluginEventListener(const MousePluginEventListener &) {}
    MousePluginEventListener &operator=(const MousePluginEventListener &) { return *this; }
    virtual ~MousePluginEventListener() = default;

    virtual void leftMouseDown(QPointF position) = 0;
    virtual void leftMouseUp(QPointF position) = 0;
    virtual void rightMouseDown(QPointF position) = 0;
    virtual void rightMouseUp(QPointF position) = 0;
    virtual void mouseMove(QPointF position) = 0;
    virtual void leftMouseDragged(QPointF position) = 0;
    virtual void rightMouseDragged(QPointF position) = 0;
    // The wheel's direction and distance are not reported.
    virtual void mouseWheelMove() = 0;

    // Expires when the listener goes, so the wrapper never calls into a destroyed object.
    std::weak_ptr<const void> lifetime() const { return _lifetime; }

private:
    std::shared_ptr<const char> _lifetime = std::make_shared<const char>();
};
