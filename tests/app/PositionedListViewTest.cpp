#include "WidgetViewHost.h"

#include "base/widget/ItemPositionsListener.h"
#include "base/widget/ListScrollController.h"
#include "base/widget/PositionedListAdaptor.h"

#include <QQmlContext>

#include <gtest/gtest.h>

namespace {

// 3000 rows of seven different heights in a list 500 high with 28 pixels of inner margin above
// and below, as the reader's page list has. Each row is 20 pixels of space and lines of 13, which
// it names as a paragraph of the reader does, and its lines are its places.
class PositionedListViewTest : public testing::Test {
protected:
    void SetUp() override
    {
        host.engine.rootContext()->setContextProperty(QStringLiteral("testController"), &controller);
        host.engine.rootContext()->setContextProperty(QStringLiteral("testListener"), &listener);
        ASSERT_TRUE(host.load(QByteArrayLiteral(
            "PositionedListView {\n"
            "  objectName: \"list\"; width: 400; height: 500; clip: true\n"
            "  topMargin: 28; bottomMargin: 28\n"
            "  model: 3000\n"
            "  scrollController: testController\n"
            "  positionsListener: testListener\n"
            "  delegate: Item { required property int index; objectName: \"row\" + index\n"
            "                   width: 380; height: 20 + (index % 7) * 13\n"
            "    function lineEdgeAt(y, below) {\n"
            "      if (y < 20 || y >= height) return -1\n"
            "      const top = 20 + Math.floor((y - 20) / 13) * 13\n"
            "      return y - top < 0.5 || !below ? top : top + 13 }\n"
            "    function placeExtent(line) { return line < index % 7 ? [20 + line * 13, 33 + line * 13] : [] } }\n"
            "}\n")));
        list = host.find("list");
        ASSERT_NE(list, nullptr);
        adaptor = list->property("adaptor").value<PositionedListAdaptor *>();
        ASSERT_NE(adaptor, nullptr);
        QObject::connect(adaptor, &PositionedListAdaptor::positionsReported, [this] { ++reports; });
        frames();
    }

    // Lets the window lay out and render; reports go out with frames.
    void frames(int count = 3)
    {
        for (int i = 0; i < count; ++i) {
            host.window.grabWindow();
            QCoreApplication::processEvents();
        }
    }
    QQuickItem *rowItem(int index)
    {
        QQuickItem *item = nullptr;
        QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, item), Q_ARG(int, index));
        return item;
    }
    // Where the row's leading edge lies, as a fraction of the list's height.
    double leadingEdge(int index)
    {
        QQuickItem *item = rowItem(index);
        if (!item)
            return -100;
        return (item->y() - list->property("contentY").toReal()) / list->height();
    }
    const ItemPosition *reported(int index) const
    {
        for (const ItemPosition &position : listener.itemPositions())
            if (position.index == index)
                return &position;
        return nullptr;
    }
    void expectOnlyVisibleRowsReported()
    {
        const QList<ItemPosition> &positions = listener.itemPositions();
        ASSERT_FALSE(positions.isEmpty());
        for (qsizetype i = 0; i < positions.size(); ++i) {
            EXPECT_GT(positions[i].itemTrailingEdge, 0) << positions[i].index;
            EXPECT_LT(positions[i].itemLeadingEdge, 1) << positions[i].index;
            if (i > 0) {
                EXPECT_EQ(positions[i].index, positions[i - 1].index + 1);
            }
        }
        // A row is at most 98 high: a 500-high list shows a handful, never the model.
        EXPECT_LT(positions.size(), 30);
    }

    WidgetViewHost host;
    ListScrollController controller;
    ItemPositionsListener listener;
    QQuickItem *list = nullptr;
    PositionedListAdaptor *adaptor = nullptr;
    int reports = 0;
};

TEST_F(PositionedListViewTest, AJumpPutsTheRowsLeadingEdgeAtTheAlignment)
{
    struct Case {
        int index;
        double alignment;
    };
    // Near, back, and far into rows never built, each at the top, the centre and just below.
    const Case cases[] = {{10, 0}, {12, 0.45}, {14, 1.0}, {2, 0.45}, {2500, 0},
                          {1200, 0.45}, {2900, 1.0}, {300, 0}, {2999, 0}};
    for (const Case &jump : cases) {
        controller.jumpTo(jump.index, jump.alignment);
        EXPECT_NEAR(leadingEdge(jump.index), jump.alignment, 1.0 / 500) << jump.index << " at " << jump.alignment;
        frames();
        EXPECT_NEAR(leadingEdge(jump.index), jump.alignment, 1.0 / 500)
            << jump.index << " at " << jump.alignment << " after layout";
        expectOnlyVisibleRowsReported();
        const ItemPosition *position = reported(jump.index);
        if (jump.alignment < 1) {
            ASSERT_NE(position, nullptr) << jump.index;
            EXPECT_NEAR(position->itemLeadingEdge, jump.alignment, 1.0 / 500);
        } else {
            // Just below the page: the page ends with the row before it.
            EXPECT_EQ(position, nullptr) << jump.index;
            ASSERT_NE(reported(jump.index - 1), nullptr);
            EXPECT_NEAR(reported(jump.index - 1)->itemTrailingEdge, 1.0, 1.0 / 500);
        }
    }
}

TEST_F(PositionedListViewTest, TheFirstReportShowsTheTopRowsBelowTheMargin)
{
    const ItemPosition *first = reported(0);
    ASSERT_NE(first, nullptr);
    EXPECT_NEAR(first->itemLeadingEdge, 28.0 / 500, 1e-9);
    EXPECT_NEAR(first->itemTrailingEdge, 48.0 / 500, 1e-9);
    expectOnlyVisibleRowsReported();
}

