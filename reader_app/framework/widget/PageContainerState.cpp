#include "framework/widget/PageContainerState.h"

#include "framework/core/BasePage.h"
#include "framework/core/BasePageState.h"
#include "framework/core/WindowManager.h"
#include "framework/widget/RequireMovable.h"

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

QObject *PageContainerState::requireMovableObject() const
{
    return _requireMovable;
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

void PageContainerState::startWindowDrag()
{
    _windowManager.startDragging();
}

void PageContainerState::startWindowResize(int edges)
{
    if (resizable())
        _windowManager.startResizing(Qt::Edges(edges));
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
