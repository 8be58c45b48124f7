/*
 * Loads a QML scene with a mouse area lying under two region widgets, then clicks it to see which
 * clicks a region keeps and which pass through to the area below. The plain region counts left
 * taps and logs the offsets of right clicks. The menu region opens a menu on a right click and
 * reports the chosen index and text.
 */
#include "WidgetViewHost.h"

#include "framework/core/VirtualTimeSource.h"

#include <gtest/gtest.h>

namespace {

// A region over a mouse area that counts what reaches it.
class MouseRegionTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(host.load(R"(
            MouseArea {
                objectName: "below"
                anchors.fill: parent
                acceptedButtons: Qt.LeftButton | Qt.RightButton
                property int presses: 0
                onPressed: presses++
            }
            CustomMouseRegionWidget {
                objectName: "region"
                x: 100; y: 100; width: 200; height: 100
                rightMouseTapEnabled: true
                property int taps: 0
                property var rightOffsets: []
                onTap: taps++
                onRightMouseTap: offset => rightOffsets = rightOffsets.concat([offset])
            }
            MenuRightMouseRegionWidget {
                objectName: "menuRegion"
                x: 400; y: 100; width: 200; height: 100
                items: ["一", "二", "三", "四", "五"]
                property var chosen: []
                onChoose: (index, text) => chosen = [index, text]
                Rectangle { width: 200; height: 100 }
            }
            Item { objectName: "owner" })"));
    }

    QQuickItem *item(const char *name) { return host.find(name); }

    // Declared before host, so it is built first and destroyed last, and virtual time exists for
    // the whole life of the host and its scene.
    VirtualTimeSource time;
    WidgetViewHost host;
};

TEST_F(MouseRegionTest, ALeftClickIsTheRegionsOwnAndARightClickPassesOnWithAnOffsetFromTheBottom)
{
    host.click({150, 150});
    EXPECT_EQ(item("region")->property("taps").toInt(), 1);
    EXPECT_EQ(item("below")->property("presses").toInt(), 0);

    // A right click inside the region is reported with its offset and still reaches the area
    // below, whose presses go from 0 to 1.
    host.click({150, 120}, Qt::RightButton);
    const QVariantList offsets = item("region")->property("rightOffsets").toList();
    ASSERT_EQ(offsets.size(), 1);
    // x stays the window's 150, while y is counted from the bottom: 600 - 120 gives 480.
    EXPECT_EQ(offsets[0].toPointF(), QPointF(150, 600 - 120));
    EXPECT_EQ(item("below")->property("presses").toInt(), 1);

    // Outside the region everything reaches the view below.
    host.click({50, 50});
    EXPECT_EQ(item("below")->property("presses").toInt(), 2);
    EXPECT_EQ(item("region")->property("taps").toInt(), 1);
}

TEST_F(MouseRegionTest, ARightClickOpensTheMenuAndTheChoiceCarriesIndexAndText)
{
    host.click({450, 150}, Qt::RightButton);
    QQuickItem *menu = host.find("menuAlert");
    ASSERT_NE(menu, nullptr);
    // The menu is given the window position of the right click as its offset.
    EXPECT_EQ(menu->property("offset").toPointF(), QPointF(450, 150));
    ASSERT_NE(host.find("menuItem2", menu), nullptr);
    // Index 2 of the items list is its third entry, which the chosen text must match.
    host.click(host.centreOf(host.find("menuItem2", menu)));
    // Virtual time is moved on 10 ms before the choice is checked.
    time.advance(10);
    EXPECT_EQ(item("menuRegion")->property("chosen").toList(), (QVariantList{2, QStringLiteral("三")}));
}

} // namespace
