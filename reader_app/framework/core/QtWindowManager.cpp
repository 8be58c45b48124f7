/*
 * Owns the application's single QQuickWindow and turns its Qt signals and events into
 * WindowListener notices. `ensureInitialized` creates and wires the window; an event filter turns
 * moves into notices and resizes into a settle timer, so a drag's stream of sizes becomes one
 * `onWindowResized`. Sizes the application sets itself are recorded in `_knownSize` first, so they
 * announce nothing; maximise and full-screen notices are held until the state's size arrives or a
 * wait runs out. On X11 it queries the pointer and moves or cancels moves through xcb, falling
 * back to the `WindowManager` base elsewhere. `releaseWindow` undoes the wiring on `aboutToQuit`
 * and in the destructor.
 */
#include "framework/core/QtWindowManager.h"

#include "framework/core/TimeSource.h"
#include "framework/core/WindowListener.h"
#include "framework/utils/Console.h"

#include <QEvent>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QScreen>
#include <QSurfaceFormat>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <utility>

namespace {

// The application's connection to the X server; null on any other window system.
xcb_connection_t *applicationX11Connection()
{
    // The native interface is null under any other platform, so every xcb path below first checks
    // for a connection.
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

// xcb replies are allocated with malloc; this frees them with `std::free` when they go out of
// scope.
template <typename Reply>
using XcbReply = std::unique_ptr<Reply, decltype(&std::free)>;

// The X server's answer, or null when it answered with an error (which is dropped).
template <typename Reply>
XcbReply<Reply> xcbAnswer(Reply *reply, xcb_generic_error_t *error)
{
    // The error is freed at once; callers only tell a null reply from a real one.
    std::free(error);
    return XcbReply<Reply>(reply, &std::free);
}

// _NET_WM_MOVERESIZE's direction that ends the move or resize under way.
constexpr quint32 kMoveResizeCancel = 11;

// A window's states for the log: "maximised", "minimised and maximised", "normal".
QString statesText(Qt::WindowStates states)
{
    QStringList names;
    if (states.testFlag(Qt::WindowMinimized))
        names.append(QStringLiteral("minimised"));
    if (states.testFlag(Qt::WindowMaximized))
        names.append(QStringLiteral("maximised"));
    if (states.testFlag(Qt::WindowFullScreen))
        names.append(QStringLiteral("full screen"));
    // Flags are joined in a fixed order: minimised and maximised together give "minimised and
    // maximised".
    return names.isEmpty() ? QStringLiteral("normal") : names.join(QStringLiteral(" and "));
}

QString sizeText(const QSize &size)
{
    return QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
}

} // namespace

QtWindowManager &QtWindowManager::instance()
{
    // Lives for the process; its window must go before the application object does.
    static QtWindowManager *manager = [] {
        auto *made = new QtWindowManager();
        if (auto *app = QCoreApplication::instance())
            QObject::connect(app, &QCoreApplication::aboutToQuit, made,
                             [made] { made->releaseWindow(); });
        return made;
    }();
    return *manager;
}

QtWindowManager::QtWindowManager(QObject *parent)
    : QObject(parent)
{
}

QtWindowManager::~QtWindowManager()
{
    releaseWindow();
}

QQuickWindow *QtWindowManager::window() const
{
    return _window.get();
}

void QtWindowManager::ensureInitialized()
{
    if (_window)
        return;
    _window = std::make_unique<QQuickWindow>();
    // An alpha channel, so the transparent background set while the page is switched in shows
    // the desktop rather than black.
    QSurfaceFormat format = _window->format();
    // Eight alpha bits per pixel.
    format.setAlphaBufferSize(8);
    _window->setFormat(format);
    _window->setTitle(QStringLiteral("Quorvel听书"));
    // Qt scales the unset base size (-1 x -1) with the size increment it hints at a scale
    // above 1, and a window manager that reads the -2 unsigned (fluxbox) makes the window
    // 65534 pixels square. No base is what the window means.
    _window->setBaseSize(QSize(0, 0));
    // The filter and `_states` are set before any signal can arrive, so the first state change is
    // compared with the real starting states.
    _window->installEventFilter(this);
    _states = _window->windowStates();
    connect(_window.get(), &QWindow::activeChanged, this, [this] {
        notifyListeners(_window->isActive() ? &WindowListener::onWindowFocus
                                            : &WindowListener::onWindowBlur);
    });
    connect(_window.get(), &QWindow::windowStateChanged, this,
            [this] { _onWindowStateChanged(_window->windowStates()); });
    connect(_window.get(), &QWindow::screenChanged, this, [this](QScreen *screen) {
        // The DPI watch moves to the new screen before listeners hear of it.
        _watchScreen(screen);
        notifyListeners(&WindowListener::onDpiChanged);
    });
    _watchScreen(_window->screen());
}

void QtWindowManager::releaseWindow()
{
    if (!_window)
        return;
    // Timers stop before the window goes, so no settle callback reads a destroyed window; held
    // notices are dropped, not delivered.
    _resizeSettle.stop();
    _stateSizeWait.stop();
    _heldStateNotices.clear();
    disconnect(_screenLogicalDpi);
    disconnect(_screenPhysicalDpi);
    _window->removeEventFilter(this);
    // Drops every connection from the window to this object; a second call returns early at the
    // null check.
    disconnect(_window.get(), nullptr, this, nullptr);
    _window.reset();
}

void QtWindowManager::waitUntilReadyToShow(const WindowOptions &options, std::function<void()> ready)
{
    ensureInitialized();
    // An empty size, either side zero or less, leaves the minimum as it is.
    if (!options.minimumSize.isEmpty())
        setMinimumSize(options.minimumSize);
    if (options.size.isValid()) {
        const QSize size(qRound(options.size.width()), qRound(options.size.height()));
        // Recorded before `resize`, so the Resize event that follows reads as the application's
        // own and notifies nobody.
        _expectOwnSize(size);
        _window->resize(size);
    }
    if (options.center) {
        if (QScreen *screen = _window->screen()) {
            QRect frame = _window->geometry();
            // The window's geometry, not counting any system frame, is centred on the screen's
            // available area, which leaves out panels.
            frame.moveCenter(screen->availableGeometry().center());
            _window->setPosition(frame.topLeft());
        }
    }
    _window->setFlag(Qt::Tool, options.skipTaskbar);
    if (options.titleBarHidden)
        setTitleBarHidden(true);
    // `ready` runs later from the timer, not inside this call; the QPointer skips it if the
    // manager is gone by then.
    TimeSource::current().startTimer(0, false, [self = QPointer<QtWindowManager>(this),
                                                ready = std::move(ready)] {
        if (self && ready)
            ready();
    });
}

void QtWindowManager::show()
{
    if (!_window)
        return;
    // The current size is recorded so that showing the window does not read as a user's resize.
    _expectOwnSize(_window->size());
    _window->show();
}

void QtWindowManager::focus()
{
    if (_window)
        _window->requestActivate();
}

QRectF QtWindowManager::bounds() const
{
    return _window ? QRectF(_window->geometry()) : QRectF();
}

void QtWindowManager::setBounds(const QRectF &bounds, bool animate)
{
    // Geometry is set directly in every case.
    Q_UNUSED(animate);
    if (!_window)
        return;
    _expectOwnSize(QSize(qRound(bounds.width()), qRound(bounds.height())));
    _window->setGeometry(QRect(qRound(bounds.left()), qRound(bounds.top()), qRound(bounds.width()),
                               qRound(bounds.height())));
}

void QtWindowManager::setMinimumSize(const QSizeF &size)
{
    if (!_window)
        return;
    // Rounded up so a fractional minimum is never shrunk: 300.2 becomes 301.
    const QSize minimum(int(std::ceil(size.width())), int(std::ceil(size.height())));
    // Qt grows a window smaller than its new minimum; example: size 280x600 with minimum 300x400
    // expects 300x600.
    _expectOwnSize(_window->size().expandedTo(minimum));
    _window->setMinimumSize(minimum);
}

void QtWindowManager::setResizable(bool resizable)
{
    // The window has no system frame to resize by; the container's edges follow this flag.
    _resizable = resizable;
}

void QtWindowManager::setAlwaysOnTop(bool alwaysOnTop)
{
    if (_window && _window->flags().testFlag(Qt::WindowStaysOnTopHint) != alwaysOnTop)
        _window->setFlag(Qt::WindowStaysOnTopHint, alwaysOnTop);
}

void QtWindowManager::setTitleBarHidden(bool hidden)
{
    if (_window && _window->flags().testFlag(Qt::FramelessWindowHint) != hidden)
        _window->setFlag(Qt::FramelessWindowHint, hidden);
}

void QtWindowManager::setAsFrameless()
{
    setTitleBarHidden(true);
}

void QtWindowManager::setHasShadow(bool hasShadow)
{
    // The compositor draws shadows here, if any; nothing to ask of the window.
    _hasShadow = hasShadow;
}

void QtWindowManager::setBackgroundColor(const QColor &color)
{
    if (_window)
        _window->setColor(color);
}

bool QtWindowManager::isFullScreen() const
{
    return _window && _window->windowStates().testFlag(Qt::WindowFullScreen);
}

bool QtWindowManager::isMaximized() const
{
    return _window && _window->windowStates().testFlag(Qt::WindowMaximized);
}

void QtWindowManager::setFullScreen(bool fullScreen)
{
    if (!_window || isFullScreen() == fullScreen)
        return;
    // Set before the request, so the resizes that follow get the longer settle and are not
    // reported as a user's resize.
    _stateChanged = true;
    if (fullScreen)
        _window->showFullScreen();
    else
        _window->showNormal();
}

void QtWindowManager::setMaximized(bool maximized)
{
    if (!_window || isMaximized() == maximized)
        return;
    _stateChanged = true;
    _window->setWindowStates(maximized ? _window->windowStates() | Qt::WindowMaximized
                                       : _window->windowStates() & ~Qt::WindowMaximized);
}

void QtWindowManager::minimize()
{
    if (_window)
        _window->showMinimized();
}

bool QtWindowManager::startDragging()
{
    // False with no window, or when the platform does not start the move.
    return _window && _window->startSystemMove();
}

bool QtWindowManager::startResizing(Qt::Edges edges)
{
    // Also false while `_resizable` is off, since the container's edges are the only way to
    // resize.
    return _window && _resizable && _window->startSystemResize(edges);
}

bool QtWindowManager::isLeftButtonHeld() const
{
    const std::optional<ServerPointer> pointer = _serverPointer();
    // With no answer from the server, such as off X11, the button is reported as held.
    return !pointer || pointer->leftHeld;
}

void QtWindowManager::cancelMoveResize()
{
    xcb_connection_t *connection = applicationX11Connection();
    const std::optional<ServerPointer> pointer = _serverPointer();
    if (!connection || !pointer)
        return;
    // The atom is looked up once and cached; a failed lookup leaves it unset and is tried again on
    // the next call.
    if (!_moveResizeAtom) {
        static const char name[] = "_NET_WM_MOVERESIZE";
        xcb_generic_error_t *error = nullptr;
        const auto atom = xcbAnswer(
            xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, sizeof name - 1, name), &error), error);
        if (!atom)
            return;
        _moveResizeAtom = atom->atom;
    }
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    // `_window` and its handle exist here: `_serverPointer` answers only when both do.
    message.window = xcb_window_t(_window->winId());
    message.type = _moveResizeAtom;
    // Slots 0 and 1, the pointer's coordinates, stay zero; slot 2 is the direction and slot 3 the
    // button.
    message.data.data32[2] = kMoveResizeCancel;
    message.data.data32[3] = XCB_BUTTON_INDEX_1;
    // From an application, as opposed to a pager.
    message.data.data32[4] = 1;
    // Sent to the root window with the substructure masks, as EWMH asks for messages to the window
    // manager.
    xcb_send_event(connection, 0, pointer->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&message));
    xcb_flush(connection);
}

