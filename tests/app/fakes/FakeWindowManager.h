#pragma once

#include "framework/core/WindowManager.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// A window that exists only as state: records every call in order, lets the test fire window
// events, and has screens and a pixel ratio of the test's choosing.
class FakeWindowManager : public WindowManager {
public:
    FakeWindowManager();

    void ensureInitialized() override;
    void waitUntilReadyToShow(const WindowOptions &options, std::function<void()> ready) override;
    void show() override;
    void focus() override;
    QRectF bounds() const override { return _bounds; }
    void setBounds(const QRectF &bounds, bool animate = false) override;
    void setMinimumSize(const QSizeF &size) override;
    bool isResizable() const override { return _resizable; }
    void setResizable(bool resizable) override;
    void setAlwaysOnTop(bool alwaysOnTop) override;
    void setTitleBarHidden(bool hidden) override;
    void setAsFrameless() override;
    void setHasShadow(bool hasShadow) override;
    void setBackgroundColor(const QColor &color) override;
    bool isFullScreen() const override { return _fullScreen; }
    bool isMaximized() const override { return _maximized; }
    void setFullScreen(bool fullScreen) override;
    void setMaximized(bool maximized) override;
    void minimize() override;
    bool startDragging() override;
    bool startResizing(Qt::Edges edges) override;
    bool isLeftButtonHeld() const override { return leftButtonHeld; }
    void cancelMoveResize() override;
    double devicePixelRatio() const override { return _pixelRatio; }
    QList<QRectF> screenFrames() const override { return _screens; }

    // The window reports that it can be shown (the real one does so on a later turn).
    void becomeReady();

    // The user moved or resized the window, or it reached another screen.
    void userMovesTo(const QPointF &position);
    void userResizesTo(const QSizeF &size);
    void fire(void (WindowListener::*callback)());

    void setScreens(QList<QRectF> screens) { _screens = std::move(screens); }
    void setPixelRatio(double ratio) { _pixelRatio = ratio; }
    void setFullScreenState(bool fullScreen) { _fullScreen = fullScreen; }
    // The window manager maximised the window (or restored it).
    void setMaximizedState(bool maximized) { _maximized = maximized; }

    // Calls in order, as "name(arguments)".
    const QStringList &calls() const { return _calls; }
    QStringList callsNamed(const QString &name) const;
    void clearCalls() { _calls.clear(); }

    // Like a window that reports its own moves and resizes while they are being made.
    bool reportsOwnChanges = false;
    // Like a system with a window manager, which takes the pointer to move or resize.
    bool systemTakesPointer = true;
    // The left button as the window system has it now, which may be ahead of the events the
    // test has sent (the app read them late).
    bool leftButtonHeld = true;

    bool initialized = false;
    bool visible = false;
    bool focused = false;
    bool alwaysOnTop = false;
    bool frameless = false;
    bool hasShadow = false;
    QSizeF minimumSize;
    QColor backgroundColor;
    WindowOptions readyOptions;

private:
    QRectF _bounds;
    bool _resizable = true;
    bool _fullScreen = false;
    bool _maximized = false;
    // The bounds before `setMaximized` maximised it.
    std::optional<QRectF> _normalBounds;
    double _pixelRatio = 1.0;
    QList<QRectF> _screens;
    std::function<void()> _ready;
    QStringList _calls;
};
