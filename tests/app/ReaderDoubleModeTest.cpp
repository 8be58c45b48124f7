#include "ReaderViewFixture.h"
#include "ReaderViewModelFixture.h"

#include "business/home/main/modules/reader/view/ReaderParagraphItem.h"
#include "business/home/main/modules/reader/view/ReaderViewQmlTypes.h"

#include "base/widget/MenuAlert.h"
#include "framework/core/GlobalContext.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QQmlContext>

#include <gtest/gtest.h>

namespace {

using namespace reader_test;

class ReaderDoubleModeTest : public ReaderViewModelFixture {};

TEST_F(ReaderDoubleModeTest, TwoPagesNeedTheMinimumAreaAndAScaleOfAtMostThree)
{
    struct Case {
        const char *what;
        double pixelRatio;
        QSizeF window;
        int sidebarIndex; // -1: hidden
        double sidebarWidth;
        double scale;
        bool doubleMode;
    };
    // Here the limits are those of a pixel ratio of 1.5 whatever the window's ratio.
    const QList<Case> cases = {
        {"exactly the minimum", 1, {960, 960}, -1, 300, 1, true},
        {"one pixel too narrow", 1, {959, 960}, -1, 300, 1, false},
        {"one pixel too low", 1, {960, 959}, -1, 300, 1, false},
        {"a scale of exactly 3", 1, {960, 960}, -1, 300, 3, true},
        {"a scale above 3", 1, {960, 960}, -1, 300, 3.01, false},
        {"an open sidebar narrows the area", 1, {1259, 1000}, 1, 300, 1, false},
        {"an open sidebar leaves enough", 1, {1260, 1000}, 2, 300, 1, true},
        {"a hidden sidebar takes nothing", 1, {960, 960}, -1, 300, 1, true},
        {"a ratio of 1.5", 1.5, {960, 960}, -1, 0, 1, true},
        {"one below at a ratio of 1.5", 1.5, {959, 960}, -1, 0, 1, false},
        {"a ratio of 2 needs no more", 2, {960, 960}, -1, 0, 1, true},
        {"a ratio of 2 needs no less", 2, {960, 959}, -1, 0, 1, false},
        {"a ratio of 0.5 needs no less", 0.5, {959, 960}, -1, 0, 1, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        window.setPixelRatio(c.pixelRatio);
        rebuild();
        EXPECT_EQ(reader->doubleModeController().minWidth(), 960);
        EXPECT_EQ(reader->doubleModeController().minHeight(), 960);
        window.setBounds(QRectF(QPointF(0, 0), c.window));
        neighbours.sidebarIndex = c.sidebarIndex;
        neighbours.sidebarWidth = c.sidebarWidth;
        neighbours.scaleRatio = c.scale;
        data->book = makeBook({10});
        reader->doubleModeStatusChanged(true);
        EXPECT_EQ(reader->doubleMode(), c.doubleMode);
    }
    window.setPixelRatio(1);
}

TEST_F(ReaderDoubleModeTest, NoDecisionWithoutABookOrWithTheSwitchOff)
{
    reader->doubleModeStatusChanged(true);
    EXPECT_FALSE(reader->doubleMode()) << "no book";
    data->book = makeBook({10});
    reader->doubleModeStatusChanged(false);
    EXPECT_FALSE(reader->doubleMode());
    reader->onAppearanceSettingsChanged();
    EXPECT_FALSE(reader->doubleMode()) << "the switch is off";
    reader->doubleModeStatusChanged(true);
    EXPECT_TRUE(reader->doubleMode());
}

TEST_F(ReaderDoubleModeTest, EachSwitchIsAnnouncedAndTheTooLargeNoticeComesWhenTooNarrowAndScaledUp)
{
    enum Trigger { enable, disable, appearance, resize };
    struct Step {
        Trigger trigger;
        QSizeF window;
        double scale;
        bool doubleMode;   // right after the trigger
        QStringList shown; // toasts on screen and waiting 400 ms later
    };
    const QString twoPages = QStringLiteral("已切换为双列渲染模式, 点击左右翻页");
    const QString onePage = QStringLiteral("已切换为单列渲染模式, 滚动滚轮翻页");
    const QString tooLarge = QStringLiteral("字体或间距过大, 暂停双页浏览");
    const QList<Step> steps = {
        {enable, {1200, 1000}, 1, true, {twoPages}},
        // Turning the switch off returns to one page at once.
        {disable, {1200, 1000}, 1, false, {onePage}},
        {enable, {1200, 1000}, 1, true, {twoPages}},
        // Only the scale keeps a wide enough window from two pages: no notice.
        {appearance, {1200, 1000}, 3.5, false, {onePage}},
        {appearance, {1200, 1000}, 1, true, {twoPages}},
        // Too narrow with the text scaled past the limit: the notice clears the queue, and the
        // switch's own toast comes after it.
        {resize, {900, 1000}, 3.5, false, {tooLarge, onePage}},
        {resize, {900, 1000}, 3.5, false, {tooLarge}},
        // Too narrow at a scale within the limit, or too low as well: no notice.
        {resize, {900, 1000}, 3, false, {}},
        {resize, {900, 960}, 3.5, false, {}},
        {resize, {900, 961}, 3.5, false, {tooLarge}},
        {resize, {1200, 950}, 3.5, false, {}},
        {resize, {1200, 1000}, 1, true, {twoPages}},
    };
    data->book = makeBook({30});
    for (int i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(i);
        const Step &step = steps.at(i);
        ToastUtils::fToast().clear();
        neighbours.scaleRatio = step.scale;
        switch (step.trigger) {
        case enable:
            reader->doubleModeStatusChanged(true);
            break;
        case disable:
            reader->doubleModeStatusChanged(false);
            break;
        case appearance:
            reader->onAppearanceSettingsChanged();
            break;
        case resize:
            window.userResizesTo(step.window);
            break;
        }
        EXPECT_EQ(reader->doubleMode(), step.doubleMode);
        EXPECT_EQ(reader->doubleModeController().isSwitching(), !step.shown.isEmpty() && step.shown.last() != tooLarge);
        time.advance(400);
        EXPECT_FALSE(reader->doubleModeController().isSwitching());
        EXPECT_EQ(toasts(), step.shown);
        time.advance(5000);
    }
    // The page mode is reported once it has held for 500 ms, each change once.
    EXPECT_EQ(events("app", "click", "click_double"),
              QStringList({"2/book.txt", "1/book.txt", "2/book.txt", "1/book.txt", "2/book.txt", "1/book.txt",
                           "2/book.txt"}));
}

TEST_F(ReaderDoubleModeTest, ASwitchJumpsToTheReadingPosition20MsLater)
{
    const auto book = makeBook({40});
    book->bookInfo->paragraphIndex = 12;
    startReading(book);
    right->attach();
    left->jumps.clear();
    reader->doubleModeStatusChanged(true);
    EXPECT_TRUE(reader->doubleModeController().isSwitching());
    time.advance(19);
    EXPECT_TRUE(left->jumps.isEmpty());
    time.advance(1);
    EXPECT_FALSE(reader->doubleModeController().isSwitching());
    EXPECT_EQ(jumpIndices(), QList<int>({12}));
    // The right page follows the left one: paragraph 15 was cut at the left page's bottom.
    EXPECT_EQ(left->topIndex(), 12);
    EXPECT_EQ(right->topIndex(), 15);
}

TEST_F(ReaderDoubleModeTest, AJumpToWhereTheLeftPageStandsStillBringsTheRightPageAlong)
{
    // The left page is at the reading position already: the switch's jump moves nothing and no
    // list reports a change.
    startReading(makeBook({40}));
    right->attach();
    reader->doubleModeStatusChanged(true);
    time.advance(ReaderDoubleModeController::kSwitchDelayMs - 1);
    EXPECT_EQ(right->topIndex(), -1);
    time.advance(1);
    EXPECT_EQ(left->topIndex(), 0);
    EXPECT_EQ(right->topIndex(), 3);
    EXPECT_TRUE(reader->pagesToFollow().isEmpty());
}

TEST_F(ReaderDoubleModeTest, APageTurnAfterAResizeIsNotPulledBackToTheReadingPosition)
{
    startDoubleReading(makeBook({40}));
    // Each resize jumps to the reading position, where the left page already stands.
    window.userResizesTo(QSizeF(1100, 1000));
    time.advance(500);
    reader->onContentTapped(1);
    time.advance(1000);
    EXPECT_EQ(left->topIndex(), 6);
    EXPECT_EQ(right->topIndex(), 9);
    EXPECT_FALSE(reader->longTargetIndex());
}

TEST_F(ReaderDoubleModeTest, TheRightPageIsHiddenWhenTheBookEndsOnTheLeftOne)
{
    EXPECT_EQ(reader->doubleModeController().pageHiddenFlags(), QList<bool>({false, true}));
    struct Case {
        const char *what;
        int paragraphs;
        int leftTop;  // the left page is scrolled here by the test
        bool rightHidden;
    };
    // Three whole paragraphs and a cut one on a page.
    const QList<Case> cases = {
        {"the whole book on the left page", 3, 0, true},
        {"the whole book needs both pages", 6, 0, false},
        {"the end of the book whole on the left page", 20, 17, true},
        {"the middle of the book", 20, 6, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        rebuild();
        // An end item of a page's height, so the last paragraph can reach the top.
        startDoubleReading(makeBook({c.paragraphs}), {}, 1.0);
        if (c.leftTop != 0) {
            data->book->bookInfo->paragraphIndex = c.leftTop;
            reader->onAppearanceSettingsChanged();
            time.advance(1000);
        }
        EXPECT_EQ(left->topIndex(), c.leftTop);
        EXPECT_FALSE(reader->pageHidden(0));
        EXPECT_EQ(reader->pageHidden(1), c.rightHidden);
    }
}

TEST_F(ReaderDoubleModeTest, AtTheStartTheRightPageFollowsAChangeOfTheLeftOne)
{
    startDoubleReading(makeBook({30}));
    EXPECT_EQ(left->topIndex(), 0);
    EXPECT_EQ(right->topIndex(), 3);
    // Something else moves the right page; the next change of the left page's list, at the
    // book's start, puts it back after the left one.
    right->scrollToItem(10);
    EXPECT_EQ(right->topIndex(), 10);
    left->scrollToItem(1);
    left->scrollToItem(0);
    EXPECT_EQ(right->topIndex(), 3);
}

TEST_F(ReaderDoubleModeTest, TheSidebarAndTheWindowKeepThePagesTogether)
{
    startDoubleReading(makeBook({30}));
    right->scrollToItem(20);

    // Opening a sidebar: after its slide the right page follows the left one again.
    neighbours.sidebarIndex = 0;
    reader->showStatusChanged(0, true);
    EXPECT_TRUE(reader->ignoreLastReadUpdate());
    time.advance(269);
    EXPECT_EQ(right->topIndex(), 20);
    time.advance(1);
    EXPECT_EQ(right->topIndex(), 3);

    // A resize at once, and the width is kept for right clicks.
    right->scrollToItem(20);
    reader->sidebarWidthChanged(320);
    EXPECT_EQ(reader->sidebarWidth(), 320);
    EXPECT_EQ(right->topIndex(), 3);

    // A window change jumps to the reading position, and the right page follows; the
    // full-screen state is remembered.
    right->scrollToItem(20);
    window.setFullScreenState(true);
    window.fire(&WindowListener::onWindowMaximize);
    time.advance(100);
    EXPECT_TRUE(reader->isFullScreen());
    EXPECT_EQ(right->topIndex(), 3);
    window.setFullScreenState(false);
    window.fire(&WindowListener::onWindowUnmaximize);
    EXPECT_FALSE(reader->isFullScreen());
}

// Full screen changes the window's size without a resize notice: two pages are decided again.
TEST_F(ReaderDoubleModeTest, EnteringAndLeavingFullScreenDecideTwoPagesAgain)
{
    rebuild();
    window.setBounds(QRectF(0, 0, 600, 600));
    data->book = makeBook({10});
    reader->doubleModeStatusChanged(true);
    ASSERT_FALSE(reader->doubleMode());

    window.setBounds(QRectF(0, 0, 1920, 1080));
    window.setFullScreenState(true);
    window.fire(&WindowListener::onWindowEnterFullScreen);
    EXPECT_TRUE(reader->doubleMode());
    EXPECT_TRUE(reader->isFullScreen());

    window.setBounds(QRectF(0, 0, 600, 600));
    window.setFullScreenState(false);
    window.fire(&WindowListener::onWindowLeaveFullScreen);
    EXPECT_FALSE(reader->doubleMode());
}

TEST_F(ReaderDoubleModeTest, ACutParagraphIsReportedForThePageThatCutsIt)
{
    startDoubleReading(makeBook({30}));
    // Left: 0 to 2 whole, 3 cut; right: 3 to 5 whole, 6 cut.
    EXPECT_FALSE(reader->isParagraphCut(0, 2));
    EXPECT_TRUE(reader->isParagraphCut(0, 3));
    EXPECT_FALSE(reader->isParagraphCut(1, 3));
    EXPECT_TRUE(reader->isParagraphCut(1, 6));
    QList<int> combined;
    for (const auto &paragraph : reader->visibleParagraphList())
        combined.append(paragraph->bookParagraphIndex);
    EXPECT_EQ(combined, QList<int>({0, 1, 2, 3, 4, 5}));

    reader->doubleModeStatusChanged(false);
    EXPECT_FALSE(reader->isParagraphCut(0, 3)) << "single-page mode draws every paragraph";
}

TEST_F(ReaderDoubleModeTest, TheViewIsToldWhenOnlyTheCutOfItsParagraphsChanges)
{
    // Paragraph 3 is short: a small move keeps paragraphs 0 to 3 on the left page but cuts 0
    // and makes 3 whole.
    // Heights exact in binary, so the edges are too.
    QList<double> heights(30, 0.25);
    heights[3] = 0.375;
    startDoubleReading(makeBook({30}), heights);
    ASSERT_TRUE(reader->isParagraphCut(0, 3));
    int notified = 0;
    reader->addListener([&] { ++notified; });
    left->scrollBy(0.125);
    EXPECT_EQ(reader->pageVisibleParagraphs().at(0).first()->bookParagraphIndex, 0);
    EXPECT_EQ(reader->pageVisibleParagraphs().at(0).last()->bookParagraphIndex, 3);
    EXPECT_GT(notified, 0);
    EXPECT_TRUE(reader->isParagraphCut(0, 0));
    EXPECT_FALSE(reader->isParagraphCut(0, 3));
}

} // namespace

namespace {

using namespace reader_test;

// The real reading view over the reader view model, in an 800 x 600 offscreen window that the
// reader takes for 1200 x 1000, large enough for two pages.
class ReaderDoubleModeViewTest : public ReaderViewFixture {
protected:
    void SetUp() override
    {
        ReaderViewFixture::SetUp();
        showReader(makeBook({40}), QSize(800, 600));
        window.setBounds(QRectF(0, 0, 1200, 1000));
    }
};

TEST_F(ReaderDoubleModeViewTest, TwoPagesShowTheBookAndACutParagraphIsNotDrawnOnThePageThatCutsIt)
{
    EXPECT_EQ(host.find("readerPage1", widget), nullptr) << "one page until the switch";
    reader->doubleModeStatusChanged(true);
    settle();
    ASSERT_TRUE(reader->doubleMode());
    QQuickItem *leftPage = host.find("readerPage0", widget);
    QQuickItem *rightPage = host.find("readerPage1", widget);
    ASSERT_NE(leftPage, nullptr);
    ASSERT_NE(rightPage, nullptr);
    EXPECT_EQ(leftPage->width(), 400);
    EXPECT_EQ(rightPage->width(), 400);
    EXPECT_EQ(leftPage->opacity(), 1);
    EXPECT_EQ(rightPage->opacity(), 1) << "the book goes on on the right page";

    // The left page's last paragraph is cut by its bottom edge: invisible there, and the right
    // page starts with it, whole and drawn.
    const auto &leftList = reader->pageVisibleParagraphs().at(0);
    const auto &rightList = reader->pageVisibleParagraphs().at(1);
    ASSERT_FALSE(leftList.isEmpty());
    ASSERT_FALSE(rightList.isEmpty());
    const int cut = leftList.last()->bookParagraphIndex;
    ASSERT_TRUE(reader->isParagraphCut(0, cut)) << "paragraph " << cut;
    EXPECT_EQ(rightList.first()->bookParagraphIndex, cut);
    ReaderParagraphItem *onLeft = paragraph(0, cut);
    ReaderParagraphItem *onRight = paragraph(1, cut);
    ASSERT_NE(onLeft, nullptr);
    ASSERT_NE(onRight, nullptr);
    EXPECT_EQ(onLeft->opacity(), 0);
    EXPECT_EQ(onRight->opacity(), 1);
    EXPECT_EQ(paragraph(0, cut - 1)->opacity(), 1);

    // Back to one page: every paragraph is drawn.
    reader->doubleModeStatusChanged(false);
    settle();
    EXPECT_EQ(host.find("readerPage1", widget), nullptr);
    EXPECT_EQ(paragraph(0, cut)->opacity(), 1);
}


TEST_F(ReaderDoubleModeViewTest, TheMenuOpensOverThePageKeepsItsSentenceAndCopiesTheChosenParagraph)
{
    GlobalContext::publish(&host.state);
    reader->onMouseEnterSentence({{"bookParagraphIndex", 2}, {"sentenceIndex", 1}}, 0);
    time.advance(ReaderViewModel::kHoverDelayMs);
    reader->rightMouseDown(QPointF(200, 200));
    QCoreApplication::processEvents();
    ASSERT_TRUE(MenuAlert::instance().isDialogShowing());
    EXPECT_TRUE(reader->isMenuShowing());

    // The pointer leaves for the menu and crosses another sentence: the menu's sentence stays.
    reader->onMouseExitSentence();
    reader->onMouseEnterSentence({{"bookParagraphIndex", 5}, {"sentenceIndex", 0}}, 0);
    time.advance(100);
    ASSERT_TRUE(reader->hoveredSentence());
    EXPECT_EQ(reader->hoveredSentence()->bookParagraphIndex(), 2);

    QQuickItem *item = host.find("menuItem1");
    ASSERT_NE(item, nullptr);
    host.click(item->mapToScene(QPointF(20, 16)));
    QCoreApplication::processEvents();
    EXPECT_FALSE(MenuAlert::instance().isDialogShowing());
    EXPECT_FALSE(reader->isMenuShowing());
    time.advance(MenuAlert::kItemCallbackDelayMs);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("p2s0。p2s1。"));
    GlobalContext::publish(nullptr);
}

// Two pages side by side on paragraphs taller than a page or close to it: every spread draws
// each paragraph it reaches, turns on, and saves nothing ahead of it, also after the search
// panel made them one page near the book's end and closed again.
struct SpreadCase {
    const char *name;
    QList<int> sentences; // of each paragraph
    QSize area;           // the reading area, below the window's title bar
    ReaderLook look;
    enum Switch { none, nearTheEnd, nearTheEndLate } through = none;
};

void PrintTo(const SpreadCase &c, std::ostream *out)
{
    *out << c.name;
}

class ReaderDoubleModeSpreadTest : public ReaderViewFixture, public testing::WithParamInterface<SpreadCase> {
protected:
    // The search panel slides open or shut over 25 frames, as the panel does; late, the UI
    // thread is busy through the slide and lays the pages out at the end width only after the
    // slide's follow-up is due.
    void slidePanel(bool open, bool late)
    {
        const int width = GetParam().area.width();
        neighbours.sidebarIndex = open ? 2 : -1;
        reader->showStatusChanged(2, open);
        const int frames = late ? 1 : 25;
        for (int frame = 1; frame <= frames; ++frame) {
            const int shown = kPanelWidth * (open ? frame : frames - frame) / frames;
            if (late)
                settle(3);
            host.window.resize(QSize(width - shown, GetParam().area.height()));
            host.root->setSize(host.window.size());
            if (late)
                time.advance(ReaderViewModel::kSidebarFollowDelayMs);
            settle(1);
        }
        settle();
    }

    // The paragraphs drawn on either page, in order, each once.
    QList<int> drawn() const
    {
        QList<int> indices;
        for (int page = 0; page < 2; ++page) {
            for (const auto &shown : reader->pageVisibleParagraphs().at(page)) {
                const int index = shown->bookParagraphIndex;
                const ReaderParagraphItem *item = paragraph(page, index);
                if (!reader->isParagraphCut(page, index) && item && item->opacity() == 1 && !reader->pageHidden(page)
                    && !indices.contains(index))
                    indices.append(index);
            }
        }
        std::sort(indices.begin(), indices.end());
        return indices;
    }

    // What the spread shows: text on each page it does not hide, no paragraph between its first
    // and its last drawn on neither page, the right page hidden only where the book ends on the
    // left one, and nothing saved ahead of it.
    void expectSpread()
    {
        const QList<int> indices = drawn();
        ASSERT_FALSE(indices.isEmpty()) << "nothing drawn";
        const bool endShown = indices.last() == data->book->paragraphList.size() - 1;
        for (int page = 0; page < 2; ++page) {
            SCOPED_TRACE(page);
            if (page == 1 && reader->pageHidden(page)) {
                EXPECT_TRUE(endShown) << "the right page hidden before the book's end";
                continue;
            }
            EXPECT_FALSE(reader->pageHidden(page));
            bool text = false;
            for (const auto &shown : reader->pageVisibleParagraphs().at(page)) {
                const ReaderParagraphItem *item = paragraph(page, shown->bookParagraphIndex);
                text = text || (!reader->isParagraphCut(page, shown->bookParagraphIndex) && item && item->opacity() == 1);
            }
            EXPECT_TRUE(text) << "a blank page";
        }
        for (int i = 1; i < indices.size(); ++i)
            EXPECT_EQ(indices.at(i), indices.at(i - 1) + 1) << "paragraph " << indices.at(i - 1) + 1 << " drawn on neither page";
        const auto &info = *data->book->bookInfo;
        if (!endShown) {
            EXPECT_LT(info.progress.value_or(0), 1) << "the end taken as shown";
        }
        EXPECT_LE(info.paragraphIndex.value_or(0), topOf(0).row) << "the reading position ahead of the page";
    }

    static constexpr int kPanelWidth = 300;
    Neighbours neighbours;
};

TEST_P(ReaderDoubleModeSpreadTest, EverySpreadDrawsItsParagraphsTurnsOnAndSavesNothingAheadOfIt)
{
    const SpreadCase &c = GetParam();
    showReader(longParagraphBook(c.sentences), c.area, c.look, {&neighbours});
    window.setBounds(QRectF(0, 0, c.area.width(), c.area.height() + 52));
    reader->doubleModeStatusChanged(true);
    settle();
    ASSERT_TRUE(reader->doubleMode());
    if (c.through != SpreadCase::none) {
        slidePanel(true, false);
        ASSERT_FALSE(reader->doubleMode());
        // A result three paragraphs before the two that end the book.
        reader->scrollToSentence(data->book->paragraphList.at(c.sentences.size() - 4), 0);
        settle();
        slidePanel(false, c.through == SpreadCase::nearTheEndLate);
        ASSERT_TRUE(reader->doubleMode());
    } else {
        ASSERT_GT(paragraph(0, 2)->height(), pageHeight()) << "the paragraphs fit the page";
    }
    expectSpread();

    for (const bool forward : {true, false}) {
        for (int i = 0; i < 8; ++i) {
            SCOPED_TRACE(QStringLiteral("%1 %2").arg(forward ? "forward" : "back").arg(i).toStdString());
            const TextPlace before = topOf(0);
            const bool endShown = drawn().last() == data->book->paragraphList.size() - 1;
            reader->onContentTapped(forward ? 1 : 0);
            settle();
            if ((!forward && before.row == 0) || (forward && endShown))
                break;
            const TextPlace after = topOf(0);
            const TextPlace &later = forward ? after : before;
            const TextPlace &earlier = forward ? before : after;
            EXPECT_TRUE(later.row > earlier.row || (later.row == earlier.row && later.offset > earlier.offset))
                << "stood still";
            expectSpread();
        }
    }
}

// The reading area of a window of 970 x 965, the least width for two pages, at the default look:
// paragraphs of a little over 500 characters are taller than a page there. Two pages of 1300 x
// 1000 at a font of 26 and a line spacing of 2.5, where paragraphs of 480 characters flow over
// both.
// Near the end of a book whose paragraph of about 420 characters fits a page before a short last
// one, the panel narrows the pages as it slides shut: frame by frame, or all at once late.
INSTANTIATE_TEST_SUITE_P(
    Spreads, ReaderDoubleModeSpreadTest,
    testing::Values(
        SpreadCase{"LeastWidth", QList<int>{1, 1} + QList<int>(56, 18), {970, 913},
                   {.fontSize = 20, .rowSpacing = 1.8, .letterSpacing = 1, .margin = 16}},
        SpreadCase{"LargeFont", QList<int>{1, 1} + QList<int>(24, 16), {1300, 948}, {.fontSize = 26, .rowSpacing = 2.5}},
        SpreadCase{"SwitchNearTheEnd", QList<int>(24, 4) + QList<int>{2, 1, 14, 1}, {970, 913},
                   {.fontSize = 20, .rowSpacing = 1.8, .letterSpacing = 1, .margin = 16}, SpreadCase::nearTheEnd},
        SpreadCase{"SwitchNearTheEndLate", QList<int>(24, 4) + QList<int>{2, 1, 14, 1}, {970, 913},
                   {.fontSize = 20, .rowSpacing = 1.8, .letterSpacing = 1, .margin = 16}, SpreadCase::nearTheEndLate}),
    [](const testing::TestParamInfo<SpreadCase> &info) { return std::string(info.param.name); });

} // namespace

