/*
 * Drives a ListView from beside it. Signals that move rows call _scheduleReport, which polishes,
 * so updatePolish runs at most once per frame: it restores or records the top anchor, retries a
 * waiting jump, rechecks the last one, then reports. Delegate functions are reached by name
 * through callDelegate; the controller and listener are held through QPointer.
 */
#include "base/widget/PositionedListAdaptor.h"

#include "base/widget/ItemPositionsListener.h"
#include "base/widget/ListScrollController.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// ListView.Beginning
constexpr int kPositionBeginning = 1;
// Half a pixel: what a second placement would still be worth moving for.
constexpr double kPlacementTolerance = 0.5;

double realProperty(const QObject *object, const char *name)
{
    return object->property(name).toReal();
}

// Calls a delegate's function of one argument; nothing for a delegate without it.
std::optional<QVariant> callDelegate(QQuickItem *row, const char *signature, const char *name, const QVariant &argument)
{
    // indexOfMethod needs the normalized signature; a delegate without the function gives none
    // before any call is tried.
    if (row->metaObject()->indexOfMethod(signature) < 0)
        return std::nullopt;
    QVariant result;
    if (!QMetaObject::invokeMethod(row, name, Q_RETURN_ARG(QVariant, result), Q_ARG(QVariant, argument)))
        return std::nullopt;
    return result;
}

// The same with two arguments.
std::optional<QVariant> callDelegate(QQuickItem *row, const char *signature, const char *name, const QVariant &first,
                                     const QVariant &second)
{
    if (row->metaObject()->indexOfMethod(signature) < 0)
        return std::nullopt;
    QVariant result;
    if (!QMetaObject::invokeMethod(row, name, Q_RETURN_ARG(QVariant, result), Q_ARG(QVariant, first),
                                   Q_ARG(QVariant, second)))
        return std::nullopt;
    return result;
}

std::optional<QVariant> anchorAt(QQuickItem *row, double y)
{
    const std::optional<QVariant> place = callDelegate(row, "anchorAt(QVariant)", "anchorAt", y);
    // A negative answer means the delegate has no place at that height.
    if (!place || place->toInt() < 0)
        return std::nullopt;
    return place;
}

std::optional<double> anchorY(QQuickItem *row, const QVariant &place)
{
    const std::optional<QVariant> y = callDelegate(row, "anchorY(QVariant)", "anchorY", place);
    // A negative y means the delegate cannot find that place any more.
    if (!y || y->toReal() < 0)
        return std::nullopt;
    return y->toReal();
}

} // namespace

PositionedListAdaptor::PositionedListAdaptor(QQuickItem *parent) : QQuickItem(parent)
{
}

PositionedListAdaptor::~PositionedListAdaptor()
{
    // Detached so the controller neither reports a view nor keeps a query into this object.
    if (_controller) {
        _controller->setAttached(false);
        _controller->setPlaceQuery({});
    }
}

void PositionedListAdaptor::setListView(QQuickItem *list)
{
    if (_list == list)
        return;
    // The old list's connections go first, so a replaced list no longer schedules reports.
    for (const QMetaObject::Connection &connection : std::as_const(_listConnections))
        disconnect(connection);
    _listConnections.clear();
    _list = list;
    if (_list) {
        // Whatever moves or resizes the rows on screen asks for a report.
        for (const char *signal : {SIGNAL(contentYChanged()), SIGNAL(heightChanged()), SIGNAL(widthChanged()),
                                   SIGNAL(contentHeightChanged()), SIGNAL(originYChanged()),
                                   SIGNAL(countChanged())}) {
            _listConnections.append(connect(_list, signal, this, SLOT(_scheduleReport())));
        }
        // A new row count or height can make a waiting jump possible.
        _listConnections.append(connect(_list, SIGNAL(countChanged()), this, SLOT(_tryPendingJump())));
        _listConnections.append(connect(_list, SIGNAL(heightChanged()), this, SLOT(_tryPendingJump())));
        _listConnections.append(connect(_list, SIGNAL(visibleChanged()), this, SLOT(_onListVisibleChanged())));
    }
    _updateAttached();
    _scheduleReport();
    emit listViewChanged();
}

QObject *PositionedListAdaptor::controller() const
{
    return _controller;
}

