/*
 * Tests ReaderParagraphItem, an item that lays out one paragraph's sentences and answers geometry
 * questions about them. Each test builds a paragraph with the fixture's show(), which fixes font
 * size 18, row spacing 1.8 and width 240. The tests then check the laid-out text and sentence
 * ranges, the space above and the line heights, page edges and sentence extents, mapping points to
 * sentences, highlighting of spoken text, the page-cut flag in double-page mode, and the hover and
 * click signals sent from real mouse events. After changing the paragraph model, a test calls
 * refresh() before reading the item again.
 */
#include "business/home/main/base/model/ChapterInfoModel.h"
#include "business/home/main/base/model/ParagraphDataModel.h"
#include "business/home/main/modules/reader/view/ReaderParagraphItem.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QQuickWindow>

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

namespace {

// Builds a paragraph whose sentences all share one chapter with index 0, each sentence carrying
// its position i in the list, so sentence indices match list order.
std::shared_ptr<ParagraphDataModel> paragraphOf(const QStringList &sentences)
{
    auto chapter = std::make_shared<ChapterInfoModel>();
    chapter->index = 0;
    auto paragraph = std::make_shared<ParagraphDataModel>();
    for (int i = 0; i < sentences.size(); ++i)
        paragraph->sentenceList.append(SentenceDataModel(chapter, 0, 0, i, sentences.at(i)));
    return paragraph;
}

// A paragraph item 240 pixels wide at 18 pixels and row spacing 1.8, as the reader draws it.
class ReaderParagraphItemTest : public testing::Test {
protected:
    void show(const QStringList &sentences)
    {
        paragraph = paragraphOf(sentences);
        // Font, spacing and width are set before the paragraph so the first layout already uses
        // the reader's metrics.
        item.setFontSize(18);
        item.setRowSpacing(1.8);
        item.setWidth(240);
        item.setParagraph(paragraph);
        // The height is taken from implicitHeight after the layout, so the item covers every line
        // and points below the text are outside it.
        item.setHeight(item.implicitHeight());
    }
    // The point in the middle of character `position`, in item coordinates.
    QPointF pointAt(int position) const
    {
        const QTextLayout &layout = item.textLayout();
        const QTextLine line = layout.lineForTextPosition(position);
        EXPECT_TRUE(line.isValid()) << position;
        // The midpoint between the cursor before and after the character keeps the point inside
        // the glyph rather than on a boundary shared with its neighbour.
        const double x = (line.cursorToX(position) + line.cursorToX(position + 1)) / 2;
        return {x, item.spaceAbove() + (line.lineNumber() + 0.5) * 18 * 1.8};
    }

