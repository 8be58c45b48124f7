/*
 * Scroll arithmetic on positions bounded by `first` and `last`: wheelScrolled turns a wheel event
 * into a new position, revealed gives the position that brings a span into view. Both clamp
 * through clampedTo, which takes a range with `last` below `first` as just `first`.
 */
#include "base/widget/ScrollGeometry.h"

#include <algorithm>
#include <cmath>

namespace {

double clampedTo(double position, double first, double last)
{
    return std::clamp(position, first, std::max(first, last));
}

} // namespace

double ScrollGeometry::wheelScrolled(bool sideways, double position, double first, double last,
                                     QPointF angleDelta, QPointF pixelDelta, double notch)
{
    if (last <= first)
        return position;
    // 120 angle units make one notch: angle y -120 with notch 40 gives -40, so position 100 goes
    // to 140.
    const QPointF turn = pixelDelta.isNull() ? angleDelta / 120.0 * notch : pixelDelta;
    const double along = sideways && std::abs(turn.x()) >= std::abs(turn.y()) ? turn.x() : turn.y();
    // Content moves against the turn: a wheel turned down shows what lies further on.
    const double moved = clampedTo(position - along, first, last);
    // When clamping gives the same place as before, the position comes back untouched.
    return moved == clampedTo(position, first, last) ? position : moved;
}

double ScrollGeometry::revealed(double position, double viewLength, double first, double last, double start,
                                double length)
{
    double to = position;
    if (start + length > to + viewLength)
        to = start + length - viewLength;
    // A span longer than the view shows its start.
    if (start < to)
        to = start;
    return clampedTo(to, first, last);
}
