#include "ReaderFixtures.h"

#include "business/home/main/modules/reader/viewModel/module/readerScroll/ReaderScrollUtils.h"
#include "business/home/main/modules/reader/viewModel/module/readerScroll/ScrollPosition.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

using namespace reader_test;
using U = ReaderScrollUtils;

// The paragraphs of `book` at the given indices, each flagged whole or cut on `page`.
ParagraphList pageOf(const BookDataModel &book, int page, const QList<QPair<int, bool>> &items)
{
    ParagraphList list;
    for (const auto &[index, whole] : items) {
        const Paragraph &paragraph = book.paragraphList.at(index);
        paragraph->fullyVisibleMap.insert(page, whole);
        list.append(paragraph);
    }
    return list;
}

// Page `page` as a list would report it: items at these leading and trailing edges.
struct ReportedPage {
    QList<ItemPosition> positions;
    ParagraphList paragraphs;
};
ReportedPage reportedPage(const BookDataModel &book, int page, const QList<ItemPosition> &positions)
{
    ListScrollController controller;
    controller.setAttached(true);
    ItemPositionsListener listener;
    listener.setItemPositions(positions);
    return {U::sortedPositions(&listener),
            U::generateVisibleParagraphList(&controller, &listener, &book.paragraphList, page)};
}

QList<int> indices(const ParagraphList &list)
{
    QList<int> out;
    for (const auto &paragraph : list)
        out.append(paragraph->bookParagraphIndex);
    return out;
}

TEST(ReaderScrollUtilsTest, ScrollPositionsAndStatusTexts)
{
    EXPECT_EQ(scrollPositionAlignment(ScrollPosition::top), 0.0);
    EXPECT_EQ(scrollPositionAlignment(ScrollPosition::center), 0.45);
    EXPECT_EQ(scrollPositionAlignment(ScrollPosition::bottom), 1.0);
    EXPECT_EQ(scrollPositionText(ScrollPosition::center), "ScrollPosition.center");
    EXPECT_EQ(scrollEdgeStatusText(ScrollEdgeStatus::onePageBothLeftAndRight),
              "ScrollEdgeStatus.onePageBothLeftAndRight");
}

TEST(ReaderScrollUtilsTest, CombinedListKeepsCutParagraphsOnlyInSinglePageMode)
{
    const auto book = makeBook({10});
    // Page 0: 2 cut at the top, 3 and 4 whole, 5 cut at the bottom; page 1: 5 cut, 6 and 7 whole.
    const ParagraphList left = pageOf(*book, 0, {{2, false}, {3, true}, {4, true}, {5, false}});
    const ParagraphList right = pageOf(*book, 1, {{5, false}, {6, true}, {7, true}});

    EXPECT_EQ(indices(U::combineVisibleParagraphList({left, right}, false)), QList<int>({2, 3, 4, 5}));
    EXPECT_EQ(indices(U::combineVisibleParagraphList({left, right}, true)), QList<int>({3, 4, 6, 7}));
    // A paragraph counts as whole only on the page that flagged it.
    EXPECT_TRUE(U::combineVisibleParagraphList({right, left}, true).isEmpty());
    EXPECT_TRUE(U::combineVisibleParagraphList({left}, false).isEmpty());
    EXPECT_TRUE(U::combineVisibleParagraphList({left, right, left}, false).isEmpty());
}

TEST(ReaderScrollUtilsTest, PageListFromItemPositionsRecordsWholeParagraphs)
{
    const auto book = makeBook({4});
    ListScrollController controller;
    ItemPositionsListener listener;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Unsorted, with the end item (4) and an edge that cannot be compared.
    listener.setItemPositions({{3, 0.7, 1.2}, {1, -0.1, 0.3}, {4, 1.2, 1.3}, {2, 0.3, 0.7}, {0, nan, 0}});

    // Not attached: nothing, and no flag is touched.
    EXPECT_TRUE(U::generateVisibleParagraphList(&controller, &listener, &book->paragraphList, 0).isEmpty());
    EXPECT_FALSE(book->paragraphList.at(2)->fullyVisibleMap.contains(0));

    controller.setAttached(true);
    const ParagraphList none;
    EXPECT_TRUE(U::generateVisibleParagraphList(&controller, &listener, &none, 0).isEmpty());
    EXPECT_TRUE(U::generateVisibleParagraphList(&controller, &listener, nullptr, 0).isEmpty());

    const ParagraphList visible = U::generateVisibleParagraphList(&controller, &listener, &book->paragraphList, 1);
    EXPECT_EQ(indices(visible), QList<int>({0, 1, 2, 3}));
    const QList<bool> whole = {false, false, true, false};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(book->paragraphList.at(i)->fullyVisibleMap.value(1, false), whole[i]) << i;
    EXPECT_FALSE(book->paragraphList.at(2)->fullyVisibleMap.contains(0));

    ItemPositionsListener empty;
    EXPECT_TRUE(U::generateVisibleParagraphList(&controller, &empty, &book->paragraphList, 0).isEmpty());
}

