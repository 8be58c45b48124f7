/*
 * Stores the latest item positions and width, notifying only on change unless `always` forces it.
 */
#include "base/widget/ItemPositionsListener.h"

void ItemPositionsListener::setItemPositions(const QList<ItemPosition> &positions, bool always, double width)
{
    if (_positions == positions && _width == width && !always)
        return;
    _positions = positions;
    _width = width;
    emit itemPositionsChanged();
}