QPointF QtWindowManager::position() const
{
    const std::optional<ServerPointer> pointer = _serverPointer();
    if (!pointer || !pointer->windowOrigin)
        return WindowManager::position();
    // The server's device-pixel origin is converted with the window's scale.
    return _logicalOf(*pointer->windowOrigin);
}

void QtWindowManager::setPosition(const QPointF &position, bool animate)
{
    xcb_connection_t *connection = applicationX11Connection();
    // Off X11, before the window exists or while it is hidden, the base class places it.
    if (!connection || !_window || !_window->handle() || !_window->isVisible()) {
        WindowManager::setPosition(position, animate);
        return;
    }
    // As Qt places a window, but to the device pixel.
    const QPoint device = _deviceOf(position);
    // Signed coordinates go through xcb's unsigned value list bit for bit, so -10 still reaches
    // the server as -10.
    const quint32 values[] = {quint32(qint32(device.x())), quint32(qint32(device.y()))};
    xcb_configure_window(connection, xcb_window_t(_window->winId()), XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y,
                         values);
    xcb_flush(connection);
}

std::optional<QtWindowManager::ServerPointer> QtWindowManager::_serverPointer() const
{
    xcb_connection_t *connection = applicationX11Connection();
    if (!connection || !_window || !_window->handle())
        return std::nullopt;
    xcb_generic_error_t *error = nullptr;
    const auto reply = xcbAnswer(
        xcb_query_pointer_reply(connection, xcb_query_pointer(connection, xcb_window_t(_window->winId())), &error),
        error);
    if (!reply)
        return std::nullopt;
    ServerPointer pointer;
    pointer.leftHeld = (reply->mask & XCB_BUTTON_MASK_1) != 0;
    pointer.root = reply->root;
    if (reply->same_screen)
        pointer.windowOrigin = QPoint(reply->root_x - reply->win_x, reply->root_y - reply->win_y);
    return pointer;
}

