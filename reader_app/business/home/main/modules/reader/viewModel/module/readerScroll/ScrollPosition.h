#pragma once

#include <QString>

// Where a paragraph the reader jumps to is placed: the fraction of the page height at which its
// top edge lands. `bottom` puts it just below the page, so the page ends with the one before it.
// Not the toolkit's scroll position.
enum class ScrollPosition {
    top,
    center,
    bottom,
};

inline double scrollPositionAlignment(ScrollPosition position)
{
    switch (position) {
    case ScrollPosition::top:
        return 0.0;
    case ScrollPosition::center:
        return 0.45;
    case ScrollPosition::bottom:
        return 1.0;
    }
    return 0.0;
}

// "ScrollPosition." followed by the value name.
inline QString scrollPositionText(ScrollPosition position)
{
    switch (position) {
    case ScrollPosition::top:
        return QStringLiteral("ScrollPosition.top");
    case ScrollPosition::center:
        return QStringLiteral("ScrollPosition.center");
    case ScrollPosition::bottom:
        return QStringLiteral("ScrollPosition.bottom");
    }
    return QStringLiteral("ScrollPosition.top");
}
