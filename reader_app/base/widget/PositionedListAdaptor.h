#pragma once

#include "base/widget/ListScrollController.h"

#include <QPointer>
#include <QQuickItem>

#include <optional>

class ItemPositionsListener;

// Turns a ListView into the positioned list the view models drive: it answers the jumps of a
// `ListScrollController` (an item's leading edge placed at a fraction of the list's height) and
// reports the items on screen to an `ItemPositionsListener`, at most once per frame and at once
// when the list is shown (a hidden list has none on screen). It sits beside the list, not
// inside its content. Only the built delegates are looked at, so the work follows what is on
// screen, not the length of the model; each delegate must carry the `index` property of its row. When the list's width changes, the place at its top stays at
// the top: the row there, and within it the place a delegate names through `anchorAt(y)` and
// finds again through `anchorY(anchor)` (a line of re-wrapped text), else the same pixel. A jump
// that lands inside a row's text leaves the line there whole or out where the delegate names its
// lines through `lineEdgeAt(y, below)`, and a delegate's `placeExtent(place)` tells the controller
// where a place inside its row lies.
class PositionedListAdaptor : public QQuickItem {
    Q_OBJECT
    Q_PROPERTY(QQuickItem *listView READ listView WRITE setListView NOTIFY listViewChanged)
    Q_PROPERTY(QObject *controller READ controller WRITE setController NOTIFY controllerChanged)
    Q_PROPERTY(QObject *listener READ listener WRITE setListener NOTIFY listenerChanged)
    // Keeps jumps inside the scroll range, for lists that must never show blank space.
    Q_PROPERTY(bool clampJumps MEMBER _clampJumps NOTIFY clampJumpsChanged)
    // A jump never leaves its row cut by the list's edge when the row fits in the list.
    Q_PROPERTY(bool keepRowsWhole MEMBER _keepRowsWhole NOTIFY keepRowsWholeChanged)

public:
    explicit PositionedListAdaptor(QQuickItem *parent = nullptr);
    ~PositionedListAdaptor() override;

    QQuickItem *listView() const { return _list; }
    void setListView(QQuickItem *list);
    QObject *controller() const;
    void setController(QObject *controller);
    QObject *listener() const;
    void setListener(QObject *listener);

    // Places the leading edge of row `index` at `alignment` x the list's height, without
    // animation; 1.0 puts the row just below the list. A jump the list cannot take yet (rows
    // not loaded, no height) waits until it can; a later jump replaces it. `snap` is a LineSnap.
    // A jump that leaves the list where it stands is reported all the same.
    Q_INVOKABLE void jumpTo(int index, double alignment, int snap = 0);
    // Where a place of row `index` lies now, in fractions of the list's height; none when the
    // row is not built or its delegate cannot tell.
    std::optional<ListScrollController::Edges> placeEdges(int index, const QVariant &place) const;
    // The report the next frame would send; for callers that cannot wait for a frame.
    Q_INVOKABLE void reportNow();

signals:
    void listViewChanged();
    void controllerChanged();
    void listenerChanged();
    void clampJumpsChanged();
    void keepRowsWholeChanged();
    // After each report, with the rows sent.
    void positionsReported();

protected:
    void componentComplete() override;
    void updatePolish() override;

private slots:
    void _scheduleReport();
    void _tryPendingJump();
    void _onListVisibleChanged();

private:
    struct Jump {
        int index;
        double alignment;
        LineSnap snap = LineSnap::none;
    };
    // What lies at the top of the list: a row, a place within it and how far below the top
    // that place was.
    struct TopAnchor {
        int index = -1;
        QVariant place;
        double rowOffset = 0;
        double below = 0;
        double width = 0;
        double contentY = 0;
    };

    void _updateAttached();
    // Moves the list so that the row's leading edge lies at the alignment; false when the row
    // is not built.
    bool _place(const Jump &jump);
    // The list's top that the jump asks for; none when the row is not built.
    std::optional<double> _target(const Jump &jump) const;
    // `y` moved to the edge of the line of text it cuts, as `snap` says.
    double _snapped(double y, LineSnap snap) const;
    double _viewportOffset(const Jump &jump) const;
    void _keepTopAnchor();
    bool _restoreTopAnchor();
    int _count() const;

    QPointer<QQuickItem> _list;
    QPointer<ListScrollController> _controller;
    QPointer<ItemPositionsListener> _listener;
    QList<QMetaObject::Connection> _listConnections;
    QMetaObject::Connection _jumpConnection;
    std::optional<Jump> _pending;
    // The last jump, checked once more after the list has laid out the rows around it.
    std::optional<Jump> _recheck;
    std::optional<TopAnchor> _topAnchor;
    bool _clampJumps = false;
    bool _keepRowsWhole = false;
    bool _complete = false;
    // The next report goes out even when it is the same as the last.
    bool _reportAlways = false;
};
