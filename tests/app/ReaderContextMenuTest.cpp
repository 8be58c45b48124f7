#include "ReaderViewModelFixture.h"

#include <QClipboard>
#include <QGuiApplication>

#include <gtest/gtest.h>

namespace {

using namespace reader_test;

// The menu's items as the user reads them.
const QString kSpeak = QStringLiteral("从本句朗读");
const QString kCopyParagraph = QStringLiteral("复制段落");
const QString kCopyChapter = QStringLiteral("复制章节");
const QString kTextFilter = QStringLiteral("广告过滤");

class ReaderContextMenuTest : public ReaderViewModelFixture {
protected:
    // The pointer rests on sentence `sentence` of paragraph `paragraph` of page `page`.
    void hover(int paragraph, int sentence, int page = 0)
    {
        reader->onMouseEnterSentence({{"bookParagraphIndex", paragraph}, {"sentenceIndex", sentence}}, page);
        time.advance(ReaderViewModel::kHoverDelayMs);
    }
    // A right click in the middle of the reading area; true when the menu opened.
    bool rightClick(QPointF at = {300, 300})
    {
        int notified = 0;
        reader->addListener([&] { ++notified; });
        reader->rightMouseDown(at);
        // Without a window to draw on, the menu closes as soon as it opens.
        EXPECT_FALSE(reader->isMenuShowing());
        return notified > 0;
    }
    // Opens the menu on a sentence and chooses `item`.
    void choose(int paragraph, int sentence, const QString &item)
    {
        hover(paragraph, sentence);
        ASSERT_TRUE(rightClick());
        const int index = int(reader->menuItems().indexOf(item));
        ASSERT_GE(index, 0) << item.toStdString();
        reader->_rightItemClicked(index);
    }
    static QString clipboard() { return QGuiApplication::clipboard()->text(); }
    static void setClipboard(const QString &text) { QGuiApplication::clipboard()->setText(text); }
};

TEST_F(ReaderContextMenuTest, ChaptersOfAtMost30000UnitsOfferToBeCopied)
{
    const QStringList four = {kSpeak, kCopyParagraph,
                              kCopyChapter, kTextFilter};
    const QStringList three = {kSpeak, kCopyParagraph,
                               kTextFilter};
    // Parsed texts with a blank line (two units) between paragraphs: 30000, 30001, short.
    const QString a(10000, QLatin1Char('a'));
    const QString b(9998, QLatin1Char('b'));
    startReading(makeTextBook({{{a}, {b}, {b}},
                               {{a}, {b}, {b + QStringLiteral("c")}},
                               {{QStringLiteral("短。")}}}));
    // Filtering does not make a chapter short enough: the parsed texts count.
    data->filter = [](const QString &) { return QString(); };
    struct Case {
        int paragraph;
        QStringList items;
    };
    const QList<Case> cases = {{1, four}, {4, three}, {3, three}, {6, four}, {0, four}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.paragraph);
        hover(c.paragraph, 0);
        ASSERT_TRUE(rightClick());
        EXPECT_EQ(reader->menuItems(), c.items);
    }
}

TEST_F(ReaderContextMenuTest, OnlyARightClickOnASentenceInsideTheReadingAreaOpensTheMenu)
{
    startReading(makeBook({20}));
    struct Case {
        const char *what;
        bool hovering;
        QPointF at;
        int sidebarIndex;
        bool opens;
    };
    // The window is 1300 by 1000; the title bar covers the top 52 pixels; the sidebar is 300 wide.
    const QList<Case> cases = {
        {"a sentence", true, {300, 300}, -1, true},
        {"away from any sentence", false, {300, 300}, -1, false},
        {"over the title bar", true, {300, 51}, -1, false},
        {"just below the title bar", true, {300, 52}, -1, true},
        {"at the bottom of the window", true, {300, 999}, -1, true},
        {"below the window", true, {300, 1000}, -1, false},
        {"at the right edge without a sidebar", true, {1299, 300}, -1, true},
        {"over the open sidebar", true, {1000, 300}, 1, false},
        {"just left of the open sidebar", true, {999, 300}, 1, true},
    };
    reader->sidebarWidthChanged(300);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        neighbours.sidebarIndex = c.sidebarIndex;
        if (c.hovering) {
            hover(2, 1);
        } else {
            reader->onMouseExitSentence();
            time.advance(ReaderViewModel::kHoverDelayMs);
        }
        EXPECT_EQ(reader->isHoveringSentence(), c.hovering);
        EXPECT_EQ(rightClick(c.at), c.opens);
    }
}

