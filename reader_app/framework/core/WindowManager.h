#pragma once

#include "framework/core/WindowOptions.h"

#include <QColor>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <Qt>

#include <functional>
#include <vector>

class WindowListener;

// The top-level window, as the page framework drives it. Geometry is in logical pixels.
// Listeners are called in the order they were added; one removed while the others are being
// told is not called any more.
class WindowManager {
public:
    virtual ~WindowManager();

    // Makes the window (hidden); calling it again does nothing.
    virtual void ensureInitialized() = 0;
    // Applies `options` and calls `ready` once the window can be shown, never synchronously.
    virtual void waitUntilReadyToShow(const WindowOptions &options, std::function<void()> ready) = 0;

    virtual void show() = 0;
    virtual void focus() = 0;

    virtual QRectF bounds() const = 0;
    virtual void setBounds(const QRectF &bounds, bool animate = false) = 0;
    virtual QSizeF size() const;
    virtual void setSize(const QSizeF &size, bool animate = false);
    virtual QPointF position() const;
    virtual void setPosition(const QPointF &position, bool animate = false);
    virtual void setMinimumSize(const QSizeF &size) = 0;

    virtual bool isResizable() const = 0;
    virtual void setResizable(bool resizable) = 0;
    virtual void setAlwaysOnTop(bool alwaysOnTop) = 0;
    // Hides the system title bar; on this platform the whole frame goes with it.
    virtual void setTitleBarHidden(bool hidden) = 0;
    virtual void setAsFrameless() = 0;
    virtual void setHasShadow(bool hasShadow) = 0;
    virtual void setBackgroundColor(const QColor &color) = 0;

    virtual bool isFullScreen() const = 0;
    virtual bool isMaximized() const = 0;
    virtual void setFullScreen(bool fullScreen) = 0;
    // Maximised, the window manager gives the window its size; back to normal, the bounds it
    // had before.
    virtual void setMaximized(bool maximized) = 0;
    virtual void minimize() = 0;

    // Hands the pressed pointer to the system to move or resize the window; true when the
    // system took it, and with it the button's release, which the window then never sees.
    virtual bool startDragging() = 0;
    virtual bool startResizing(Qt::Edges edges) = 0;
    // Whether the left button is held now, as the window system has it: ahead of the events the
    // application has read when it is busy. True where the system cannot be asked.
    virtual bool isLeftButtonHeld() const;
    // Ends a move or resize the system took over, where it still runs after the button went up
    // (it took it too late): the window goes back and stops following the pointer. Nothing
    // happens where none runs.
    virtual void cancelMoveResize();

    virtual double devicePixelRatio() const = 0;
    // The usable area of every screen (without panels and docks).
    virtual QList<QRectF> screenFrames() const = 0;

    void addListener(WindowListener *listener);
    void removeListener(WindowListener *listener);
    bool hasListener(WindowListener *listener) const;

protected:
    void notifyListeners(void (WindowListener::*callback)());

private:
    std::vector<WindowListener *> _listeners;
};
