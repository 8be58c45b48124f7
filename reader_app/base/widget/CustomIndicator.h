#pragma once

#include <QRectF>

// The underline of the selected tab: a green bar of fixed length centred under the tab.
class CustomIndicator {
public:
    static constexpr double kWidth = 64;
    static constexpr double kThickness = 3;

    // The bar's box for a tab's rectangle: 64 wide, centred, resting on the tab's bottom edge.
    static QRectF indicatorRect(const QRectF &tab);
};