TEST(ReaderScrollUtilsTest, ChangeTestComparesLengthAndEnds)
{
    const auto book = makeBook({6});
    auto p = [&](QList<int> list) {
        ParagraphList out;
        for (int i : list)
            out.append(book->paragraphList.at(i));
        return out;
    };
    struct Case {
        QList<int> newList, oldList;
        bool changed;
    };
    const QList<Case> cases = {
        {{}, {}, false},
        {{}, {1}, true},
        {{1}, {}, true},
        {{1, 2, 3}, {1, 4, 3}, false}, // the middle is not compared
        {{1, 2}, {1, 2, 3}, true},
        {{1, 3}, {2, 3}, true},
        {{1, 2}, {1, 3}, true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(U::isVisibleParagraphListChanged(p(c.newList), p(c.oldList)), c.changed)
            << testing::PrintToString(c.newList) << " vs " << testing::PrintToString(c.oldList);
}

TEST(ReaderScrollUtilsTest, SentencesAreFoundByObjectOnScreenAndByIndicesInANewTree)
{
    const auto book = makeBook({3, 3});
    const ParagraphList onScreen = {book->paragraphList.at(3), book->paragraphList.at(4)};
    const SentenceDataModel *inside = &std::as_const(book->paragraphList.at(4)->sentenceList).at(1);
    const SentenceDataModel copy = *inside;

    EXPECT_TRUE(U::isSentenceVisible(inside, onScreen));
    EXPECT_FALSE(U::isSentenceVisible(&copy, onScreen));
    EXPECT_FALSE(U::isSentenceVisible(&std::as_const(book->paragraphList.at(5)->sentenceList).at(0), onScreen));
    EXPECT_FALSE(U::isSentenceVisible(nullptr, onScreen));

    // The same book parsed again: the old sentence (chapter 1, paragraph 1, sentence 1) is found.
    const auto again = makeBook({3, 3});
    EXPECT_EQ(U::getRenderingSentenceData(again.get(), &copy),
              &std::as_const(again->paragraphList.at(4)->sentenceList).at(1));
    // A shorter tree: out of range at each level.
    EXPECT_EQ(U::getRenderingSentenceData(makeBook({3}).get(), &copy), nullptr);
    EXPECT_EQ(U::getRenderingSentenceData(makeBook({3, 1}).get(), &copy), nullptr);
    EXPECT_EQ(U::getRenderingSentenceData(makeBook({3, 3}, 1).get(), &copy), nullptr);
    EXPECT_EQ(U::getRenderingSentenceData(nullptr, &copy), nullptr);
    EXPECT_EQ(U::getRenderingSentenceData(again.get(), nullptr), nullptr);
    auto noIndex = std::make_shared<ChapterInfoModel>();
    const SentenceDataModel orphan(noIndex, 0, 0, 0, QStringLiteral("x"));
    EXPECT_EQ(U::getRenderingSentenceData(again.get(), &orphan), nullptr);
}

TEST(ReaderScrollUtilsTest, ParagraphsThatOpenTheNextPageAndCloseThePreviousOne)
{
    const auto book = makeBook({6});
    struct Case {
        const char *what;
        QList<QPair<int, bool>> items;
        int next;     // -1: none
        int previous; // -1: none
    };
    const QList<Case> cases = {
        {"cut at both ends", {{1, false}, {2, true}, {3, false}}, 3, 2},
        {"whole at both ends", {{1, true}, {2, true}}, 3, 1},
        {"whole last paragraph of the book", {{4, false}, {5, true}}, -1, 5},
        {"cut last paragraph of the book", {{4, false}, {5, false}}, 5, 5},
        {"empty page", {}, -1, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto &paragraph : book->paragraphList)
            paragraph->fullyVisibleMap.clear();
        const ParagraphList page = pageOf(*book, 1, c.items);
        const PageLists pages = {{}, page};
        const auto next = U::nextPageFirstParagraphData(book.get(), 1, pages);
        const auto previous = U::previousPageLastParagraphData(book.get(), 1, pages);
        EXPECT_EQ(next ? next->bookParagraphIndex : -1, c.next);
        EXPECT_EQ(previous ? previous->bookParagraphIndex : -1, c.previous);
    }
    // A flag of the other page does not count.
    const PageLists pages = {{}, pageOf(*book, 0, {{1, true}, {2, true}})};
    EXPECT_EQ(U::nextPageFirstParagraphData(book.get(), 1, pages)->bookParagraphIndex, 2);
    EXPECT_EQ(U::nextPageFirstParagraphData(nullptr, 0, {pageOf(*book, 0, {{2, true}}), {}}), nullptr);
    EXPECT_EQ(U::nextPageFirstParagraphData(book.get(), 2, pages), nullptr);
}

TEST(ReaderScrollUtilsTest, PageTurnsMoveAboutAPageAndInsideAParagraphTallerThanThePageByThePage)
{
    // Ten paragraphs; the page's items at these edges (fractions of the page's height).
    struct Case {
        const char *what;
        QList<ItemPosition> items;
        // Where each turn puts the page: paragraph, alignment, snap; paragraph -1 for none.
        std::tuple<int, double, LineSnap> next;
        std::tuple<int, double, LineSnap> previous;
    };
    using enum LineSnap;
    const QList<Case> cases = {
        // The rule for paragraphs that fit: the cut one opens the next page, whole; back, the
        // page before ends just above the first whole one.
        {"paragraphs that fit", {{2, -0.25, 0.25}, {3, 0.25, 0.75}, {4, 0.75, 1.25}}, {4, 0, none}, {3, 1, nextLine}},
        {"paragraphs that fit, whole at both ends", {{2, 0, 0.5}, {3, 0.5, 1}}, {4, 0, none}, {2, 1, nextLine}},
        // Exactly the page's height: it fits.
        {"exactly the page's height, cut at the bottom", {{2, 0, 0.3}, {3, 0.3, 1.3}}, {3, 0, none}, {2, 1, nextLine}},
        {"exactly the page's height at the top", {{3, 0, 1}}, {4, 0, none}, {3, 1, nextLine}},
        // Taller than the page, at its top and cut at its bottom: a page on inside it, the line
        // cut at the bottom shown again whole; back, the page before ends just above it.
        {"taller, at the top", {{3, 0, 2.5}}, {3, -1, keepCutLine}, {3, 1, nextLine}},
        {"taller, begun above the top", {{3, -1.25, 1.5}}, {3, -2.25, keepCutLine}, {3, -0.25, nextLine}},
        {"taller, begun inside the page", {{2, 0, 0.4}, {3, 0.4, 2}}, {3, -0.6, keepCutLine}, {2, 1, nextLine}},
        // Back from less than a page into it: the page before shows its start and what precedes.
        {"taller, begun less than a page above", {{3, -0.5, 1.5}}, {3, -1.5, keepCutLine}, {3, 0.5, nextLine}},
        // Its end on the page: what follows opens the next page as for any paragraph.
        {"taller, ending on the page", {{3, -1.5, 0.5}, {4, 0.5, 1.25}}, {4, 0, none}, {3, -0.5, nextLine}},
        {"taller, its end the page's last", {{3, -1.5, 0.5}, {4, 0.5, 1}}, {5, 0, none}, {3, -0.5, nextLine}},
        {"taller, the book's last, ending on the page", {{9, -1.5, 0.5}}, {-1, 0, none}, {9, -0.5, nextLine}},
        {"taller, the book's last, going on", {{9, -1.5, 1.5}}, {9, -2.5, keepCutLine}, {9, -0.5, nextLine}},
        // Nothing comes before the book's first paragraph: the page before starts with it.
        {"taller, the book's first, begun less than a page above", {{0, -0.5, 1.5}}, {0, -1.5, keepCutLine},
         {0, 0, none}},
        {"the book's first at the top", {{0, 0.05, 0.5}, {1, 0.5, 1.2}}, {1, 0, none}, {0, 0, none}},
    };
    const auto book = makeBook({10});
    const auto expect = [](const std::optional<U::PageTurn> &turn, const std::tuple<int, double, LineSnap> &want) {
        const auto &[paragraph, alignment, snap] = want;
        if (paragraph < 0) {
            EXPECT_FALSE(turn);
            return;
        }
        ASSERT_TRUE(turn);
        EXPECT_EQ(turn->paragraph->bookParagraphIndex, paragraph);
        EXPECT_DOUBLE_EQ(turn->alignment, alignment);
        EXPECT_EQ(int(turn->snap), int(snap));
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        for (int page = 0; page < 2; ++page) {
            SCOPED_TRACE(page);
            for (const auto &paragraph : book->paragraphList)
                paragraph->fullyVisibleMap.clear();
            const ReportedPage shown = reportedPage(*book, page, c.items);
            PageLists pages = {{}, {}};
            pages[page] = shown.paragraphs;
            expect(U::nextPageTurn(book.get(), page, pages, shown.positions), c.next);
            expect(U::previousPageTurn(book.get(), page, pages, shown.positions), c.previous);
        }
    }
    // Without item positions, the rule for paragraphs that fit.
    const PageLists pages = {pageOf(*book, 0, {{2, true}, {3, false}}), {}};
    expect(U::nextPageTurn(book.get(), 0, pages, {}), {3, 0, none});
    expect(U::previousPageTurn(book.get(), 0, pages, {}), {2, 1, nextLine});
    EXPECT_FALSE(U::nextPageTurn(book.get(), 1, pages, {}));
}

TEST(ReaderScrollUtilsTest, AParagraphTallerThanAPageFlowsOverTheTwoPages)
{
    // Paragraph 3 is three pages tall: the left page starts half a page into it, the right one
    // goes on where the left one ends; paragraph 2 fits and is cut on the left page.
    const auto book = makeBook({10});
    book->bookInfo->paragraphIndex = 3;
    const ReportedPage left = reportedPage(*book, 0, {{3, -0.5, 2.5}});
    const ReportedPage right = reportedPage(*book, 1, {{3, -1.5, 1.5}});
    // On screen once, though on both pages; the book goes on.
    EXPECT_EQ(indices(U::combineVisibleParagraphList({left.paragraphs, right.paragraphs}, true)), QList<int>({3}));
    EXPECT_EQ(U::getScrollEdgeStatus(book.get(), {left.paragraphs, right.paragraphs}, true),
              ScrollEdgeStatus::middlePart);
    const auto next = U::nextPageTurn(book.get(), 1, {left.paragraphs, right.paragraphs}, right.positions);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->paragraph->bookParagraphIndex, 3);
    EXPECT_DOUBLE_EQ(next->alignment, -2.5);

    // A paragraph that fits, cut by the page, is still drawn on neither: it is whole elsewhere.
    const ReportedPage cut = reportedPage(*book, 0, {{1, 0, 0.6}, {2, 0.6, 1.2}});
    EXPECT_EQ(indices(U::combineVisibleParagraphList({cut.paragraphs, {}}, true)), QList<int>({1}));
}

TEST(ReaderScrollUtilsTest, EdgeStatusTable)
{
    using S = ScrollEdgeStatus;
    struct Case {
        const char *what;
        int paragraphs;
        QList<QPair<int, bool>> left, right;
        bool doubleMode;
        bool atStart; // the reading position is chapter 0, paragraph 0
        S status;
        int pageCount = 2;
    };
    const QList<Case> cases = {
        {"nothing visible", 10, {}, {}, false, false, S::onePageInLeft},
        {"one page list", 10, {{3, true}}, {}, false, false, S::onePageInLeft, 1},
        {"three page lists", 10, {{3, true}}, {}, false, false, S::onePageInLeft, 3},
        {"start of the book", 10, {{0, true}, {1, true}, {2, false}}, {}, false, true, S::leadingInLeft},
        {"start position wins over what is shown", 10, {{8, true}, {9, true}}, {}, false, true, S::leadingInLeft},
        {"middle", 10, {{3, true}, {4, false}}, {}, false, false, S::middlePart},
        {"end whole on the left", 10, {{8, true}, {9, true}}, {}, false, false, S::trailingInLeft},
        {"end cut on the left", 10, {{8, true}, {9, false}}, {}, false, false, S::trailingInRight},
        {"all fit on one page", 3, {{0, true}, {1, true}, {2, true}}, {}, false, true, S::onePageInLeft},
        {"all fit, cut end, single page", 3, {{0, true}, {1, true}, {2, false}}, {}, false, true,
         S::onePageInLeft},
        {"double: end on the right page", 10, {{5, true}, {6, true}, {7, false}}, {{7, true}, {8, true}, {9, true}},
         true, false, S::trailingInRight},
        {"double: end on the left page", 10, {{8, true}, {9, true}}, {}, true, false, S::trailingInLeft},
        {"double: book needs both pages", 4, {{0, true}, {1, true}, {2, false}}, {{2, true}, {3, true}}, true, true,
         S::onePageBothLeftAndRight},
        {"double: book fits the left page", 3, {{0, true}, {1, true}, {2, true}}, {}, true, true, S::onePageInLeft},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const auto book = makeBook({c.paragraphs});
        book->bookInfo->paragraphIndex = c.atStart ? 0 : 3;
        PageLists pages = {pageOf(*book, 0, c.left), pageOf(*book, 1, c.right)};
        while (pages.size() < c.pageCount)
            pages.append(ParagraphList());
        pages.resize(c.pageCount);
        EXPECT_EQ(scrollEdgeStatusText(U::getScrollEdgeStatus(book.get(), pages, c.doubleMode)),
                  scrollEdgeStatusText(c.status));
    }
    // A missing position is not the start.
    const auto book = makeBook({10});
    book->bookInfo->chapterIndex.reset();
    EXPECT_EQ(U::getScrollEdgeStatus(book.get(), {pageOf(*book, 0, {{0, true}}), {}}, false), S::middlePart);
}

TEST(ReaderScrollUtilsTest, TheEndOfABookThatEndsWithAParagraphTallerThanThePageIsOnScreenWithItsEnd)
{
    using S = ScrollEdgeStatus;
    struct Case {
        const char *what;
        int paragraphs;
        QList<ItemPosition> left, right;
        bool doubleMode;
        S status;
    };
    const QList<Case> cases = {
        {"single: its start on the page", 10, {{8, 0, 0.4}, {9, 0.4, 2.4}}, {}, false, S::middlePart},
        {"single: its end on the page", 10, {{9, -1.5, 0.5}}, {}, false, S::trailingInLeft},
        {"single: the whole book, the end to come", 2, {{0, 0, 0.3}, {1, 0.3, 2}}, {}, false, S::middlePart},
        {"double: the end to come on the right page", 10, {{9, -0.5, 1.5}}, {{9, -1.5, 0.5}}, true,
         S::trailingInRight},
        {"double: going on past the right page", 10, {{9, -0.5, 1.5}}, {{9, -1.5, 1.5}}, true, S::middlePart},
        {"double: ending on the left page", 10, {{9, -0.7, 0.5}}, {}, true, S::trailingInLeft},
        // A book of one paragraph: all of it on screen only once its start and its end are.
        {"double: alone, whole on both pages", 1, {{0, 0.05, 1.55}}, {{0, -0.95, 0.55}}, true,
         S::onePageBothLeftAndRight},
        {"double: alone, the end to come", 1, {{0, 0.05, 2.55}}, {{0, -0.95, 1.55}}, true, S::leadingInLeft},
        {"double: alone, begun before", 1, {{0, -1.5, 0.5}}, {}, true, S::leadingInLeft},
        {"single: alone, begun before", 1, {{0, -1.5, 0.5}}, {}, false, S::leadingInLeft},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const auto book = makeBook({c.paragraphs});
        book->bookInfo->paragraphIndex = c.paragraphs - 1;
        const PageLists pages = {reportedPage(*book, 0, c.left).paragraphs, reportedPage(*book, 1, c.right).paragraphs};
        EXPECT_EQ(scrollEdgeStatusText(U::getScrollEdgeStatus(book.get(), pages, c.doubleMode)),
                  scrollEdgeStatusText(c.status));
    }
}

} // namespace
