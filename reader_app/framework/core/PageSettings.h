#pragma once

#include <QString>

// Who a page instance is: its route and the number of the switch that built it.
struct PageSettings {
    QString name;
    // Decimal text; "0" for the first page.
    QString switchTag;
};
