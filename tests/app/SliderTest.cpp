#include "WidgetViewHost.h"

#include "base/widget/CustomIndicator.h"
#include "base/widget/CustomSliderController.h"
#include "base/widget/SliderGeometry.h"
#include "framework/core/VirtualTimeSource.h"

#include <QQmlContext>

#include <gtest/gtest.h>

namespace {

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
    EXPECT_DOUBLE_EQ(SliderGeometry::filledLength(0.25, 200), 50);
    EXPECT_DOUBLE_EQ(SliderGeometry::filledLength(0.5, 0), 0);
}

TEST(SliderMappingTest, TheTabUnderlineHasOneLengthCentredUnderAnyTab)
{
    EXPECT_EQ(CustomIndicator::indicatorRect(QRectF(0, 0, 200, 40)), QRectF(68, 37, 64, 3));
    EXPECT_EQ(CustomIndicator::indicatorRect(QRectF(200, 0, 80, 40)), QRectF(208, 37, 64, 3));
}

class SliderTest : public testing::Test {
protected:
    void SetUp() override
    {
        host.engine.rootContext()->setContextProperty(QStringLiteral("sliderController"), &controller);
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
    QList<double> reals(const char *name, const char *property)
    {
        QList<double> values;
        for (const QVariant &v : slider(name)->property(property).toList())
            values.append(v.toDouble());
        return values;
    }
    void drag(QPointF from, QList<QPointF> through)
    {
        host.mouse(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
        for (QPointF p : through)
            host.mouse(QEvent::MouseMove, p, Qt::NoButton, Qt::LeftButton);
        host.mouse(QEvent::MouseButtonRelease, through.last(), Qt::LeftButton, Qt::NoButton);
    }

    CustomSliderController controller;
    VirtualTimeSource time;
    WidgetViewHost host;
};

TEST_F(SliderTest, ADragReportsEveryMoveAndOneEndClampedToTheTrack)
{
    drag({200, 112}, {{250, 112}, {350, 112}, {500, 112}});
    EXPECT_EQ(reals("horizontal", "changes"), (QList<double>{0.75, 1, 1}));
    EXPECT_EQ(reals("horizontal", "ends"), QList<double>{1});

    drag({200, 112}, {{50, 112}});
    EXPECT_EQ(reals("horizontal", "ends"), (QList<double>{1, 0}));

    drag({412, 200}, {{412, 150}, {412, 50}});
    drag({412, 200}, {{412, 250}, {412, 350}});
    EXPECT_EQ(reals("vertical", "ends"), (QList<double>{1, 0}));
}

TEST_F(SliderTest, ATapReportsOnceAndTheControllerMovesTheThumbSilently)
{
    host.click({150, 112});
    EXPECT_EQ(reals("horizontal", "changes"), QList<double>{0.25});
    EXPECT_EQ(reals("horizontal", "ends"), QList<double>{0.25});

    controller.reload(0.75);
    EXPECT_DOUBLE_EQ(slider("horizontal")->property("currentValue").toDouble(), 0.75);
    EXPECT_EQ(reals("horizontal", "changes").size(), 1);

    // Before a slider has taken it, a controller does nothing.
    CustomSliderController unused;
    unused.reload(0.1);
}

} // namespace
