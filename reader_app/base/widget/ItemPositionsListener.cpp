#include "base/widget/ItemPositionsListener.h"

void ItemPositionsListener::setItemPositions(const QList<ItemPosition> &positions, bool always)
{
    if (_positions == positions && !always)
        return;
    _positions = positions;
    emit itemPositionsChanged();
}
