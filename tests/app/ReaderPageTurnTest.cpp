#include "NativeChannelHarness.h"
#include "ReaderViewFixture.h"
#include "ReaderViewModelFixture.h"

#include "business/home/main/modules/reader/viewModel/module/readerScroll/WheelScrollListener.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace {

using namespace reader_test;

class ReaderPageTurnTest : public ReaderViewModelFixture {
protected:
    // Where the two pages start, as "left/right".
    QString pages() const { return QStringLiteral("%1/%2").arg(left->topIndex()).arg(right->topIndex()); }
};

TEST_F(ReaderPageTurnTest, AClickOnARightPageThatEndsCutOrWholeTurnsToTheNextPage)
{
    struct Case {
        const char *what;
        double height;
        QString start;
        QString forward;      // after one turn forward
        QString twiceForward; // after a second one
    };
    const QList<Case> cases = {
        // Three whole paragraphs and a cut fourth on a page: the cut one opens the next page.
        {"the last paragraph cut", 0.3, "0/3", "6/9", "12/15"},
        // Four whole paragraphs fill a page exactly: the next one opens the next page.
        {"the last paragraph whole", 0.25, "0/4", "8/12", "16/20"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        rebuild();
        startDoubleReading(makeBook({40}), QList<double>(40, c.height));
        EXPECT_EQ(pages(), c.start);
        reader->onContentTapped(1);
        time.advance(500);
        EXPECT_EQ(pages(), c.forward);
        reader->onSentenceTapped(1);
        time.advance(500);
        EXPECT_EQ(pages(), c.twiceForward);
        // Back: the left page ends just before the right page's first whole paragraph.
        reader->onContentTapped(0);
        time.advance(500);
        EXPECT_EQ(pages(), c.forward);
        // Turning updates the last-read paragraph like reading on does.
        EXPECT_EQ(lastReadIndex(), left->topIndex());
        EXPECT_TRUE(reader->pagesToFollow().isEmpty());
        EXPECT_TRUE(reader->pagesToAlignTop().isEmpty());
    }
    EXPECT_EQ(turns(), QStringList({"1/1/0/book.txt", "1/1/0/book.txt", "0/1/0/book.txt"}));
}

TEST_F(ReaderPageTurnTest, ClicksTurnOnlyInDoubleModeWithTheSidebarClosed)
{
    struct Case {
        const char *what;
        bool doubleMode;
        int sidebarIndex;
        bool onSentence;
        QString after;
    };
    const QList<Case> cases = {
        {"double-page mode", true, -1, false, "6/9"},
        {"on a sentence", true, -1, true, "6/9"},
        {"the chapter list open", true, 0, false, "0/3"},
        {"the search open, on a sentence", true, 2, true, "0/3"},
        {"single-page mode", false, -1, false, "0/-1"},
        {"single-page mode, on a sentence", false, -1, true, "0/-1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        rebuild();
        if (c.doubleMode) {
            startDoubleReading(makeBook({40}));
        } else {
            startReading(makeBook({40}));
        }
        // Opened after the pages were laid out, as the user would.
        neighbours.sidebarIndex = c.sidebarIndex;
        if (c.onSentence)
            reader->onSentenceTapped(1);
        else
            reader->onContentTapped(1);
        time.advance(100);
        EXPECT_EQ(pages(), c.after);
        EXPECT_EQ(turns().size(), c.after == "6/9" ? 1 : 0);
    }
}

TEST_F(ReaderPageTurnTest, TheShortcutsTurnInBothModesExceptAtTheEdges)
{
    enum Mode { single, twoPages };
    struct Case {
        const char *what;
        Mode mode;
        int paragraphs;
        int readingPosition; // the left page starts here
        QStringList action;
        int leftTop;         // afterwards
    };
    const QStringList back = ReaderViewModel::kPreviousPageAction;
    const QStringList next = ReaderViewModel::kNextPageAction;
    const QList<Case> cases = {
        {"single: next", single, 40, 10, next, 13},
        {"single: back", single, 40, 10, back, 7},
        {"single: next with the end of the book on the page", single, 40, 37, next, 37},
        {"single: back at the start of the book", single, 40, 0, back, 0},
        {"single: the whole book on the page, next", single, 3, 0, next, 0},
        {"double: next", twoPages, 40, 10, next, 16},
        {"double: back", twoPages, 40, 10, back, 4},
        {"double: next with the end of the book on the left page", twoPages, 40, 37, next, 37},
        {"double: back at the start of the book", twoPages, 40, 0, back, 0},
        {"double: the whole book on both pages, next", twoPages, 6, 0, next, 0},
        {"double: the whole book on both pages, back", twoPages, 6, 0, back, 0},
        {"another action", twoPages, 40, 10, {QStringLiteral("39")}, 10},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        rebuild();
        const auto book = makeBook({c.paragraphs});
        book->bookInfo->paragraphIndex = c.readingPosition;
        if (c.mode == twoPages) {
            startDoubleReading(book, {}, 1.0);
        } else {
            open(book, 1.0);
            left->attach();
            reader->onBookDataUpdated(book);
            time.advance(1000);
        }
        ASSERT_EQ(left->topIndex(), c.readingPosition);
        const int jumps = int(left->jumps.size() + right->jumps.size());
        reader->shortcutKeyDown(c.action);
        time.advance(100);
        EXPECT_EQ(left->topIndex(), c.leftTop);
        if (c.leftTop == c.readingPosition) {
            EXPECT_EQ(int(left->jumps.size() + right->jumps.size()), jumps) << "nothing moves";
        }
    }
}

TEST_F(ReaderPageTurnTest, NoTurnGoesBeforeTheFirstPage)
{
    enum Way { leftPageClick, backShortcut };
    struct Case {
        const char *what;
        bool twoPages;
        std::optional<qint64> chapter; // the stored reading position
        std::optional<qint64> paragraph;
        Way way;
        QString pages;
    };
    const QList<Case> cases = {
        {"a new book: no reading position yet", true, std::nullopt, std::nullopt, leftPageClick, "0/3"},
        {"a new book, by the shortcut", true, std::nullopt, std::nullopt, backShortcut, "0/3"},
        {"the reading position at the start", true, 0, 0, leftPageClick, "0/3"},
        {"one page: a new book", false, std::nullopt, std::nullopt, backShortcut, "0/-1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        rebuild();
        const auto book = makeBook({40});
        book->bookInfo->chapterIndex = c.chapter;
        book->bookInfo->paragraphIndex = c.paragraph;
        if (c.twoPages) {
            startDoubleReading(book);
        } else {
            startReading(book);
        }
        ASSERT_EQ(pages(), c.pages);
        const int jumps = int(left->jumps.size() + right->jumps.size());
        if (c.way == leftPageClick)
            reader->onContentTapped(0);
        else
            reader->shortcutKeyDown(ReaderViewModel::kPreviousPageAction);
        time.advance(500);
        EXPECT_EQ(pages(), c.pages);
        EXPECT_EQ(int(left->jumps.size() + right->jumps.size()), jumps) << "nothing moves";
        // A turn forward from there still goes.
        reader->shortcutKeyDown(ReaderViewModel::kNextPageAction);
        time.advance(500);
        EXPECT_NE(pages(), c.pages);
    }
}

TEST_F(ReaderPageTurnTest, AShortcutTurnIsReportedWithItsKeys)
{
    ShortcutItemModel item;
    item.name = QStringLiteral("下一页");
    item.defaultFlagKeyCode = ReaderViewModel::kNextPageAction;
    item.customFlagKeyCode = QStringList{QStringLiteral("39")};
    neighbours.table.shortcut = {item};
    neighbours.speechState = TTSPlayerState::playing;
    native_channels::AttachedHost host;
    native_channels::FakeNativeSide keyboard(host.context(), "keyboard_plugin");
    keyboard.answerWith(host::ValueMap{{"value", host::ValueList{"→"}}});
    startReading(makeBook({40}));
    reader->shortcutKeyDown(ReaderViewModel::kNextPageAction);
    time.advance(100);
    EXPECT_EQ(left->topIndex(), 3);
    EXPECT_EQ(turns(), QStringList({"1/3/1/book.txt"}));
    // The keys bound now, as the keyboard channel names them.
    ASSERT_TRUE(test_support::spinUntil([] { return !events("app", "click", "click_shortcut").isEmpty(); }));
    EXPECT_EQ(events("app", "click", "click_shortcut"), QStringList({"124/→/book.txt"}));
    ASSERT_EQ(keyboard.calls().size(), 1u);
    EXPECT_EQ(keyboard.calls()[0].arguments,
              host::Value(host::ValueMap{{"flagKeyCode", host::ValueList{host::ValueList{std::int32_t(39)}}}}));
}

// Page turns on the real reading view, measured in the text the pages show.
class ReaderPageTurnViewTest : public ReaderViewFixture {
protected:
    // Distances below this are the same place.
    static constexpr double kPixel = 0.5;

    // Turns `count` times one way, checking each turn against the pages before it; stops early
    // once a turn back has reached the book's start.
    void turn(bool forward, int count, bool twoPages)
    {
        for (int i = 0; i < count; ++i) {
            SCOPED_TRACE(QStringLiteral("%1 turn %2").arg(forward ? "forward" : "back").arg(i + 1).toStdString());
            const TextPlace top = topOf(0);
            const TextPlace bottom = bottomOf(twoPages ? 1 : 0);
            if (twoPages)
                reader->onContentTapped(forward ? 1 : 0);
            else
                reader->shortcutKeyDown(forward ? ReaderViewModel::kNextPageAction : ReaderViewModel::kPreviousPageAction);
            settle();
            if (!forward && topOf(0).row == 0 && reader->itemPositionsListener(0)->itemPositions().first().itemLeadingEdge >= 0) {
                // Back at the start: the first page, as far back as the book goes.
                EXPECT_LE(distance(topOf(0), top), pageHeight() * (twoPages ? 2 : 1));
                return;
            }
            // What was cut by the last page's bottom opens the next one, whole: a line of the
            // text at most shows twice, none is skipped. Back, the last page ends where the
            // first one began, as far.
            const double overlap = forward ? distance(topOf(0), bottom) : distance(top, bottomOf(twoPages ? 1 : 0));
            EXPECT_GE(overlap, -kPixel) << "a line skipped";
            EXPECT_LE(overlap, lineHeight) << "less than a page";
            EXPECT_TRUE(startsWithWholeLine(0)) << "the line cut by the last page is cut again";
            expectTogether(twoPages);
        }
    }
    // The right page goes on where the left one ends.
    void expectTogether(bool twoPages)
    {
        if (!twoPages)
            return;
        ASSERT_FALSE(reader->pageHidden(1));
        const double overlap = distance(topOf(1), bottomOf(0));
        EXPECT_GE(overlap, -kPixel) << "a line skipped between the pages";
        EXPECT_LE(overlap, lineHeight) << "the right page repeats the left one";
        EXPECT_TRUE(startsWithWholeLine(1)) << "the line cut by the left page is cut again";
    }
};

struct PageTurnCase {
    const char *what;
    QSize size;
    bool twoPages;
};

class ReaderPageTurnModesTest : public ReaderPageTurnViewTest, public testing::WithParamInterface<PageTurnCase> {};

TEST_P(ReaderPageTurnModesTest, InsideParagraphsTallerThanThePageEachTurnMovesByAPageBothWays)
{
    const PageTurnCase &c = GetParam();
    showReader(longParagraphBook(QList<int>(12, 16)), c.size, {.fontSize = 26, .rowSpacing = 2.5});
    if (c.twoPages) {
        reader->doubleModeStatusChanged(true);
        settle();
        ASSERT_TRUE(reader->doubleMode());
    }
    ASSERT_GT(paragraph(0, 0)->height(), pageHeight()) << "the paragraphs fit the page";
    expectTogether(c.twoPages);
    // Twelve paragraphs two pages tall or more: six turns stay inside the book.
    turn(true, 6, c.twoPages);
    turn(false, 20, c.twoPages);
    EXPECT_EQ(topOf(0).row, 0) << "not back at the start";
}

// 800 x 600 at the largest font and line spacing; two pages side by side, turned by clicks.
INSTANTIATE_TEST_SUITE_P(BothModes, ReaderPageTurnModesTest,
                         testing::Values(PageTurnCase{"one page", {800, 600}, false},
                                         PageTurnCase{"two pages", {1300, 1000}, true}),
                         [](const testing::TestParamInfo<PageTurnCase> &info) {
                             return info.param.twoPages ? std::string("TwoPages") : std::string("OnePage");
                         });

// The rule for paragraphs that fit stays: the cut one opens the next page; among them the long
// ones are paged through. Every turn moves on and skips nothing.
TEST_F(ReaderPageTurnViewTest, AmongParagraphsThatFitEveryTurnMovesOnAndSkipsNothing)
{
    // One long paragraph in three, as in a novel.
    QList<int> sentences;
    for (int i = 0; i < 24; ++i)
        sentences.append(i % 3 == 2 ? 40 : 2 + i % 5);
    showReader(longParagraphBook(sentences), {800, 600}, {.fontSize = 26, .rowSpacing = 2.5});
    QList<int> tops;
    for (int i = 0; i < 12; ++i) {
        SCOPED_TRACE(i);
        const TextPlace top = topOf(0);
        const TextPlace bottom = bottomOf(0);
        reader->shortcutKeyDown(ReaderViewModel::kNextPageAction);
        settle();
        EXPECT_GT(distance(top, topOf(0)), 0) << "stood still";
        EXPECT_GE(distance(topOf(0), bottom), -kPixel) << "a line skipped";
        tops.append(topOf(0).row);
    }
    EXPECT_GT(tops.last(), 4) << "paged through too little of the book";
    for (int i = 0; i < 12; ++i) {
        SCOPED_TRACE(i);
        const TextPlace top = topOf(0);
        reader->shortcutKeyDown(ReaderViewModel::kPreviousPageAction);
        settle();
        if (top.row == 0 && top.offset <= 0)
            break;
        EXPECT_LT(distance(top, topOf(0)), 0) << "stood still";
        EXPECT_GE(distance(top, bottomOf(0)), -kPixel) << "a line skipped";
    }
}

// A real list in an offscreen window, handed over as the view does.
class ReaderWheelTest : public ReaderViewModelFixture {
protected:
    void SetUp() override
    {
        ReaderViewModelFixture::SetUp();
        QQmlComponent component(&engine);
        component.setData("import QtQuick\n"
                          "Window { width: 400; height: 400\n"
                          "  ListView { objectName: 'list'; anchors.fill: parent; topMargin: 28; bottomMargin: 28\n"
                          "    model: 100; delegate: Rectangle { width: 400; height: 50 } } }",
                          QUrl());
        windowObject.reset(component.create());
        ASSERT_TRUE(windowObject) << component.errorString().toStdString();
        list = windowObject->findChild<QQuickItem *>(QStringLiteral("list"));
        ASSERT_TRUE(list);
        reader->setWheelScrollController(list);
    }
    void TearDown() override
    {
        windowObject.reset();
        ReaderViewModelFixture::TearDown();
    }

    // Sends a wheel turn to the list; `angle` in eighths of a degree, negative towards the end.
    void turn(int angle, QPoint pixels = {}, Qt::ScrollPhase phase = Qt::NoScrollPhase)
    {
        const QPointF at(200, 200);
        QWheelEvent event(at, at, pixels, QPoint(0, angle), Qt::NoButton, Qt::NoModifier, phase, false);
        QCoreApplication::sendEvent(list, &event);
    }
    double y() const { return list->property("contentY").toDouble(); }

    QQmlEngine engine;
    std::unique_ptr<QObject> windowObject;
    QQuickItem *list = nullptr;
};

TEST_F(ReaderWheelTest, ANotchedWheelStepsFartherAndATouchpadIsLeftAlone)
{
    const double step = WheelScrollListener::lineStep() + WheelScrollListener::kExtraStep;
    const double top = -28;
    ASSERT_EQ(y(), top);
    struct Case {
        const char *what;
        int angle;
        QPoint pixels;
        Qt::ScrollPhase phase;
        bool notched;
    };
    const QList<Case> cases = {
        {"one notch towards the end", -120, {}, Qt::NoScrollPhase, true},
        {"two notches at once", -240, {}, Qt::NoScrollPhase, true},
        {"a touchpad with pixel distances", -24, {0, -30}, Qt::ScrollUpdate, false},
        {"a touchpad with phases only", -120, {}, Qt::ScrollUpdate, false},
        {"a free-spinning wheel in fractions of a notch", -40, {}, Qt::NoScrollPhase, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QPointF at(200, 200);
        QWheelEvent event(at, at, c.pixels, QPoint(0, c.angle), Qt::NoButton, Qt::NoModifier, c.phase, false);
        EXPECT_EQ(WheelScrollListener::isNotchedWheel(event), c.notched);
    }

    // A notch moves at once by the list's step plus the extra one, either way.
    turn(-120);
    EXPECT_EQ(y(), top + step);
    turn(-240);
    EXPECT_EQ(y(), top + 3 * step);
    turn(120);
    EXPECT_EQ(y(), top + 2 * step);
    // Never past the start or the end.
    for (int i = 0; i < 5; ++i)
        turn(120);
    EXPECT_EQ(y(), top);
    for (int i = 0; i < 40; ++i)
        turn(-120);
    const double end = list->property("contentHeight").toDouble() + 28 - list->height();
    EXPECT_EQ(y(), end);

    // A touchpad's fine steps are the list's own: nothing is added to them.
    list->setProperty("contentY", 500.0);
    turn(-24, {0, -30}, Qt::ScrollBegin);
    turn(-24, {0, -30}, Qt::ScrollUpdate);
    EXPECT_LT(y(), 500.0 + WheelScrollListener::kExtraStep);

    // Dragging the scroll bar after a left press is never lengthened either.
    reader->mouseWheelMove();
    EXPECT_TRUE(reader->isWheelScrolling());
    reader->leftMouseDown();
    EXPECT_FALSE(reader->isWheelScrolling());
    list->setProperty("contentY", 800.0);
    EXPECT_EQ(y(), 800.0);
}

TEST_F(ReaderWheelTest, InDoubleModeTheWheelDoesNotMoveThePages)
{
    data->book = makeBook({30});
    reader->doubleModeStatusChanged(true);
    ASSERT_TRUE(reader->doubleMode());
    list->setProperty("interactive", false);
    turn(-120);
    EXPECT_EQ(y(), -28);
}

} // namespace
