/*
 * Implements a window manager double that keeps bounds, flags and screens in memory and appends
 * each call to `_calls` as text, such as "setMaximized(true)", which `callsNamed` filters by name.
 * Geometry set by the app fires listener callbacks only when `reportsOwnChanges` is on, while
 * `userMovesTo` and `userResizesTo` always fire them. `waitUntilReadyToShow` stores its callback
 * until the test calls `becomeReady`.
 */
#include "fakes/FakeWindowManager.h"

#include "framework/core/WindowListener.h"

#include <QDebug>

namespace {

// Renders any value QDebug can print into a QString without added spaces or quotes, for use inside
// recorded call texts.
template <typename T>
QString text(const T &value)
{
    QString out;
    QDebug(&out).nospace().noquote() << value;
    return out;
}

// An exact non-template match, so bool arguments are written as true or false by this function
// instead of through QDebug.
QString text(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

FakeWindowManager::FakeWindowManager()
    : _bounds(0, 0, 1024, 768)
    , _screens{QRectF(0, 0, 1920, 1080)}
{
}

void FakeWindowManager::ensureInitialized()
{
    initialized = true;
    _calls << QStringLiteral("ensureInitialized()");
}

void FakeWindowManager::waitUntilReadyToShow(const WindowOptions &options, std::function<void()> ready)
{
    readyOptions = options;
    _bounds.setSize(options.size);
    minimumSize = options.minimumSize;
    // Or-ed with the current flag, so a frameless state set earlier is kept when the options do
    // not hide the title bar.
    frameless = frameless || options.titleBarHidden;
    _ready = std::move(ready);
    _calls << QStringLiteral("waitUntilReadyToShow(") + text(options.size) + QLatin1Char(')');
}

void FakeWindowManager::becomeReady()
{
    // The callback is taken out before it runs, so a second `becomeReady` does nothing, and the
    // callback may store a new one without it being overwritten.
    if (auto ready = std::exchange(_ready, {}))
        ready();
}

void FakeWindowManager::show()
{
    visible = true;
    _calls << QStringLiteral("show()");
}

void FakeWindowManager::focus()
{
    focused = true;
    _calls << QStringLiteral("focus()");
}

void FakeWindowManager::setBounds(const QRectF &bounds, bool animate)
{
    const QRectF before = _bounds;
    _bounds = bounds;
    _calls << QStringLiteral("setBounds(") + text(bounds) + (animate ? QStringLiteral(", animated)") : QStringLiteral(")"));
    // Each event fires only when its part changed: moving from (0,0) to (10,0) at the same size
    // fires only onWindowMoved.
    if (reportsOwnChanges && before.topLeft() != bounds.topLeft())
        fire(&WindowListener::onWindowMoved);
    if (reportsOwnChanges && before.size() != bounds.size())
        fire(&WindowListener::onWindowResized);
}

void FakeWindowManager::setMaximized(bool maximized)
{
    _calls << QStringLiteral("setMaximized(") + text(maximized) + QLatin1Char(')');
    // As a window manager does: the screen's area, then the bounds from before.
    if (maximized && !_maximized && !_screens.isEmpty()) {
        // Bounds are saved only on a change from normal to maximised, so maximising twice keeps
        // the first saved bounds. With no screens, the bounds stay as they are but the flag is
        // still set.
        _normalBounds = _bounds;
        _bounds = _screens.first();
    } else if (!maximized && _maximized && _normalBounds) {
        // Restoring clears the saved bounds. Without them, for example after `setMaximizedState`,
        // the bounds are left unchanged.
        _bounds = *std::exchange(_normalBounds, std::nullopt);
    }
    _maximized = maximized;
}

void FakeWindowManager::setMinimumSize(const QSizeF &size)
{
    minimumSize = size;
    _calls << QStringLiteral("setMinimumSize(") + text(size) + QLatin1Char(')');
}

void FakeWindowManager::setResizable(bool resizable)
{
    _resizable = resizable;
    _calls << QStringLiteral("setResizable(%1)").arg(text(resizable));
}

void FakeWindowManager::setAlwaysOnTop(bool onTop)
{
    alwaysOnTop = onTop;
    _calls << QStringLiteral("setAlwaysOnTop(%1)").arg(text(onTop));
}

void FakeWindowManager::setTitleBarHidden(bool hidden)
{
    frameless = hidden;
    _calls << QStringLiteral("setTitleBarHidden(%1)").arg(text(hidden));
}

void FakeWindowManager::setAsFrameless()
{
    frameless = true;
    _calls << QStringLiteral("setAsFrameless()");
}

void FakeWindowManager::setHasShadow(bool shadow)
{
    hasShadow = shadow;
    _calls << QStringLiteral("setHasShadow(%1)").arg(text(shadow));
}

void FakeWindowManager::setBackgroundColor(const QColor &color)
{
    backgroundColor = color;
    _calls << QStringLiteral("setBackgroundColor(") + color.name(QColor::HexArgb) + QLatin1Char(')');
}

void FakeWindowManager::setFullScreen(bool fullScreen)
{
    _fullScreen = fullScreen;
    _calls << QStringLiteral("setFullScreen(%1)").arg(text(fullScreen));
}

void FakeWindowManager::minimize()
{
    _calls << QStringLiteral("minimize()");
}

bool FakeWindowManager::startDragging()
{
    _calls << QStringLiteral("startDragging()");
    // Tests choose the answer through `systemTakesPointer`, to say whether the system took over
    // the pointer.
    return systemTakesPointer;
}

bool FakeWindowManager::startResizing(Qt::Edges edges)
{
    _calls << QStringLiteral("startResizing(%1)").arg(int(edges));
    return systemTakesPointer;
}

void FakeWindowManager::cancelMoveResize()
{
    _calls << QStringLiteral("cancelMoveResize()");
}

// Unlike `setBounds`, user changes always notify listeners, whatever `reportsOwnChanges` says.
void FakeWindowManager::userMovesTo(const QPointF &position)
{
    _bounds.moveTopLeft(position);
    fire(&WindowListener::onWindowMoved);
}

void FakeWindowManager::userResizesTo(const QSizeF &size)
{
    _bounds.setSize(size);
    fire(&WindowListener::onWindowResized);
}

void FakeWindowManager::fire(void (WindowListener::*callback)())
{
    notifyListeners(callback);
}

QStringList FakeWindowManager::callsNamed(const QString &name) const
{
    QStringList found;
    for (const QString &call : _calls) {
        // The name must be followed directly by '(', so "set" does not match "setBounds(...)" and
        // only whole call names match.
        if (call.startsWith(name + QLatin1Char('(')))
            found << call;
    }
    return found;
}
