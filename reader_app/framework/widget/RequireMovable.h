#pragma once

#include <QObject>
#include <QPointF>

#include <optional>

class WindowManager;

// Drags the window by the page content: the page container reports where the pointer went down
// and where it moves, and the window follows by the same offset, so the pointer stays on the
// spot it pressed. Nothing moves while it is disabled (the page is not movable, or a control
// inside it is pressed).
class RequireMovable : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool enabled READ enabled NOTIFY enabledChanged)

public:
    explicit RequireMovable(WindowManager &windowManager, QObject *parent = nullptr);

    bool enabled() const { return _enabled; }
    void setEnabled(bool enabled);

    // Positions on the screen. The window is placed by the pointer's way from where it went
    // down, never by positions within the window: under a window manager the window lags
    // behind the places asked of it, and positions measured in it would make it overshoot.
    void pointerDown(QPointF position);
    // True when the window moved.
    bool pointerMove(QPointF position);
    bool moveWindow(QPointF position);

    // Forgets the pointer-down position: a drag stops when the content is rebuilt.
    void reset();

signals:
    void enabledChanged();

private:
    struct Down {
        QPointF pointer;
        QPointF window;
    };

    WindowManager &_windowManager;
    bool _enabled = false;
    std::optional<Down> _down;
    bool _moving = false;
};