void PositionedListAdaptor::setController(QObject *controller)
{
    // A non-controller object casts to null and is taken as clearing the controller.
    auto *typed = qobject_cast<ListScrollController *>(controller);
    if (_controller == typed)
        return;
    if (_controller) {
        disconnect(_jumpConnection);
        _controller->setAttached(false);
        _controller->setPlaceQuery({});
    }
    _controller = typed;
    if (_controller) {
        _jumpConnection = connect(_controller, &ListScrollController::jumpRequested, this,
                                  &PositionedListAdaptor::jumpTo);
        // The query answers none once this object is gone, even while the controller still holds
        // it.
        QPointer<PositionedListAdaptor> self(this);
        _controller->setPlaceQuery([self](int index, const QVariant &place) {
            return self ? self->placeEdges(index, place) : std::nullopt;
        });
    }
    _updateAttached();
    emit controllerChanged();
}

QObject *PositionedListAdaptor::listener() const
{
    return _listener;
}

void PositionedListAdaptor::setListener(QObject *listener)
{
    auto *typed = qobject_cast<ItemPositionsListener *>(listener);
    if (_listener == typed)
        return;
    _listener = typed;
    _scheduleReport();
    emit listenerChanged();
}

void PositionedListAdaptor::componentComplete()
{
    QQuickItem::componentComplete();
    // Attached only once the component is complete and a list is set, so a controller sees true
    // only when jumps can be taken.
    _complete = true;
    _updateAttached();
    _scheduleReport();
}

void PositionedListAdaptor::_updateAttached()
{
    if (_controller)
        _controller->setAttached(_complete && _list);
}

void PositionedListAdaptor::_scheduleReport()
{
    // Polish works only on an item in a window; without one no report is scheduled.
    if (window())
        polish();
}

int PositionedListAdaptor::_count() const
{
    return _list ? _list->property("count").toInt() : 0;
}

void PositionedListAdaptor::jumpTo(int index, double alignment, int snap)
{
    // A new jump replaces a waiting one and the one being rechecked.
    _pending.reset();
    _recheck.reset();
    // The jump says where the list stands now.
    _topAnchor.reset();
    if (!_list || index < 0)
        return;
    // An integer outside the LineSnap values falls back to none, so snap 5 acts as none.
    const Jump jump{index, alignment, snap >= 0 && snap <= int(LineSnap::nextLine) ? LineSnap(snap) : LineSnap::none};
    // Index past the count or a list with no height: kept and retried from updatePolish.
    if (index >= _count() || _list->height() <= 0) {
        _pending = jump;
        return;
    }
    const double before = realProperty(_list, "contentY");
    // The list builds the row and guesses where the rows before it lie; the placement then only
    // needs that one row's real position.
    QMetaObject::invokeMethod(_list, "positionViewAtIndex", Q_ARG(int, index), Q_ARG(int, kPositionBeginning));
    // Placed, laid out so the rows around the target get their real heights, then placed again on
    // the corrected row.
    _place(jump);
    QMetaObject::invokeMethod(_list, "forceLayout");
    _place(jump);
    // Checked once more at the next polish. contentY 300 before and 300.2 after is under half a
    // pixel, so the report is forced out unchanged.
    _recheck = jump;
    // Whoever asked waits for the report of the jump, though nothing moved.
    if (std::abs(realProperty(_list, "contentY") - before) < kPlacementTolerance)
        _reportAlways = true;
    _scheduleReport();
}

void PositionedListAdaptor::_onListVisibleChanged()
{
    // While hidden the list reported no rows, and showing it moves none: a view model asking
    // right after it is shown would find none, whatever frame comes first.
    if (_list && _list->isVisible()) {
        // Laid out first so the rows have their places before the immediate report.
        QMetaObject::invokeMethod(_list, "forceLayout");
        reportNow();
    }
}

void PositionedListAdaptor::_tryPendingJump()
{
    // Taken at the next frame: the list builds its rows for a new model only then.
    if (_pending)
        _scheduleReport();
}

double PositionedListAdaptor::_viewportOffset(const Jump &jump) const
{
    // Alignment 0.95 on a list 800 high gives 760.
    return jump.alignment * _list->height();
}

