#pragma once

#include <QObject>
#include <QPointF>

// Where a scrolled view's content stands along one axis after a wheel turn, or to keep a place
// in sight. Positions run from `first` to `last` (the view's own bounds, margins included); a
// `last` below `first` means there is nothing to scroll.
class ScrollGeometry : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // The position after a wheel turn. A sideways view takes the turn of an ordinary, vertical
    // wheel too (the larger of the two directions), so all of it can be reached with one; an
    // upright view takes only the vertical part. A touchpad's pixels count as they are, a
    // wheel's notch (120 eighths of a degree) as `notch` pixels. The same position when the view
    // cannot move that way, at its end or for a turn across it: the turn then belongs to what
    // lies under the view.
    Q_INVOKABLE static double wheelScrolled(bool sideways, double position, double first, double last,
                                            QPointF angleDelta, QPointF pixelDelta, double notch);
    // The position nearest to `position` that shows the stretch from `start` of `length` whole
    // in a view of `viewLength` (its start, when it is longer than the view).
    Q_INVOKABLE static double revealed(double position, double viewLength, double first, double last,
                                       double start, double length);
};