    std::shared_ptr<ParagraphDataModel> paragraph;
    ReaderParagraphItem item;
};

// One long sentence that is wide enough to wrap over several lines at width 240; the tests that
// use it assert at least three lines.
const QString kLong = QStringLiteral("满纸荒唐言一把辛酸泪都云作者痴谁解其中味此开卷第一回也作者自云曾历过一番梦幻之后。");

TEST_F(ReaderParagraphItemTest, TheTextIsTheIndentThenEverySentenceInOrder)
{
    show({QStringLiteral("甲乙。"), QStringLiteral("丙丁戊。")});
    // Six indent spaces come first, so the first sentence starts at 6. Ranges are (start, length):
    // the 3-character sentence is (6, 3), and the next starts at 9 with length 4.
    EXPECT_EQ(item.text(), QStringLiteral("      甲乙。丙丁戊。"));
    EXPECT_EQ(item.sentenceRanges(), (QList<QPair<int, int>>{{6, 3}, {9, 4}}));

    // The display text is shown: a sentence the filter emptied keeps its place with no text.
    paragraph->sentenceList[0].setContent(QString());
    item.refresh();
    EXPECT_EQ(item.text(), QStringLiteral("      丙丁戊。"));
    // The emptied sentence keeps a zero-length range at 6, and the following sentence moves up to
    // start there.
    EXPECT_EQ(item.sentenceRanges(), (QList<QPair<int, int>>{{6, 0}, {6, 4}}));
}

TEST_F(ReaderParagraphItemTest, SpaceAboveIsTwentyTimesTheRowSpacingAndLinesAreRowSpacingHigh)
{
    show({QStringLiteral("短句。")});
    // 20 * 1.8 = 36.
    EXPECT_DOUBLE_EQ(item.spaceAbove(), 36);
    EXPECT_EQ(item.textLayout().lineCount(), 1);
    EXPECT_DOUBLE_EQ(item.implicitHeight(), 36 + 18 * 1.8);

    item.setRowSpacing(1.0);
    // With spacing 1.0 the space above is 20 and the line is 18 high, so the height is 38.
    EXPECT_DOUBLE_EQ(item.implicitHeight(), 20 + 18);
}

TEST_F(ReaderParagraphItemTest, APageEdgeFallsOnALineAndASentenceSpansItsLines)
{
    // Lines 32.4 high from 36 down; the long sentence takes several.
    show({QStringLiteral("短句。"), kLong, QStringLiteral("又一句。")});
    const double line = 18 * 1.8;
    ASSERT_GE(item.textLayout().lineCount(), 3);
    struct Case {
        const char *what;
        double y;
        bool below;
        double edge; // -1: no line is cut
    };
    // lineEdgeAt returns the top of the line at y, or its bottom when `below` is set. A y within
    // half a pixel of a line's top snaps to that top. Outside the lines it returns -1.
    const QList<Case> cases = {
        {"in the space above the text", 20, false, -1},
        {"at the first line's top", 36, true, 36},
        {"inside the second line", 36 + 1.5 * line, false, 36 + line},
        {"inside the second line, the next one", 36 + 1.5 * line, true, 36 + 2 * line},
        {"within half a pixel of a line's top", 36 + line + 0.4, true, 36 + line},
        {"below the text", item.implicitHeight() + 1, false, -1},
    };
    for (const Case &c : cases)
        EXPECT_DOUBLE_EQ(item.lineEdgeAt(c.y, c.below), c.edge) << c.what;

    // Each sentence from the top of the line of its first character to the bottom of the line
    // of its last.
    const QList<QPair<int, int>> ranges = item.sentenceRanges();
    for (int sentence = 0; sentence < ranges.size(); ++sentence) {
        SCOPED_TRACE(sentence);
        const QVariantList extent = item.sentenceExtent(sentence);
        ASSERT_EQ(extent.size(), 2);
        const int first = item.textLayout().lineForTextPosition(ranges.at(sentence).first).lineNumber();
        // The last character of a sentence is at start + length - 1.
        const int last = item.textLayout().lineForTextPosition(ranges.at(sentence).first + ranges.at(sentence).second - 1).lineNumber();
        EXPECT_DOUBLE_EQ(extent.at(0).toDouble(), 36 + first * line);
        EXPECT_DOUBLE_EQ(extent.at(1).toDouble(), 36 + (last + 1) * line);
    }
    // The long sentence's extent is taller than one line, so it wrapped.
    EXPECT_GT(item.sentenceExtent(1).at(1).toDouble() - item.sentenceExtent(1).at(0).toDouble(), line);
    // Only indices 0 to 2 exist here; out-of-range indices give an empty list.
    EXPECT_TRUE(item.sentenceExtent(3).isEmpty());
    EXPECT_TRUE(item.sentenceExtent(-1).isEmpty());
}

TEST_F(ReaderParagraphItemTest, AParagraphFilteredAwayIsOnePixelAndHasNoSentences)
{
    show({QStringLiteral("广告。")});
    // An empty filter list collapses the item to a 1-pixel row that has no sentence under any
    // point.
    paragraph->filterSentenceList = QList<SentenceDataModel>();
    item.refresh();
    EXPECT_DOUBLE_EQ(item.implicitHeight(), 1);
    EXPECT_EQ(item.sentenceAt(QPointF(5, 0.5)), -1);

    // A filter that keeps a sentence shows the paragraph again.
    paragraph->filterSentenceList = QList<SentenceDataModel>{paragraph->sentenceList.first()};
    item.refresh();
    // Taller than the 36 of space above alone means the kept sentence is laid out again.
    EXPECT_GT(item.implicitHeight(), 36);
}

TEST_F(ReaderParagraphItemTest, APointMapsToTheSentenceUnderItAcrossLineWraps)
{
    show({kLong, QStringLiteral("又一句。")});
    ASSERT_GE(item.textLayout().lineCount(), 3) << "the first sentence must wrap";
    const int first = 6;
    // The second sentence starts right after the indent and the whole long sentence.
    const int second = 6 + int(kLong.size());

    const QTextLine secondLine = item.textLayout().lineAt(1);
    // Start of the second line: still the first sentence.
    EXPECT_EQ(item.sentenceAt(pointAt(secondLine.textStart())), 0);
    EXPECT_EQ(item.sentenceAt(pointAt(first)), 0);
    EXPECT_EQ(item.sentenceAt(pointAt(second - 1)), 0);
    EXPECT_EQ(item.sentenceAt(pointAt(second)), 1);
    EXPECT_EQ(item.sentenceAt(pointAt(second + 3)), 1);

    // The indent, the space above and the blank after the last line's text belong to none.
    EXPECT_EQ(item.sentenceAt(pointAt(2)), -1);
    // y = 10 lies in the 36-pixel space above the first line.
    EXPECT_EQ(item.sentenceAt(QPointF(pointAt(first).x(), 10)), -1);
    const QPointF last = pointAt(second + 3);
    // x = 239 is past the short last sentence's text on its line.
    EXPECT_EQ(item.sentenceAt(QPointF(239, last.y())), -1);
    EXPECT_EQ(item.sentenceAt(QPointF(20, item.implicitHeight() + 5)), -1);
}

TEST_F(ReaderParagraphItemTest, EverySentenceWithASpokenTextIsMarked)
{
    show({QStringLiteral("好了。"), QStringLiteral("别的。"), QStringLiteral("好了。")});
    EXPECT_TRUE(item.highlightRanges().isEmpty());

    item.setSpeakingTexts({QStringLiteral("好了。")});
    const auto marks = item.highlightRanges();
    ASSERT_EQ(marks.size(), 2);
    EXPECT_EQ(marks[0].start, 6);
    EXPECT_EQ(marks[1].start, 12);
    EXPECT_EQ(marks[0].length, 3);
    EXPECT_EQ(marks[1].format.background().color(), QColor(0, 0, 0, 38));

    item.setDark(true);
    EXPECT_EQ(item.highlightRanges().at(0).format.background().color(), QColor(255, 255, 255, 38));

    // The spoken text is compared with the text as parsed, not with what a filter left.
    paragraph->sentenceList[1].setContent(QStringLiteral("别"));
    item.setSpeakingTexts({QStringLiteral("别的。")});
    ASSERT_EQ(item.highlightRanges().size(), 1);
    EXPECT_EQ(item.highlightRanges()[0].start, 9);
    EXPECT_EQ(item.highlightRanges()[0].length, 1);
}

TEST_F(ReaderParagraphItemTest, InDoublePageModeAParagraphCutByThePageIsMarkedForThatPageOnly)
{
    show({QStringLiteral("句。")});
    // The map is keyed by page index: the paragraph is cut on page 0 and whole on page 1.
    paragraph->fullyVisibleMap.insert(0, false);
    paragraph->fullyVisibleMap.insert(1, true);
    item.refresh();
    EXPECT_FALSE(item.cutByPage()) << "one page shows every paragraph";

    item.setDoubleMode(true);
    EXPECT_TRUE(item.cutByPage());
    item.setPageIndex(1);
    EXPECT_FALSE(item.cutByPage());
    paragraph->fullyVisibleMap.clear();
    item.setPageIndex(0);
    EXPECT_FALSE(item.cutByPage()) << "without a flag the paragraph is drawn";
    // Taller than the page, it can never be whole on one: drawn on each page it reaches.
    paragraph->fullyVisibleMap.insert(0, false, false, true);
    item.refresh();
    EXPECT_FALSE(item.cutByPage());
}

TEST_F(ReaderParagraphItemTest, ClicksAndHoverReportTheSentenceAndThePage)
{
    QQuickWindow window;
    window.resize(300, 400);
    // The item sits at the content item's origin, so item coordinates from pointAt are also window
    // coordinates for send(). Page 1 is the page the signals must report.
    item.setParentItem(window.contentItem());
    item.setPageIndex(1);
    show({kLong, QStringLiteral("又一句。")});
    window.show();

    using Pair = std::pair<int, int>;
    std::vector<Pair> clicked;
    std::vector<Pair> entered;
    std::vector<int> exited;
    QObject::connect(&item, &ReaderParagraphItem::sentenceClicked,
                     [&](int sentence, int page) { clicked.emplace_back(sentence, page); });
    QObject::connect(&item, &ReaderParagraphItem::sentenceEntered,
                     [&](int sentence, int page) { entered.emplace_back(sentence, page); });
    QObject::connect(&item, &ReaderParagraphItem::sentenceExited, [&](int page) { exited.push_back(page); });
    auto send = [&](QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
        QMouseEvent event(type, at, window.mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
        QGuiApplication::sendEvent(&window, &event);
    };
    const QPointF onSecond = pointAt(6 + int(kLong.size()) + 1);
    // The expected sequence: entering sentence 0 sends entered(0, 1); moving to sentence 1 sends
    // exited(1) then entered(1, 1); the click sends clicked(1, 1); moving to the indent sends
    // exited(1) and clears the hover.
    send(QEvent::MouseMove, pointAt(8), Qt::NoButton);
    send(QEvent::MouseMove, onSecond, Qt::NoButton);
    send(QEvent::MouseButtonPress, onSecond, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, onSecond, Qt::NoButton);
    send(QEvent::MouseMove, pointAt(1), Qt::NoButton);

    ASSERT_EQ(entered.size(), 2u);
    EXPECT_EQ(entered[0], Pair(0, 1));
    EXPECT_EQ(entered[1], Pair(1, 1));
    EXPECT_EQ(exited, (std::vector<int>{1, 1}));
    ASSERT_EQ(clicked.size(), 1u);
    EXPECT_EQ(clicked[0], Pair(1, 1));
    EXPECT_EQ(item.hoveredSentence(), -1);

    // A press in the indent is not the paragraph's: it goes on to what lies below.
    send(QEvent::MouseButtonPress, pointAt(1), Qt::LeftButton);
    send(QEvent::MouseButtonRelease, pointAt(1), Qt::NoButton);
    EXPECT_EQ(clicked.size(), 1u);
    // Detaches the item from the local window before the window is destroyed, since the item is a
    // fixture member and outlives this test body.
    item.setParentItem(nullptr);
}

} // namespace