std::optional<double> PositionedListAdaptor::_target(const Jump &jump) const
{
    QQuickItem *item = nullptr;
    QMetaObject::invokeMethod(_list, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, item), Q_ARG(int, jump.index));
    if (!item)
        return std::nullopt;
    // Row at y 2000, offset 760: contentY 1240 leaves the row's top 760 below the list's top.
    double target = item->y() - _viewportOffset(jump);
    // Clamped between the row's bottom at the list's bottom and its top at the list's top: row at
    // 2000, 300 high, list 800 gives 1500 to 2000, so 1240 becomes 1500.
    if (_keepRowsWhole && item->height() <= _list->height())
        target = std::clamp(target, item->y() + item->height() - _list->height(), item->y());
    if (_clampJumps) {
        const double lowest = realProperty(_list, "originY") - realProperty(_list, "topMargin");
        const double highest = realProperty(_list, "originY") + realProperty(_list, "contentHeight")
                               + realProperty(_list, "bottomMargin") - _list->height();
        // The scroll range runs from originY less topMargin to the content's end less the height;
        // with content shorter than the list, max keeps the range valid and the target lands on
        // the lowest.
        target = std::clamp(target, lowest, std::max(lowest, highest));
    }
    // Snapping works on the already clamped target.
    return jump.snap == LineSnap::none ? target : _snapped(target, jump.snap);
}

double PositionedListAdaptor::_snapped(double y, LineSnap snap) const
{
    auto *content = _list->property("contentItem").value<QQuickItem *>();
    if (!content)
        return y;
    // Looks for the row that holds y, its top included and its bottom not; children without an
    // index are not rows.
    for (QQuickItem *child : content->childItems()) {
        if (!child->isVisible() || !child->property("index").isValid() || y < child->y()
            || y >= child->y() + child->height())
            continue;
        // The delegate gets y within the row and whether the next line is wanted; a missing or
        // negative answer leaves y as it was.
        const std::optional<QVariant> edge =
            callDelegate(child, "lineEdgeAt(QVariant,QVariant)", "lineEdgeAt", y - child->y(), snap == LineSnap::nextLine);
        if (!edge || edge->toReal() < 0)
            return y;
        // The delegate's offset is within the row, turned back into content coordinates.
        return child->y() + edge->toReal();
    }
    return y;
}

bool PositionedListAdaptor::_place(const Jump &jump)
{
    const std::optional<double> target = _target(jump);
    if (!target)
        return false;
    // contentY is set directly, so nothing animates.
    _list->setProperty("contentY", *target);
    return true;
}

std::optional<ListScrollController::Edges> PositionedListAdaptor::placeEdges(int index, const QVariant &place) const
{
    if (!_list || _list->height() <= 0)
        return std::nullopt;
    QQuickItem *item = nullptr;
    QMetaObject::invokeMethod(_list, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, item), Q_ARG(int, index));
    if (!item)
        return std::nullopt;
    const double top = realProperty(_list, "contentY");
    // Row at y 1300, 200 high, contentY 1240, list 800: edges 0.075 and 0.325.
    if (!place.isValid())
        return ListScrollController::Edges{(item->y() - top) / _list->height(),
                                           (item->y() + item->height() - top) / _list->height()};
    const std::optional<QVariant> extent = callDelegate(item, "placeExtent(QVariant)", "placeExtent", place);
    const QVariantList edges = extent ? extent->toList() : QVariantList();
    // The delegate must answer a two-element list, top and bottom in row coordinates; anything
    // else gives none.
    if (edges.size() != 2)
        return std::nullopt;
    const double height = _list->height();
    return ListScrollController::Edges{(item->y() + edges.at(0).toReal() - top) / height,
                                       (item->y() + edges.at(1).toReal() - top) / height};
}

void PositionedListAdaptor::_keepTopAnchor()
{
    auto *content = _list->property("contentItem").value<QQuickItem *>();
    if (!content || _list->width() <= 0)
        return;
    const double top = realProperty(_list, "contentY");
    // The same place is kept through a run of width changes: taking the start of its line
    // again at each step would creep back through the text.
    if (_topAnchor && _topAnchor->width == _list->width() && _topAnchor->contentY == top)
        return;
    // The top row is the visible row with the lowest index whose bottom lies below the list's top;
    // it may begin above it.
    QQuickItem *topRow = nullptr;
    int topIndex = -1;
    for (QQuickItem *child : content->childItems()) {
        const QVariant index = child->property("index");
        if (!child->isVisible() || !index.isValid() || child->y() + child->height() <= top)
            continue;
        if (!topRow || index.toInt() < topIndex) {
            topRow = child;
            topIndex = index.toInt();
        }
    }
    if (!topRow) {
        _topAnchor.reset();
        return;
    }
    TopAnchor anchor;
    anchor.index = topIndex;
    // contentY 1240 with the row at 1100 gives 140.
    anchor.rowOffset = top - topRow->y();
    anchor.width = _list->width();
    anchor.contentY = top;
    // The place is kept only when both delegate functions answer; otherwise the restore uses the
    // pixel offset alone.
    if (const std::optional<QVariant> place = anchorAt(topRow, anchor.rowOffset)) {
        if (const std::optional<double> placeY = anchorY(topRow, *place)) {
            anchor.place = *place;
            anchor.below = topRow->y() + *placeY - top;
        }
    }
    _topAnchor = anchor;
}

