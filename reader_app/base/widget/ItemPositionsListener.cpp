#include "base/widget/ItemPositionsListener.h"

void ItemPositionsListener::setItemPositions(const QList<ItemPosition> &positions)
{
    if (_positions == positions)
        return;
    _positions = positions;
    emit itemPositionsChanged();
}
