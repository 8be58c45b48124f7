/*
 * Checks the slider's geometry helpers as pure functions, then checks two CustomSlider items
 * loaded into a WidgetViewHost and driven by synthetic mouse events. The mapping tests call
 * SliderGeometry and CustomIndicator directly with tables of inputs and expected numbers. The
 * fixture puts one CustomSliderController into the QML context before loading, so C++ can move the
 * horizontal slider. It records each onChanged and onChangeEnd value in array properties that the
 * tests read back. The horizontal slider spans x 100 to 300 at centre y 112, and the vertical one
 * spans y 100 to 300 at centre x 412.
 */
#include "WidgetViewHost.h"

#include "base/widget/CustomIndicator.h"
#include "base/widget/CustomSliderController.h"
#include "base/widget/SliderGeometry.h"
#include "framework/core/VirtualTimeSource.h"

#include <QQmlContext>

#include <gtest/gtest.h>

namespace {

// Horizontal values grow from the start and vertical ones from the bottom, so 150 on a track of
// 200 gives 1 - 150/200 = 0.25. Coordinates past either end are clamped first, and a zero or
// negative length yields 0 instead of dividing by zero.
TEST(SliderMappingTest, PositionsMapToValuesAlongEitherDirectionAndNeverDivideByZero)
{
    struct Case {
        double coordinate;
        double length;
        int direction;
        double value;
    };
    const QList<Case> cases = {
        {0, 200, SliderDirections::horizontal, 0},     {50, 200, SliderDirections::horizontal, 0.25},
        {250, 200, SliderDirections::horizontal, 1},   {-30, 200, SliderDirections::horizontal, 0},
        {0, 200, SliderDirections::vertical, 1},       {150, 200, SliderDirections::vertical, 0.25},
        {400, 200, SliderDirections::vertical, 0},     {-5, 200, SliderDirections::vertical, 1},
        {10, 0, SliderDirections::horizontal, 0},      {10, 0, SliderDirections::vertical, 0},
        {10, -4, SliderDirections::horizontal, 0},
    };
    for (const Case &c : cases) {
        const double position = SliderGeometry::clampPosition(c.coordinate, c.length);
        EXPECT_DOUBLE_EQ(SliderGeometry::percentage(position, c.length, c.direction), c.value)
            << c.coordinate << " on " << c.length << " dir " << c.direction;
    }
    // filledLength scales the value by the length: 0.25 of 200 is 50, and a zero length fills
    // nothing.
    EXPECT_DOUBLE_EQ(SliderGeometry::filledLength(0.25, 200), 50);
    EXPECT_DOUBLE_EQ(SliderGeometry::filledLength(0.5, 0), 0);
}

// The thumb's box runs from flush with the track's start to flush with its end: left to right,
// or from the bottom up.
TEST(SliderMappingTest, TheThumbStaysOnTheTrackAtEitherEnd)
{
    struct Case {
        double value;
        double length;
        int direction;
        double offset;
    };
    const QList<Case> cases = {
        {0, 200, SliderDirections::horizontal, 0},   {1, 200, SliderDirections::horizontal, 194},
        {0.5, 200, SliderDirections::horizontal, 97}, {1.5, 200, SliderDirections::horizontal, 194},
        {0, 200, SliderDirections::vertical, 194},   {1, 200, SliderDirections::vertical, 0},
        {0.25, 200, SliderDirections::vertical, 145.5}, {-1, 200, SliderDirections::vertical, 194},
        {1, 4, SliderDirections::horizontal, 0},      {1, 0, SliderDirections::vertical, 0},
    };
    // The thumb is 6 wide, so it travels over length - 6: 0.5 on 200 gives 0.5 × 194 = 97, and
    // vertical 0.25 gives (1 - 0.25) × 194 = 145.5. Values outside 0..1 are clamped, and a track
    // shorter than the thumb pins it at 0.
    for (const Case &c : cases)
        EXPECT_DOUBLE_EQ(SliderGeometry::thumbOffset(c.value, c.length, 6, c.direction), c.offset)
            << c.value << " on " << c.length << " dir " << c.direction;
}

TEST(SliderMappingTest, TheTabUnderlineHasOneLengthCentredUnderAnyTab)
{
    // The underline is 64 by 3, centred at the tab's bottom: (200 - 64) / 2 = 68 across and 40 - 3
    // = 37 down, while the 80-wide tab at 200 gives 200 + (80 - 64) / 2 = 208.
    EXPECT_EQ(CustomIndicator::indicatorRect(QRectF(0, 0, 200, 40)), QRectF(68, 37, 64, 3));
    EXPECT_EQ(CustomIndicator::indicatorRect(QRectF(200, 0, 80, 40)), QRectF(208, 37, 64, 3));
}

class SliderTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The controller must be in the context before load, because the horizontal slider's
        // controller binding reads it when the item is created.
        host.engine.rootContext()->setContextProperty(QStringLiteral("sliderController"), &controller);
        // The handlers replace each array with a concatenated copy, so the property is reassigned
        // on every report; only the horizontal slider records changes, while both record ends.
        ASSERT_TRUE(host.load(R"(
            CustomSlider {
                objectName: "horizontal"
                x: 100; y: 100; width: 200; height: 24
                value: 0.5
                controller: sliderController
                property var changes: []
                property var ends: []
                onChanged: v => changes = changes.concat([v])
                onChangeEnd: v => ends = ends.concat([v])
            }
            CustomSlider {
                objectName: "vertical"
                x: 400; y: 100; width: 24; height: 200
                direction: SliderDirections.vertical
                property var ends: []
                onChangeEnd: v => ends = ends.concat([v])
            })"));
    }
    QQuickItem *slider(const char *name) { return host.find(name); }
    // Reads a QML array property back as doubles, in the order the handlers recorded them.
    QList<double> reals(const char *name, const char *property)
    {
        QList<double> values;
        for (const QVariant &v : slider(name)->property(property).toList())
            values.append(v.toDouble());
        return values;
    }
    // Presses the left button at from, moves through each point with it held, and releases at the
    // last point, so through must not be empty.
    void drag(QPointF from, QList<QPointF> through)
    {
        host.mouse(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
        for (QPointF p : through)
            host.mouse(QEvent::MouseMove, p, Qt::NoButton, Qt::LeftButton);
        host.mouse(QEvent::MouseButtonRelease, through.last(), Qt::LeftButton, Qt::NoButton);
    }

    // These are declared before host, so the controller and time source are built before the QML
    // and destroyed after it.
    CustomSliderController controller;
    VirtualTimeSource time;
    WidgetViewHost host;
};

TEST_F(SliderTest, ADragReportsEveryMoveAndOneEndClampedToTheTrack)
{
    // Pressing at the centre and moving to x 250 gives (250 - 100) / 200 = 0.75. x 350 and x 500
    // lie past the end and both clamp to 1, and each is still reported as a change, while the
    // release reports a single end.
    drag({200, 112}, {{250, 112}, {350, 112}, {500, 112}});
    EXPECT_EQ(reals("horizontal", "changes"), (QList<double>{0.75, 1, 1}));
    EXPECT_EQ(reals("horizontal", "ends"), QList<double>{1});

    // Moving to x 50, left of the track, clamps the value to 0.
    drag({200, 112}, {{50, 112}});
    EXPECT_EQ(reals("horizontal", "ends"), (QList<double>{1, 0}));

    // Vertically, y 50 is above the top at 100 and gives 1, while y 350 is below the bottom at 300
    // and gives 0.
    drag({412, 200}, {{412, 150}, {412, 50}});
    drag({412, 200}, {{412, 250}, {412, 350}});
    EXPECT_EQ(reals("vertical", "ends"), (QList<double>{1, 0}));
}

// At either end the whole thumb lies on the slider, flush with its end, where a press is the
// slider's; a thumb half outside would be cut by whatever holds the slider, and pressed there it
// would be the window's.
TEST_F(SliderTest, TheWholeThumbLiesOnTheSliderAtEitherEnd)
{
    struct Case {
        const char *slider;
        QPointF from;
        QPointF beyond;
        double value;
    };
    const QList<Case> cases = {
        {"horizontal", {200, 112}, {500, 112}, 1},
        {"horizontal", {200, 112}, {0, 112}, 0},
        {"vertical", {412, 200}, {412, 0}, 1},
        {"vertical", {412, 200}, {412, 400}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.slider) + (c.value > 0 ? " at 1" : " at 0"));
        drag(c.from, {c.beyond});
        QQuickItem *slider = this->slider(c.slider);
        ASSERT_EQ(slider->property("currentValue").toDouble(), c.value);
        QQuickItem *thumb = host.find("sliderThumb", slider);
        ASSERT_NE(thumb, nullptr);
        // Both rectangles are mapped to scene coordinates, so containment and edges are compared
        // in the same frame.
        const QRectF bounds = slider->mapRectToScene(QRectF(0, 0, slider->width(), slider->height()));
        const QRectF drawn = thumb->mapRectToScene(QRectF(0, 0, thumb->width(), thumb->height()));
        ASSERT_EQ(drawn.size(), QSizeF(6, 6));
        EXPECT_TRUE(bounds.contains(drawn));
        const bool vertical = slider->property("vertical").toBool();
        // Value 1 is the right end horizontally but the top vertically, hence the comparison
        // against vertical.
        const bool atFarEnd = (c.value > 0) != vertical; // the right end, or the bottom
        const double edge = vertical ? (atFarEnd ? drawn.bottom() : drawn.top())
                                     : (atFarEnd ? drawn.right() : drawn.left());
        const double end = vertical ? (atFarEnd ? bounds.bottom() : bounds.top())
                                    : (atFarEnd ? bounds.right() : bounds.left());
        EXPECT_EQ(edge, end);
    }
}

TEST_F(SliderTest, ATapReportsOnceAndTheControllerMovesTheThumbSilently)
{
    // x 150 is a quarter of the way along the track from 100 to 300, so one tap reports 0.25 once
    // as a change and once as an end.
    host.click({150, 112});
    EXPECT_EQ(reals("horizontal", "changes"), QList<double>{0.25});
    EXPECT_EQ(reals("horizontal", "ends"), QList<double>{0.25});

    // reload moves the thumb to 0.75 without firing onChanged, so the recorded changes stay at
    // one.
    controller.reload(0.75);
    EXPECT_DOUBLE_EQ(slider("horizontal")->property("currentValue").toDouble(), 0.75);
    EXPECT_EQ(reals("horizontal", "changes").size(), 1);

    // Before a slider has taken it, a controller does nothing.
    CustomSliderController unused;
    unused.reload(0.1);
}

} // namespace