TEST_F(PositionedListViewTest, ManyMovesBeforeAFrameMakeOneReport)
{
    reports = 0;
    for (int i = 1; i <= 10; ++i)
        list->setProperty("contentY", i * 37.0);
    EXPECT_EQ(reports, 0) << "nothing is reported between frames";
    frames(1);
    EXPECT_EQ(reports, 1);
    expectOnlyVisibleRowsReported();
    // The row under the list's top edge is reported cut by it.
    EXPECT_LT(listener.itemPositions().first().itemLeadingEdge, 0.0 + 1e-9);
    EXPECT_GT(listener.itemPositions().first().itemTrailingEdge, 0.0);
}

// A hidden list has no rows on screen. Shown again (a page of a stack brought back), it reports
// the rows it shows at once, before any frame: a view model asking right after finds them.
TEST_F(PositionedListViewTest, AListShownAgainReportsItsRowsAtOnce)
{
    list->setVisible(false);
    list->setProperty("contentY", 2000.0);
    frames();
    ASSERT_TRUE(listener.itemPositions().isEmpty());

    reports = 0;
    list->setVisible(true);
    EXPECT_EQ(reports, 1) << "showing the list reported nothing before a frame";
    expectOnlyVisibleRowsReported();
    for (const ItemPosition &position : listener.itemPositions())
        EXPECT_NEAR(position.itemLeadingEdge, leadingEdge(position.index), 1e-9) << position.index;
}

TEST_F(PositionedListViewTest, TheControllerIsAttachedWhileTheListExists)
{
    EXPECT_TRUE(controller.hasClients());
    host.root.reset();
    EXPECT_FALSE(controller.hasClients());
}

TEST_F(PositionedListViewTest, AJumpBeforeTheRowsExistIsTakenWhenTheyCome)
{
    list->setProperty("model", 0);
    frames(1);
    controller.jumpTo(700, 0.45);
    list->setProperty("model", 3000);
    frames();
    EXPECT_NEAR(leadingEdge(700), 0.45, 1.0 / 500);

    // A later jump replaces a waiting one.
    list->setProperty("model", 0);
    controller.jumpTo(900, 0);
    controller.jumpTo(100, 0);
    list->setProperty("model", 3000);
    frames();
    EXPECT_NEAR(leadingEdge(100), 0, 1.0 / 500);
}

TEST_F(PositionedListViewTest, AJumpInsideARowShowsTheLineItCutsWholeOrLeavesItOut)
{
    // Row 100: 20 of space and lines at 20 and 33, 46 high in all.
    struct Case {
        const char *what;
        double intoRow; // where the list's top is asked to fall, in pixels below the row's top
        LineSnap snap;
        double top;     // where it falls
    };
    const QList<Case> cases = {
        {"as asked", 39, LineSnap::none, 39},
        {"the cut line whole", 39, LineSnap::keepCutLine, 33},
        {"the cut line left out", 39, LineSnap::nextLine, 46},
        {"at a line's top already", 33, LineSnap::nextLine, 33},
        {"in the space above the text", 10, LineSnap::keepCutLine, 10},
        {"in the space above the text, the next line", 10, LineSnap::nextLine, 10},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        controller.jumpTo(100, -c.intoRow / 500, c.snap);
        frames();
        EXPECT_NEAR(leadingEdge(100), -c.top / 500, 1e-9);
        // The row the list's top falls in, as reported: row 100, or the next one at its end.
        const ItemPosition *first = &listener.itemPositions().first();
        ASSERT_EQ(first->index, c.top < 46 ? 100 : 101);
        EXPECT_NEAR(first->itemLeadingEdge, c.top < 46 ? -c.top / 500 : 0, 1e-9);
    }
}

TEST_F(PositionedListViewTest, APlaceInARowIsFoundWhereItLiesAndAJumpThatMovesNothingIsStillReported)
{
    controller.jumpTo(100, 0.5);
    frames();
    // Row 100 from the middle of the list down; its second line 13 pixels further.
    const auto row = controller.placeEdges(100, QVariant());
    ASSERT_TRUE(row);
    EXPECT_NEAR(row->first, 0.5, 1e-9);
    EXPECT_NEAR(row->second, 0.5 + 46.0 / 500, 1e-9);
    const auto line = controller.placeEdges(100, 1);
    ASSERT_TRUE(line);
    EXPECT_NEAR(line->first, 0.5 + 33.0 / 500, 1e-9);
    EXPECT_NEAR(line->second, 0.5 + 46.0 / 500, 1e-9);
    // A place the row does not have, and a row that is not built.
    EXPECT_FALSE(controller.placeEdges(100, 2));
    EXPECT_FALSE(controller.placeEdges(2500, 0));

    // The same jump again moves nothing; whoever asked still hears of it once.
    int told = 0;
    QObject::connect(&listener, &ItemPositionsListener::itemPositionsChanged, [&told] { ++told; });
    frames();
    EXPECT_EQ(told, 0);
    controller.jumpTo(100, 0.5);
    frames();
    EXPECT_EQ(told, 1);

    // Gone with its list.
    host.root.reset();
    EXPECT_FALSE(controller.placeEdges(100, 1));
}

TEST_F(PositionedListViewTest, ClampedJumpsStayInsideTheScrollRange)
{
    adaptor->setProperty("clampJumps", true);
    controller.jumpTo(0, 0.45);
    frames();
    // The first row cannot move down past the top margin.
    EXPECT_NEAR(leadingEdge(0), 28.0 / 500, 1.0 / 500);
    controller.jumpTo(2999, 0);
    frames();
    QQuickItem *last = rowItem(2999);
    ASSERT_NE(last, nullptr);
    EXPECT_NEAR(last->y() + last->height() + 28 - list->property("contentY").toReal(), 500, 1);
}

} // namespace