TEST_F(ReaderContextMenuTest, InDoublePageModeOnlySentencesOfParagraphsWholeOnTheirPageAreHovered)
{
    startDoubleReading(makeBook({30}));
    // Left: 0 to 2 whole, 3 cut; right: 3 to 5 whole, 6 cut.
    struct Case {
        const char *what;
        int paragraph;
        int page;
        bool hovered;
    };
    const QList<Case> cases = {
        {"whole on the left page", 1, 0, true},
        {"cut by the left page's edge", 3, 0, false},
        {"the same paragraph whole on the right page", 3, 1, true},
        {"cut by the right page's edge", 6, 1, false},
        {"not on that page", 1, 1, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        reader->onMouseExitSentence();
        time.advance(ReaderViewModel::kHoverDelayMs);
        hover(c.paragraph, 1, c.page);
        EXPECT_EQ(reader->isHoveringSentence(), c.hovered);
        EXPECT_EQ(rightClick(), c.hovered);
        if (c.hovered) {
            ASSERT_TRUE(reader->hoveredSentence());
            EXPECT_EQ(reader->hoveredSentence()->bookParagraphIndex(), c.paragraph);
        }
    }
}

TEST_F(ReaderContextMenuTest, ARightClickRightAfterTheMoveOntoASentenceIsForThatSentence)
{
    startReading(makeBook({20}));
    struct Case {
        const char *what;
        int settledOn;   // paragraph the pointer rested on first; -1: none
        int movedTo;     // paragraph the pointer has just reached; -1: none
        qint64 afterMs;  // time from that move to the click
        int menuFor;     // paragraph of the menu's sentence; -1: no menu
    };
    const qint64 delay = ReaderViewModel::kHoverDelayMs;
    const QList<Case> cases = {
        {"at once on a sentence", -1, 4, 0, 4},
        {"just before the hover delay", -1, 4, delay - 1, 4},
        {"after the hover delay", -1, 4, delay, 4},
        {"at once from one sentence to another", 2, 5, 0, 5},
        {"from one sentence to another before the delay", 2, 5, delay - 1, 5},
        {"never on a sentence", -1, -1, 0, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        reader->onMouseExitSentence();
        time.advance(delay);
        if (c.settledOn >= 0) {
            hover(c.settledOn, 0);
            reader->onMouseExitSentence();
        }
        if (c.movedTo >= 0)
            reader->onMouseEnterSentence({{"bookParagraphIndex", c.movedTo}, {"sentenceIndex", 1}}, 0);
        time.advance(c.afterMs);
        EXPECT_EQ(rightClick(), c.menuFor >= 0);
        if (c.menuFor >= 0) {
            ASSERT_TRUE(reader->hoveredSentence());
            EXPECT_EQ(reader->hoveredSentence()->bookParagraphIndex(), c.menuFor);
            EXPECT_EQ(reader->hoveredSentence()->sentenceIndex(), 1);
        }
        time.advance(delay);
    }
}

TEST_F(ReaderContextMenuTest, CopiedTextsLeaveOutWhatTheFiltersCut)
{
    startReading(makeTextBook({{{QStringLiteral("第一句。"), QStringLiteral("广告在此。"), QStringLiteral("第三句。")},
                                {QStringLiteral("全是广告。")},
                                {QStringLiteral("第二段。")}},
                               {{QStringLiteral("下一章。")}}}));
    // The filter cuts every sentence that mentions an advertisement.
    data->filter = [](const QString &origin) {
        return origin.contains(QStringLiteral("广告")) ? QString() : origin;
    };

    setClipboard(QStringLiteral("before"));
    choose(0, 0, kCopyParagraph);
    EXPECT_EQ(clipboard(), QStringLiteral("第一句。第三句。"));

    // The whole chapter, filtered first; a paragraph filtered away leaves no blank lines.
    choose(0, 2, kCopyChapter);
    EXPECT_EQ(clipboard(), QStringLiteral("第一句。第三句。\n\n第二段。"));
    EXPECT_TRUE(std::any_of(data->filterCalls.cbegin(), data->filterCalls.cend(),
                            [](const auto &call) { return call == std::make_tuple(0, 2, false); }));

    choose(3, 0, kCopyChapter);
    EXPECT_EQ(clipboard(), QStringLiteral("下一章。"));
}

TEST_F(ReaderContextMenuTest, TheFilterPresetTakesUpTo50UnitsFromTheSentenceOn)
{
    const QString sixty(60, QChar(0x5E7F));
    const QString ten(10, QChar(0x4E00));
    const QString thirty(30, QChar(0x4E8C));
    const QString twenty(20, QChar(0x4E09));
    startReading(makeTextBook({{{sixty}, {ten, thirty, twenty}, {thirty, ten}}}));
    struct Case {
        const char *what;
        int paragraph;
        int sentence;
        QString preset;
    };
    const QList<Case> cases = {
        {"a long sentence", 0, 0, sixty.left(50)},
        {"a short sentence and those after it", 1, 0, (ten + thirty + twenty).left(50)},
        {"a short sentence that ends its paragraph", 2, 1, ten},
        {"a short one whose paragraph ends soon", 1, 1, thirty + twenty},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        neighbours.filterPresets.clear();
        choose(c.paragraph, c.sentence, kTextFilter);
        EXPECT_EQ(neighbours.filterPresets, QStringList({c.preset}));
    }
}

TEST_F(ReaderContextMenuTest, ReadingAloudStartsAtTheSentenceOnlyWithASpeechController)
{
    startReading(makeBook({10}));
    choose(2, 1, kSpeak);
    EXPECT_EQ(neighbours.speechStarts, QStringList({QStringLiteral("p2s1。")}));

    // Without the speech controller and the filter dialog the items do nothing.
    BusinessDelegator::create()->init({progress, data, reader});
    choose(2, 0, kSpeak);
    choose(2, 0, kTextFilter);
    EXPECT_EQ(neighbours.speechStarts.size(), 1);
    EXPECT_TRUE(neighbours.filterPresets.isEmpty());
}

TEST_F(ReaderContextMenuTest, ASentenceOfAnotherTreeCopiesNothing)
{
    startReading(makeTextBook({{{QStringLiteral("一。")}, {QStringLiteral("二。")}},
                               {{QStringLiteral("三。"), QStringLiteral("四。")}}}));
    hover(2, 1);
    ASSERT_TRUE(rightClick());
    // The tree is replaced by one without the second chapter.
    data->book = makeTextBook({{{QStringLiteral("一。")}, {QStringLiteral("二。")}}});
    setClipboard(QStringLiteral("kept"));
    for (const QString &item : {kCopyParagraph, kCopyChapter})
        reader->_rightItemClicked(int(reader->menuItems().indexOf(item)));
    EXPECT_EQ(clipboard(), QStringLiteral("kept"));
    reader->_rightItemClicked(int(reader->menuItems().indexOf(kTextFilter)));
    EXPECT_EQ(neighbours.filterPresets, QStringList({QStringLiteral("四。")}));

    // No tree at all: an empty text is copied.
    data->book.reset();
    reader->_rightItemClicked(int(reader->menuItems().indexOf(kCopyParagraph)));
    EXPECT_EQ(clipboard(), QString());
}

TEST_F(ReaderContextMenuTest, ARepeatedTextIsHoveredOnlyWhereItsOwnParagraphIsDrawn)
{
    // Paragraphs 1 and 3 read the same; on the left page 1 is whole and 3 cut.
    QList<QList<QStringList>> texts{{}};
    for (int p = 0; p < 20; ++p)
        texts[0].append({p % 2 == 1 ? QStringLiteral("嗯。") : QStringLiteral("第%1段。").arg(p)});
    startDoubleReading(makeTextBook(texts));
    ASSERT_TRUE(reader->isParagraphCut(0, 3));

    hover(3, 0, 0);
    EXPECT_FALSE(reader->isHoveringSentence()) << "the cut paragraph is not drawn on the left page";
    hover(3, 0, 1);
    ASSERT_TRUE(reader->isHoveringSentence());
    EXPECT_EQ(reader->hoveredSentence()->bookParagraphIndex(), 3);
    ASSERT_TRUE(rightClick());
    reader->_rightItemClicked(int(reader->menuItems().indexOf(kCopyParagraph)));
    EXPECT_EQ(clipboard(), QStringLiteral("嗯。"));
    reader->_rightItemClicked(int(reader->menuItems().indexOf(kSpeak)));
    EXPECT_EQ(neighbours.speechStarts, QStringList({QStringLiteral("嗯。")}));
}

} // namespace
