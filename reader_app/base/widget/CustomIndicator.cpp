/*
 * Places the fixed-size bar centred on the tab's horizontal middle, its bottom edge on the tab's.
 */
#include "base/widget/CustomIndicator.h"

QRectF CustomIndicator::indicatorRect(const QRectF &tab)
{
    return QRectF(tab.center().x() - kWidth / 2, tab.bottom() - kThickness, kWidth, kThickness);
}