QPointF QtWindowManager::_logicalOf(QPoint device) const
{
    // Qt keeps a screen's top-left corner where it is and scales from there.
    const QPointF origin = _window->screen() ? QPointF(_window->screen()->geometry().topLeft()) : QPointF();
    // Example: screen at (1920, 0), ratio 2, device point (2920, 100) gives (1920, 0) + (1000,
    // 100) / 2 = (2420, 50).
    return origin + (QPointF(device) - origin) / _window->devicePixelRatio();
}

QPoint QtWindowManager::_deviceOf(QPointF logical) const
{
    const QPointF origin = _window->screen() ? QPointF(_window->screen()->geometry().topLeft()) : QPointF();
    // The reverse of `_logicalOf`, rounded to the nearest device pixel.
    return (origin + (logical - origin) * _window->devicePixelRatio()).toPoint();
}

double QtWindowManager::devicePixelRatio() const
{
    if (_window)
        return _window->devicePixelRatio();
    // Without a window, the application's ratio, or 1.0 with no application either.
    return qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
}

QList<QRectF> QtWindowManager::screenFrames() const
{
    QList<QRectF> frames;
    for (QScreen *screen : QGuiApplication::screens())
        frames.append(windowFrameOf(screen->availableGeometry(), screen->devicePixelRatio()));
    return frames;
}

