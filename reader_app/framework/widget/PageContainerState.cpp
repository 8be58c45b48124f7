#include "framework/widget/PageContainerState.h"

#include "framework/core/BasePage.h"
#include "framework/core/BasePageState.h"
#include "framework/core/WindowManager.h"
#include "framework/utils/Console.h"
#include "framework/widget/RequireMovable.h"

#include <QGuiApplication>
#include <QQuickItem>
#include <QStyleHints>

#include <utility>

PageContainerState::PageContainerState(WindowManager &windowManager, QObject *parent)
    : QObject(parent)
    , _windowManager(windowManager)
    , _requireMovable(new RequireMovable(windowManager, this))
    , _qmlBaseUrl(QStringLiteral("qrc:/Quorvel/Reader/"))
{
}

PageContainerState::~PageContainerState()
{
    if (_pageState)
        _pageState->dispose();
}

QUrl PageContainerState::pageView() const
{
    if (!_builtPage || _builtPage->viewPath().isEmpty())
        return {};
    return _qmlBaseUrl.resolved(QUrl(_builtPage->viewPath()));
}

bool PageContainerState::movable() const
{
    return _page && _page->windowSettings().movable && _movableEnabled;
}

bool PageContainerState::resizable() const
{
    return !_page || _page->windowSettings().resizable;
}

void PageContainerState::switchPage(BasePage *page)
{
    if (page == _page)
        return;
    BasePage *previous = _page;
    if (page)
        page->setParent(this);
    _page = page;
    emit pageChanged();
    _rebuild();
    if (previous)
        previous->deleteLater();
}

void PageContainerState::invisibleForAWhile()
{
    if (_visible) {
        _visible = false;
        emit contentVisibleChanged();
        _rebuild();
    }
    _invisibleTimer.start(kInvisibleMs, [this] {
        _visible = true;
        emit contentVisibleChanged();
        _rebuild();
    });
}

void PageContainerState::enableMovable(bool enabled)
{
    if (_movableEnabled == enabled)
        return;
    _movableEnabled = enabled;
    _requireMovable->reset();
    _requireMovable->setEnabled(movable());
    emit movableChanged();
}

void PageContainerState::pointerPressed(QPointF scenePosition, QPointF globalPosition)
{
    // A press whose release never came (the window manager took it) is over. A window manager
    // that has not yet read the one it was handed would take this press in its place.
    _endHandedOver();
    _endPress();
    ++_pressCount;
    _press = Press{globalPosition, globalPosition};
    if (_onIgnoredControl(scenePosition)) {
        _press->onIgnoredControl = true;
        enableMovable(false);
    }
    _requireMovable->pointerDown(globalPosition);
}

void PageContainerState::pointerMoved(QPointF globalPosition, bool held)
{
    if (!held)
        _endHandedOver();
    if (!_press)
        return;
    // The button is up without a release seen here: someone else had it.
    if (!held) {
        _endPress();
        return;
    }
    _press->lastPosition = globalPosition;
    if (_press->handedOver)
        return;
    if (_press->windowDrag) {
        if (_dragsPast(globalPosition))
            _handOver({});
        return;
    }
    // A press that moved the window that far was a drag, not a tap on the control under it.
    if (_requireMovable->pointerMove(globalPosition) && _dragsPast(globalPosition))
        _take();
}

void PageContainerState::pointerReleased()
{
    // A release that reaches the window was no one else's: a window manager that takes the
    // press after it would move the window with no button held.
    _endHandedOver();
    _endPress();
}

void PageContainerState::startWindowDrag()
{
    if (!_press || _press->handedOver)
        return;
    _press->windowDrag = true;
    if (_dragsPast(_press->lastPosition))
        _handOver({});
}

void PageContainerState::startWindowResize(int edges)
{
    if (resizable() && _press && !_press->handedOver && edges)
        _handOver(Qt::Edges(edges));
}

void PageContainerState::addIgnoredControl(QQuickItem *control)
{
    _ignoredControls.removeIf([](const QPointer<QQuickItem> &known) { return known.isNull(); });
    if (control && !_ignoredControls.contains(control))
        _ignoredControls.append(control);
}

bool PageContainerState::_dragsPast(QPointF globalPosition) const
{
    return (globalPosition - _press->globalPosition).manhattanLength()
        >= QGuiApplication::styleHints()->startDragDistance();
}

void PageContainerState::_handOver(Qt::Edges edges)
{
    _press->handedOver = true;
    _requireMovable->reset();
    const QString what = edges ? QStringLiteral("window resize") : QStringLiteral("window move");
    // Read late, the press is over on the screen: the window manager would take a pointer with
    // no button held. The release on its way ends the press here.
    if (!_windowManager.isLeftButtonHeld()) {
        Console::log(QStringLiteral("[PageContainer] %1 not handed to the window manager: the button is already up")
                         .arg(what));
        return;
    }
    const bool taken = edges ? _windowManager.startResizing(edges) : _windowManager.startDragging();
    Console::log(QStringLiteral("[PageContainer] %1 handed to the window manager: %2")
                     .arg(what, taken ? QStringLiteral("taken") : QStringLiteral("not taken")));
    if (!taken)
        return;
    _take();
    _handedOver = what;
    _handedOverCheck.startRepeating(kHandedOverCheckMs, [this] {
        if (!_windowManager.isLeftButtonHeld())
            _endHandedOver();
    });
}

void PageContainerState::_endHandedOver()
{
    if (_handedOver.isEmpty())
        return;
    _handedOverCheck.stop();
    // Where the window manager ended it at the release, as it does, there is nothing to end.
    _windowManager.cancelMoveResize();
    Console::log(QStringLiteral("[PageContainer] %1 ended: the button is up").arg(std::exchange(_handedOver, QString())));
}

void PageContainerState::_take()
{
    if (_press->taken)
        return;
    _press->taken = true;
    emit pressTaken();
}

void PageContainerState::_endPress()
{
    if (!_press)
        return;
    const bool ignored = _press->onIgnoredControl;
    _press.reset();
    _requireMovable->reset();
    if (ignored)
        enableMovable(true);
}

bool PageContainerState::_onIgnoredControl(QPointF scenePosition) const
{
    for (const QPointer<QQuickItem> &control : _ignoredControls) {
        if (control && control->isVisible() && control->contains(control->mapFromScene(scenePosition)))
            return true;
    }
    return false;
}

void PageContainerState::setMounted(bool mounted)
{
    if (_mounted == mounted)
        return;
    _mounted = mounted;
    emit mountedChanged();
}

void PageContainerState::_rebuild()
{
    // Every rebuild starts the drag afresh.
    _requireMovable->reset();
    _requireMovable->setEnabled(movable());
    emit movableChanged();

    BasePage *target = _visible ? _page.data() : nullptr;
    if (target == _builtPage)
        return;
    BasePageState *previous = _pageState;
    _builtPage = target;
    _pageState = nullptr;
    if (target) {
        BasePageState *state = target->createState();
        if (state) {
            state->setParent(this);
            _pageState = state;
            state->initState();
        }
    }
    // The view leaves with the old state before that state goes.
    emit builtChanged();
    if (previous) {
        previous->dispose();
        previous->deleteLater();
    }
}
