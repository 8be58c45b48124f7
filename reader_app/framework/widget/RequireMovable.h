#pragma once

#include <QObject>
#include <QPointF>

#include <optional>

class WindowManager;

// Drags the window by the page content: the view reports where the pointer went down and where
// it moves, and the window follows by the same offset, so the pointer stays on the spot it
// pressed. Nothing moves while it is disabled (the page is not movable, or a control inside it
// is pressed).
class RequireMovable : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool enabled READ enabled NOTIFY enabledChanged)

public:
    explicit RequireMovable(WindowManager &windowManager, QObject *parent = nullptr);

    bool enabled() const { return _enabled; }
    void setEnabled(bool enabled);

    // Positions within the page content.
    Q_INVOKABLE void pointerDown(QPointF position);
    Q_INVOKABLE void pointerMove(QPointF position);
    void moveWindow(QPointF position);

    // Forgets the pointer-down position: a drag stops when the content is rebuilt.
    void reset();

signals:
    void enabledChanged();

private:
    WindowManager &_windowManager;
    bool _enabled = false;
    std::optional<QPointF> _downPosition;
    bool _moving = false;
};