QRectF QtWindowManager::windowFrameOf(const QRect &available, double devicePixelRatio)
{
    const auto inside = [devicePixelRatio](int logical) {
        // At a ratio of 1 or less, at a whole ratio, or for a non-positive size, logical and
        // device sizes agree exactly.
        if (devicePixelRatio <= 1.0 || logical <= 0 || devicePixelRatio == std::floor(devicePixelRatio))
            return logical;
        // The fewest device pixels that round to this logical size, and the largest logical
        // size whose device size, rounded, is no more than that.
        const double fewest = std::ceil((logical - 0.5) * devicePixelRatio - 1e-9);
        // Example at ratio 1.25 and width 1366: fewest = ceil(1365.5 × 1.25) = 1707, and
        // floor(1707.5 / 1.25 − 1e-9) = 1365, so the width is 1365, since 1366 × 1.25 = 1707.5
        // would round to 1708.
        return std::min(logical, int(std::floor((fewest + 0.5) / devicePixelRatio - 1e-9)));
    };
    return QRectF(available.topLeft(), QSizeF(inside(available.width()), inside(available.height())));
}

bool QtWindowManager::eventFilter(QObject *watched, QEvent *event)
{
    if (_window && watched == _window.get()) {
        if (event->type() == QEvent::Move)
            notifyListeners(&WindowListener::onWindowMoved);
        else if (event->type() == QEvent::Resize)
            _onResized();
    }
    // The event always goes on to the window; nothing is filtered out.
    return QObject::eventFilter(watched, event);
}

void QtWindowManager::_expectOwnSize(const QSize &size)
{
    _knownSize = size;
}

void QtWindowManager::_onResized()
{
    // A hidden window's sizes are all the application's; a drag's stream of sizes is one resize
    // once it settles.
    if (!_window->isVisible()) {
        _knownSize = _window->size();
        return;
    }
    // Each resize restarts the timer, so only the last of a burst counts; a pending state change
    // gets the longer delay.
    _resizeSettle.start(_stateChanged ? kStateSettleMs : kResizeSettleMs, [this] { _onResizeSettled(); });
}

