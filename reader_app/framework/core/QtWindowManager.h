#pragma once

#include "framework/core/TimeSource.h"
#include "framework/core/WindowManager.h"

#include <QObject>
#include <QPointer>
#include <QPoint>
#include <QSize>

#include <memory>
#include <optional>
#include <vector>

class QQuickWindow;
class QScreen;

// The window manager over the application's one top-level Qt Quick window. Without a system
// title bar the window is frameless here, so the page container draws its own resize edges and
// move areas and hands presses to `startResizing` and `startDragging`.
class QtWindowManager : public QObject, public WindowManager {
    Q_OBJECT

public:
    // A user's resize is reported once, when no new size came for this long.
    static constexpr qint64 kResizeSettleMs = 500;
    // Maximising and full screen are told once the size they bring has come, this long after
    // its last step: a listener asking for the size then sees the new one.
    static constexpr qint64 kStateSettleMs = 100;
    // A window manager acts on a state the application asked for when it gets to it, a busy one
    // late. A state whose size has not come by then is told with the size there is (it may bring
    // none), and a size that comes later still is told as a resize.
    static constexpr qint64 kStateSizeWaitMs = 5000;

    // The manager of the application window; its window is released when the application quits.
    static QtWindowManager &instance();

    explicit QtWindowManager(QObject *parent = nullptr);
    ~QtWindowManager() override;

    // Null until `ensureInitialized`.
    QQuickWindow *window() const;

    void ensureInitialized() override;
    void waitUntilReadyToShow(const WindowOptions &options, std::function<void()> ready) override;
    void show() override;
    void focus() override;
    QRectF bounds() const override;
    void setBounds(const QRectF &bounds, bool animate = false) override;
    void setMinimumSize(const QSizeF &size) override;
    bool isResizable() const override { return _resizable; }
    void setResizable(bool resizable) override;
    void setAlwaysOnTop(bool alwaysOnTop) override;
    void setTitleBarHidden(bool hidden) override;
    void setAsFrameless() override;
    void setHasShadow(bool hasShadow) override;
    bool hasShadow() const { return _hasShadow; }
    void setBackgroundColor(const QColor &color) override;
    bool isFullScreen() const override;
    bool isMaximized() const override;
    void setFullScreen(bool fullScreen) override;
    void setMaximized(bool maximized) override;
    void minimize() override;
    bool startDragging() override;
    bool startResizing(Qt::Edges edges) override;
    bool isLeftButtonHeld() const override;
    void cancelMoveResize() override;
    // To the device pixel on X11, where a window at a scale above 1 can stand between two
    // logical pixels (a half at scale 2): a window placed by the pointer's way goes as far as
    // the pointer. `bounds` keeps Qt's whole logical pixels.
    QPointF position() const override;
    void setPosition(const QPointF &position, bool animate = false) override;
    double devicePixelRatio() const override;
    QList<QRectF> screenFrames() const override;

    // Drops the window (and the views in it); the next `ensureInitialized` makes a new one.
    void releaseWindow();

    // A screen's usable area in logical pixels as a window may fill it. Qt rounds a screen's
    // logical size to whole pixels, so at a fractional scale a window of that size can come out
    // a device pixel larger than the screen (683 x 1.5 = 1024.5 on a 1024 pixel wide screen);
    // the size is cut to the largest that the rounding keeps inside. At a whole scale the
    // logical size is the screen's exactly, and so is the frame.
    static QRectF windowFrameOf(const QRect &available, double devicePixelRatio);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The pointer as the X server has it now, for the window: nothing without an X server or
    // a native window.
    struct ServerPointer {
        bool leftHeld = false;
        // The window's top-left corner on the screen, in device pixels; nothing when the
        // pointer is on another screen.
        std::optional<QPoint> windowOrigin;
        quint32 root = 0;
    };
    std::optional<ServerPointer> _serverPointer() const;
    // Logical pixels of the window's screen to device pixels of the X server, and back.
    QPointF _logicalOf(QPoint device) const;
    QPoint _deviceOf(QPointF logical) const;

    void _onWindowStateChanged(Qt::WindowStates states);
    void _watchScreen(QScreen *screen);
    // The application sets the window's size itself: that size is no user's resize.
    void _expectOwnSize(const QSize &size);
    void _onResized();
    void _onResizeSettled();

    std::unique_ptr<QQuickWindow> _window;
    bool _resizable = true;
    bool _hasShadow = true;
    Qt::WindowStates _states = Qt::WindowNoState;
    QPointer<QScreen> _screen;
    QMetaObject::Connection _screenLogicalDpi;
    QMetaObject::Connection _screenPhysicalDpi;
    Timer _resizeSettle;
    // The size the application set or a state change left; a settled size that differs from it
    // is a user's resize.
    QSize _knownSize;
    bool _stateChanged = false;
    // The maximise and full-screen notices held until the state's size has settled, for as long
    // as kStateSizeWaitMs.
    std::vector<void (WindowListener::*)()> _heldStateNotices;
    Timer _stateSizeWait;
    // The X server's name of _NET_WM_MOVERESIZE, once asked.
    mutable quint32 _moveResizeAtom = 0;
};
