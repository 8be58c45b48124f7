/*
 * Checks ScrollGeometry's two pure calculations against tables of named cases. The first is how
 * far a wheel or touchpad event moves a scroll position between its bounds. The second is which
 * position brings a span into a view of fixed length. Each row's name goes into its failure
 * message.
 */
#include "base/widget/ScrollGeometry.h"

#include <QString>

#include <gtest/gtest.h>

namespace {

// A row whose content runs from -20 (its left margin) to 500, a wheel notch worth 152 pixels.
TEST(ScrollGeometryTest, AWheelMovesARowSidewaysAndLeavesItsEndsToWhatLiesBelow)
{
    struct Case {
        const char *name;
        bool sideways;
        double position;
        QPointF angle;
        QPointF pixels;
        double moved;
    };
    // Each 120 angle units move 152 pixels, so -20 turned down one notch lands at 132, and 15
    // units give 19. A nonzero pixel delta is used in place of the angle, and every result is
    // clamped into -20..500.
    const QList<Case> cases = {
        {"an ordinary wheel turned down moves a row on", true, -20, {0, -120}, {}, 132},
        {"and up moves it back", true, 132, {0, 120}, {}, -20},
        {"a sideways wheel moves it as its turn says", true, 100, {-120, 0}, {}, 252},
        {"a fine wheel's eighth of a notch", true, 0, {0, -15}, {}, 19},
        {"the last notch stops at the end", true, 450, {0, -120}, {}, 500},
        {"at the end the turn is not taken", true, 500, {0, -120}, {}, 500},
        {"nor at the start", true, -20, {0, 120}, {}, -20},
        {"a touchpad's pixels count as they are", true, 0, {0, -360}, {0, -40}, 40},
        {"the larger direction of a touchpad's stroke", true, 0, {}, {-30, 5}, 30},
        {"an upright view takes the vertical turn", false, 0, {0, -120}, {}, 152},
        {"but not one across it", false, 0, {-120, 0}, {}, 0},
    };
    for (const Case &c : cases) {
        EXPECT_DOUBLE_EQ(ScrollGeometry::wheelScrolled(c.sideways, c.position, -20, 500, c.angle, c.pixels, 152), c.moved)
            << c.name;
    }
    // Content no longer than its view has nothing to scroll.
    EXPECT_EQ(ScrollGeometry::wheelScrolled(true, -20, -20, -20, {0, -120}, {}, 152), -20);
    // An upper bound below the lower one (-30 under 0) also leaves the position where it is.
    EXPECT_EQ(ScrollGeometry::wheelScrolled(false, 0, 0, -30, {0, -120}, {}, 60), 0);
}

// A view 100 high over content that scrolls from 0 to 400.
TEST(ScrollGeometryTest, APlaceIsBroughtIntoSightByTheShortestMove)
{
    struct Case {
        const char *name;
        double position;
        double start;
        double length;
        double shown;
    };
    // Content below the view ends up with its end at the view's end: 180 + 20 - 100 = 100. Content
    // at 490 would need 410, which the 400 limit caps.
    const QList<Case> cases = {
        {"in sight: no move", 50, 60, 20, 50},
        {"below: its bottom at the view's", 0, 180, 20, 100},
        {"above: its top at the view's", 200, 40, 20, 40},
        {"longer than the view: its start", 0, 150, 300, 150},
        {"never past the content's end", 0, 490, 20, 400},
        {"nor before its start", 100, -10, 20, 0},
    };
    for (const Case &c : cases)
        EXPECT_DOUBLE_EQ(ScrollGeometry::revealed(c.position, 100, 0, 400, c.start, c.length), c.shown) << c.name;
}

} // namespace