bool PositionedListAdaptor::_restoreTopAnchor()
{
    // Only after a width change to a positive width, and not while a jump waits, since that jump
    // places the list itself.
    if (!_topAnchor || _topAnchor->width == _list->width() || _list->width() <= 0 || _pending)
        return false;
    // The rows take their new heights first.
    QMetaObject::invokeMethod(_list, "forceLayout");
    QQuickItem *row = nullptr;
    QMetaObject::invokeMethod(_list, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, row), Q_ARG(int, _topAnchor->index));
    // A row not built cannot be found again; the anchor is dropped.
    if (!row) {
        _topAnchor.reset();
        return false;
    }
    double target = row->y() + _topAnchor->rowOffset;
    // Anchor line now 450 into a row at 900, `below` 20: contentY 1330.
    if (_topAnchor->place.isValid()) {
        if (const std::optional<double> placeY = anchorY(row, _topAnchor->place))
            target = row->y() + *placeY - _topAnchor->below;
    }
    _list->setProperty("contentY", target);
    QMetaObject::invokeMethod(_list, "forceLayout");
    // The new width and contentY are stored, so the next frame at this width finds them equal in
    // _keepTopAnchor and keeps this anchor.
    _topAnchor->width = _list->width();
    _topAnchor->contentY = realProperty(_list, "contentY");
    return true;
}

void PositionedListAdaptor::updatePolish()
{
    // Each frame either restores after a width change or records what lies at the top.
    if (_list && !_restoreTopAnchor())
        _keepTopAnchor();
    // The waiting jump is taken once the row exists and the list has a height.
    if (_pending && _list && _pending->index < _count() && _list->height() > 0) {
        const Jump jump = *_pending;
        jumpTo(jump.index, jump.alignment);
    }
    // The rows around a far target are only measured once built; correct the target's place
    // once after that.
    if (_recheck && _list) {
        const Jump jump = *_recheck;
        _recheck.reset();
        const std::optional<double> target = _target(jump);
        // Corrected only when neither clamping option is on and the target moved by more than half
        // a pixel.
        if (target && !_clampJumps && !_keepRowsWhole
            && std::abs(*target - realProperty(_list, "contentY")) > kPlacementTolerance) {
            _list->setProperty("contentY", *target);
            QMetaObject::invokeMethod(_list, "forceLayout");
        }
    }
    reportNow();
}

void PositionedListAdaptor::reportNow()
{
    if (!_list || !_listener)
        return;
    const double height = _list->height();
    auto *content = _list->property("contentItem").value<QQuickItem *>();
    // Without a height there are no fractions to give.
    if (height <= 0 || !content)
        return;
    const double top = realProperty(_list, "contentY");
    QList<ItemPosition> positions;
    for (QQuickItem *child : content->childItems()) {
        if (!child->isVisible())
            continue;
        const QVariant index = child->property("index");
        if (!index.isValid())
            continue;
        // Row at 1300 with contentY 1240 and height 800: leading 0.075.
        const double leading = (child->y() - top) / height;
        const double trailing = (child->y() + child->height() - top) / height;
        // Rows wholly above or below are left out; rows cut by an edge stay, with values outside 0
        // to 1.
        if (trailing <= 0 || leading >= 1)
            continue;
        positions.append(ItemPosition{index.toInt(), leading, trailing});
    }
    // The content item's children are not in index order.
    std::sort(positions.begin(), positions.end(),
              [](const ItemPosition &a, const ItemPosition &b) { return a.index < b.index; });
    // std::exchange sends the forcing flag and clears it, so one jump forces one report.
    _listener->setItemPositions(positions, std::exchange(_reportAlways, false), _list->width());
    emit positionsReported();
}