void QtWindowManager::_onResizeSettled()
{
    const QSize size = _window->size();
    // Maximising, full screen and their way back resize without being a user's resize.
    if (_stateChanged) {
        // Still the size from before the state: the state's own is yet to come.
        const bool sizeCame = size != _knownSize;
        // With notices held, the old size still in place and the wait still running, it returns
        // and waits for either the size or the wait timer.
        if (!_heldStateNotices.empty() && !sizeCame && _stateSizeWait.isActive())
            return;
        _stateSizeWait.stop();
        _stateChanged = false;
        _knownSize = size;
        // A state change that held no notice, such as minimising alone, ends here without a log
        // line.
        if (_heldStateNotices.empty())
            return;
        Console::log(QStringLiteral("[WindowManager] window %1 at %2%3")
                         .arg(statesText(_states), sizeText(size),
                              sizeCame ? QString()
                                       : QStringLiteral(", no new size within %1 s").arg(kStateSizeWaitMs / 1000)));
        // `std::exchange` empties the list before notifying, so a listener that changes the state
        // again starts a fresh list.
        for (auto notice : std::exchange(_heldStateNotices, {}))
            notifyListeners(notice);
        return;
    }
    // A size the application set, or one already reported, is not news.
    if (size == _knownSize)
        return;
    _knownSize = size;
    notifyListeners(&WindowListener::onWindowResized);
}

void QtWindowManager::_onWindowStateChanged(Qt::WindowStates states)
{
    // Qt reports a state it asked for at once, and again once the window system has it: only a
    // change is news, and the size that comes with the second report is the state's.
    if (states == _states)
        return;
    // Its size settles with the resizes that come with it; the window system may report the
    // state before the size.
    _stateChanged = true;
    // The longer settle starts even when no notice is held, so the state's resizes are absorbed
    // rather than reported as a user's resize.
    _resizeSettle.start(kStateSettleMs, [this] { _onResizeSettled(); });
    const Qt::WindowStates before = _states;
    _states = states;
    // Only a change that adds a held notice logs and starts the size wait below.
    const std::size_t held = _heldStateNotices.size();
    auto entered = [&](Qt::WindowState state) { return !before.testFlag(state) && states.testFlag(state); };
    auto left = [&](Qt::WindowState state) { return before.testFlag(state) && !states.testFlag(state); };
    if (entered(Qt::WindowMaximized))
        _heldStateNotices.push_back(&WindowListener::onWindowMaximize);
    if (left(Qt::WindowMaximized))
        _heldStateNotices.push_back(&WindowListener::onWindowUnmaximize);
    // Minimise and restore are not held; they go out at once.
    if (entered(Qt::WindowMinimized))
        notifyListeners(&WindowListener::onWindowMinimize);
    if (left(Qt::WindowMinimized))
        notifyListeners(&WindowListener::onWindowRestore);
    if (entered(Qt::WindowFullScreen))
        _heldStateNotices.push_back(&WindowListener::onWindowEnterFullScreen);
    if (left(Qt::WindowFullScreen))
        _heldStateNotices.push_back(&WindowListener::onWindowLeaveFullScreen);
    if (_heldStateNotices.size() == held)
        return;
    Console::log(QStringLiteral("[WindowManager] window %1, awaiting its size (%2 now)")
                     .arg(statesText(states), sizeText(_window->size())));
    // A running wait keeps its deadline, so further state changes during it do not push the
    // logging out.
    if (!_stateSizeWait.isActive())
        _stateSizeWait.start(kStateSizeWaitMs, [this] { _onResizeSettled(); });
}

void QtWindowManager::_watchScreen(QScreen *screen)
{
    // The old screen's connections go first, so only one screen's DPI changes reach the listeners;
    // a null screen leaves none.
    disconnect(_screenLogicalDpi);
    disconnect(_screenPhysicalDpi);
    _screen = screen;
    if (!screen)
        return;
    _screenLogicalDpi = connect(screen, &QScreen::logicalDotsPerInchChanged, this,
                                [this] { notifyListeners(&WindowListener::onDpiChanged); });
    _screenPhysicalDpi = connect(screen, &QScreen::physicalDotsPerInchChanged, this,
                                 [this] { notifyListeners(&WindowListener::onDpiChanged); });
}
