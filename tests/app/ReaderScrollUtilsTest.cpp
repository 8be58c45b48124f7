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

} // namespace
