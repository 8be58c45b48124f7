#pragma once

#include <QString>

// Where the view stands relative to the beginning and the end of the book.
enum class ScrollEdgeStatus {
    // The book does not fit and the stored reading position is its very start.
    leadingInLeft,
    // The book does not fit, the reading position is past the start and its end is not on screen.
    middlePart,
    // The end of the book is on screen and closes the left page with a whole paragraph.
    trailingInLeft,
    // The end of the book is on screen on the right page, or cut.
    trailingInRight,
    // Nothing is on screen, or the whole book fits the left page.
    onePageInLeft,
    // Double-page mode and the whole book needs both pages.
    onePageBothLeftAndRight,
};

// "ScrollEdgeStatus." followed by the value name, as in the log.
inline QString scrollEdgeStatusText(ScrollEdgeStatus status)
{
    switch (status) {
    case ScrollEdgeStatus::leadingInLeft:
        return QStringLiteral("ScrollEdgeStatus.leadingInLeft");
    case ScrollEdgeStatus::middlePart:
        return QStringLiteral("ScrollEdgeStatus.middlePart");
    case ScrollEdgeStatus::trailingInLeft:
        return QStringLiteral("ScrollEdgeStatus.trailingInLeft");
    case ScrollEdgeStatus::trailingInRight:
        return QStringLiteral("ScrollEdgeStatus.trailingInRight");
    case ScrollEdgeStatus::onePageInLeft:
        return QStringLiteral("ScrollEdgeStatus.onePageInLeft");
    case ScrollEdgeStatus::onePageBothLeftAndRight:
        return QStringLiteral("ScrollEdgeStatus.onePageBothLeftAndRight");
    }
    return QStringLiteral("ScrollEdgeStatus.onePageInLeft");
}
