#include "ReaderViewFixture.h"
#include "ReaderViewModelFixture.h"

#include <gtest/gtest.h>

namespace {

using namespace reader_test;

class ReaderViewModelTest : public ReaderViewModelFixture {};

TEST_F(ReaderViewModelTest, AJumpAskedBeforeTheListExistsIsMadeWhenItAttaches)
{
    const auto book = makeBook({20, 20});
    book->bookInfo->chapterIndex = 1;
    book->bookInfo->paragraphIndex = 5;
    open(book);
    int notified = 0;
    reader->addListener([&] { ++notified; });

    reader->onBookDataUpdated(book);
    EXPECT_GT(notified, 0); // so that the view is built
    time.advance(5000);
    EXPECT_TRUE(left->jumps.isEmpty());
    // Nothing polls while the list is missing (the page-mode report started the tracking
    // upload's count-down, which is not the reader's).
    EventTrackService::resetForTests();
    EXPECT_EQ(time.pendingTimers(), 0u);

    left->attach();
    time.runDue();
    EXPECT_EQ(jumpIndices(), QList<int>({25}));
    EXPECT_EQ(left->topIndex(), 25);
    ASSERT_FALSE(reader->pageVisibleParagraphs().at(0).isEmpty());
    EXPECT_EQ(reader->pageVisibleParagraphs().at(0).first()->bookParagraphIndex, 25);
}

TEST_F(ReaderViewModelTest, APendingJumpIsKeptOnlyForItsBookAndForALimitedTime)
{
    const auto book = makeBook({40});
    open(book);
    struct Case {
        const char *what;
        QList<int> targets; // asked for in this order while detached
        qint64 waitMs;
        bool otherBook;
        QList<int> jumps; // made once the list attaches
    };
    const QList<Case> cases = {
        {"made on attach", {7}, 0, false, {7}},
        {"the later request replaces the earlier one", {7, 12}, 0, false, {12}},
        {"still made at the limit", {9}, ReaderViewModel::kPendingJumpLifetimeMs, false, {9}},
        {"dropped after the limit", {9}, ReaderViewModel::kPendingJumpLifetimeMs + 1, false, {}},
        {"dropped for another book", {9}, 0, true, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        data->book = book;
        left->detach();
        left->jumps.clear();
        for (int target : c.targets)
            reader->scrollToParagraph(book->paragraphList.at(target));
        time.advance(c.waitMs);
        if (c.otherBook)
            data->book = makeBook({40});
        left->attach();
        time.runDue();
        EXPECT_EQ(jumpIndices(), c.jumps);
    }
}

TEST_F(ReaderViewModelTest, ANewTreeWritesTheProgressAgainAfter30Ms)
{
    startReading(makeBook({20, 20}));
    data->setLoading(true);
    neighbours.readProgress.clear();
    const int saves = neighbours.saves;

    // The reading position is already on screen: the jump moves nothing.
    reader->onBookDataUpdated(data->book);
    time.advance(29);
    EXPECT_TRUE(neighbours.readProgress.isEmpty());
    time.advance(1);
    EXPECT_EQ(neighbours.readProgress, QList<double>({0.0}));
    EXPECT_EQ(neighbours.saves, saves + 1);

    time.advance(469);
    EXPECT_TRUE(data->isLoading());
    time.advance(1);
    EXPECT_FALSE(data->isLoading());
}

TEST_F(ReaderViewModelTest, AFarJumpThatLandsBesideItsTargetIsCorrectedOnce)
{
    struct Case {
        const char *what;
        int farDistance;
        int misses;
        QList<int> jumps;
        int top;
    };
    const QList<Case> cases = {
        {"lands on the target", 20, 0, {150}, 150},
        {"lands beside it once", 20, 1, {150, 150}, 150},
        {"always lands beside it", 3, -1, {150, 150}, 145},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        rebuild();
        startReading(makeBook({200}));
        left->farDistance = c.farDistance;
        left->missBy = -10;
        left->misses = c.misses;
        data->book->bookInfo->paragraphIndex = 150;

        reader->onBookDataUpdated(data->book);
        EXPECT_EQ(reader->longTargetIndex(), 150);
        time.advance(2000);
        EXPECT_EQ(jumpIndices(), c.jumps);
        EXPECT_EQ(left->topIndex(), c.top);
        EXPECT_FALSE(reader->longTargetIndex());
    }
}

TEST_F(ReaderViewModelTest, SpeechIsFollowedOnlyWhileTheSpokenSentenceIsOnScreen)
{
    enum Kind { say, userScroll, backToSpeech };
    struct Step {
        Kind kind;
        int paragraph; // spoken paragraph, or the paragraph scrolled to the top
        int sentence;
        int top;       // top paragraph afterwards
        bool visible;  // isSpeechVisible afterwards
    };
    struct Case {
        const char *what;
        QList<Step> steps;
    };
    // Paragraphs 0 to 2 are whole on the first page, 3 is cut at its bottom.
    const QList<Case> cases = {
        {"follows while visible, also into the last, cut paragraph",
         {{say, 0, 0, 0, true}, {say, 1, 1, 0, true}, {say, 2, 0, 0, true}, {say, 3, 0, 3, true},
          {say, 4, 0, 3, true}}},
        {"stops following after the user scrolled away",
         {{say, 0, 0, 0, true}, {userScroll, 20, 0, 20, false}, {say, 1, 0, 20, false}, {say, 5, 1, 20, false},
          {backToSpeech, 0, 0, 5, true}, {say, 9, 0, 9, true}}},
        {"a start off screen does not jump", {{say, 10, 0, 0, false}, {say, 11, 0, 0, false}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        rebuild();
        startReading(makeBook({30, 10}));
        for (int i = 0; i < c.steps.size(); ++i) {
            SCOPED_TRACE(i);
            const Step &step = c.steps.at(i);
            if (step.kind == say)
                speak(sentenceAt(step.paragraph, step.sentence));
            else if (step.kind == userScroll)
                left->scrollToItem(step.paragraph);
            else
                reader->scrollToSpeechingParagraph();
            time.advance(100);
            EXPECT_EQ(left->topIndex(), step.top);
            EXPECT_EQ(reader->isSpeechVisible(), step.visible);
            EXPECT_EQ(reader->isSpeakingSentenceVisible(), step.visible);
        }
        const Step &last = c.steps.last();
        if (last.kind == say) {
            EXPECT_EQ(reader->speakingTexts(), QStringList({sentenceAt(last.paragraph, last.sentence).content()}));
            EXPECT_EQ(data->book->bookInfo->speechParagraphIndex, last.paragraph);
            EXPECT_EQ(data->book->bookInfo->speechSentenceIndex, last.sentence);
        }
    }
}

TEST_F(ReaderViewModelTest, ASentenceOutsideTheTreeIsNeitherFollowedNorVisible)
{
    startReading(makeBook({10}));
    speak(sentenceAt(0, 0));
    ASSERT_TRUE(reader->isSpeechVisible());

    // A sentence of another book's second chapter: this tree has one chapter only.
    const auto other = makeBook({10, 10});
    speak(std::as_const(other->paragraphList.at(12)->sentenceList).at(0));
    time.advance(100);
    EXPECT_TRUE(left->jumps.isEmpty());
    EXPECT_FALSE(reader->isSpeakingSentenceVisible());

    // Stopped: the texts are cleared and nothing moves.
    reader->onSpeakingSentenceChanged({}, {});
    EXPECT_TRUE(reader->speakingTexts().isEmpty());
    EXPECT_TRUE(reader->speakingSentences().isEmpty());
}

TEST_F(ReaderViewModelTest, TheLastReadParagraphFollowsReadingAndSurvivesJumps)
{
    open(makeBook({40, 40}));
    // At start-up the list attaches after the tree arrived.
    reader->onBookDataUpdated(data->book);
    left->attach();
    time.advance(100);
    EXPECT_EQ(lastReadIndex(), 0);
    EXPECT_TRUE(reader->isLastReadVisible());

    // Reading on by scrolling: the last-read paragraph follows, the button never shows.
    for (int top : {1, 2, 5, 9, 10}) {
        left->scrollToItem(top);
        time.advance(100);
        EXPECT_EQ(lastReadIndex(), top);
        EXPECT_TRUE(reader->isLastReadVisible());
    }

    // A search result far away: the place is kept and the button shows.
    reader->scrollToParagraph(data->book->paragraphList.at(60));
    time.advance(100);
    EXPECT_EQ(left->topIndex(), 60);
    EXPECT_EQ(lastReadIndex(), 10);
    EXPECT_FALSE(reader->isLastReadVisible());

    struct Step {
        int top;
        int lastRead;
        bool visible;
    };
    // Up to 4 paragraphs either way from the landing place keep it; 5 move it.
    const QList<Step> steps = {{64, 10, false}, {56, 10, false}, {60, 10, false}, {65, 65, true}, {66, 66, true}};
    for (const Step &step : steps) {
        SCOPED_TRACE(step.top);
        left->scrollToItem(step.top);
        time.advance(100);
        EXPECT_EQ(lastReadIndex(), step.lastRead);
        EXPECT_EQ(reader->isLastReadVisible(), step.visible);
    }

    // Back with the button: it disappears 50 ms after the jump.
    reader->scrollToParagraph(data->book->paragraphList.at(20));
    time.advance(100);
    EXPECT_FALSE(reader->isLastReadVisible());
    reader->scrollToLastReadParagraph();
    EXPECT_EQ(left->topIndex(), 66);
    time.advance(49);
    EXPECT_FALSE(reader->isLastReadVisible());
    time.advance(1);
    EXPECT_TRUE(reader->isLastReadVisible());

    // No book any more: the place is forgotten and the button hidden.
    const auto book = data->book;
    reader->onBookDataUpdated(nullptr);
    EXPECT_FALSE(book->lastReadParagraphData);
    EXPECT_TRUE(reader->isLastReadVisible());
}

TEST_F(ReaderViewModelTest, ScrollingCountsAPageTurnEveryTenParagraphs)
{
    neighbours.speechState = TTSPlayerState::loading;
    startReading(makeBook({50}, 2, QStringLiteral("walk.txt")));
    for (int top : {5, 9})
        left->scrollToItem(top);
    EXPECT_TRUE(turns().isEmpty());
    left->scrollToItem(10);
    EXPECT_EQ(turns(), QStringList({"1/2/1/walk.txt"}));
    neighbours.speechState = TTSPlayerState::paused;
    left->scrollToItem(19);
    left->scrollToItem(1);
    EXPECT_EQ(turns().size(), 1);
    left->scrollToItem(0);
    EXPECT_EQ(turns(), QStringList({"1/2/1/walk.txt", "0/2/0/walk.txt"}));
}

TEST_F(ReaderViewModelTest, PositionChangesKeepTheViewInOnePage)
{
    open(makeBook({5}), 1.0);
    left->attach();
    left->show();
    // Rendered 100 ms after paragraphs first showed.
    time.advance(99);
    EXPECT_FALSE(data->isRendered());
    time.advance(1);
    EXPECT_TRUE(data->isRendered());
    EXPECT_FALSE(reader->doubleMode());
    EXPECT_FALSE(reader->pageHidden(0));
    EXPECT_FALSE(reader->pageHidden(1));

    // Paragraphs coming on screen are filtered quietly; a changed filter notifies.
    EXPECT_EQ(data->filterCalls, (QList<std::tuple<int, int, bool>>{{0, 3, false}}));
    reader->textFilterUpdate();
    EXPECT_EQ(data->filterCalls.last(), std::make_tuple(0, 3, true));

    // The right page never moves in single-page mode.
    right = std::make_unique<FakePageList>(reader->itemScrollController(1), reader->itemPositionsListener(1),
                                           QList<double>(5, kHeight));
    right->attach();
    QCoro::Task<void> refused = reader->_scrollToIndex(2, reader->itemScrollController(1));
    EXPECT_TRUE(right->jumps.isEmpty());

    // The end item at the top: the visible list empties, no progress is written.
    const int events = neighbours.readProgress.size();
    left->scrollToItem(5);
    EXPECT_EQ(left->topIndex(), 5);
    EXPECT_TRUE(reader->visibleParagraphList().isEmpty());
    EXPECT_EQ(neighbours.readProgress.size(), events);
    // Coming back writes it again.
    left->scrollToItem(1);
    EXPECT_EQ(neighbours.readProgress.size(), events + 1);
    EXPECT_EQ(data->book->bookInfo->paragraphIndex, 1);
}

// Speech and jumps inside a paragraph taller than the page, on the real reading view: a short
// paragraph, then one about three pages tall.
struct TallParagraphCase {
    const char *name;
    QSize size;
    bool twoPages;
    int sentences; // of the tall paragraph
};

class ReaderTallParagraphTest : public ReaderViewFixture, public testing::WithParamInterface<TallParagraphCase> {
protected:
    void SetUp() override
    {
        ReaderViewFixture::SetUp();
        neighbours.speechState = TTSPlayerState::playing;
        const TallParagraphCase &c = GetParam();
        showReader(longParagraphBook({2, c.sentences, 2, 2, 2}), c.size, {.fontSize = 26, .rowSpacing = 2.5},
                   {&neighbours});
        if (c.twoPages) {
            reader->doubleModeStatusChanged(true);
            settle();
            ASSERT_TRUE(reader->doubleMode());
        }
        ASSERT_GT(paragraph(0, 1)->height(), (c.twoPages ? 2 : 3) * pageHeight() * 0.95);
    }

    void speak(int paragraphIndex, int sentence)
    {
        const SentenceDataModel spoken = std::as_const(data->book->paragraphList.at(paragraphIndex)->sentenceList).at(sentence);
        reader->onSpeakingSentenceChanged({spoken.originContent().toString()}, {spoken});
        settle();
    }
    // Wholly on a page that shows it.
    bool onScreen(int paragraphIndex, int sentence) const
    {
        for (int page = 0; page < (GetParam().twoPages ? 2 : 1); ++page) {
            const auto edges = sentenceEdges(page, paragraphIndex, sentence);
            if (edges && edges->first >= -0.001 && edges->second <= 1.001
                && !reader->isParagraphCut(page, paragraphIndex))
                return true;
        }
        return false;
    }
    // Where the tall paragraph begins on the left page, as a fraction of its height.
    double tallParagraphTop() const
    {
        for (const ItemPosition &position : reader->itemPositionsListener(0)->itemPositions()) {
            if (position.index == 1)
                return position.itemLeadingEdge;
        }
        return std::nan("");
    }
    // The last of its sentences, on its last page.
    int lateSentence() const { return GetParam().sentences - 3; }

    Neighbours neighbours;
};

TEST_P(ReaderTallParagraphTest, TheViewFollowsTheSpokenSentenceThroughTheParagraphNeverBackToItsTop)
{
    double top = tallParagraphTop();
    ASSERT_GT(top, 0);
    for (int sentence = 0; sentence < GetParam().sentences; ++sentence) {
        SCOPED_TRACE(sentence);
        speak(1, sentence);
        EXPECT_TRUE(onScreen(1, sentence));
        EXPECT_TRUE(reader->isSpeechVisible());
        EXPECT_TRUE(reader->isSpeakingSentenceVisible());
        EXPECT_LE(tallParagraphTop(), top + 0.001) << "back towards the paragraph's top";
        top = tallParagraphTop();
    }
    EXPECT_LT(top, -1) << "the view did not follow";
    // On to the next paragraph, which fits: it opens the page.
    speak(2, 0);
    EXPECT_TRUE(onScreen(2, 0));
    EXPECT_TRUE(reader->isSpeechVisible());
}

TEST_P(ReaderTallParagraphTest, SpeechIsVisibleOnlyWhileTheSentenceIsOnScreenAndTheButtonBringsItBack)
{
    // Speech starts at a sentence on the paragraph's last page: its paragraph is on screen, the
    // sentence is not, and the view stays.
    const int late = lateSentence();
    const double top = tallParagraphTop();
    speak(1, late);
    EXPECT_FALSE(onScreen(1, late));
    EXPECT_FALSE(reader->isSpeechVisible()) << "its paragraph on screen, the sentence not";
    EXPECT_FALSE(reader->isSpeakingSentenceVisible());
    speak(1, late + 1);
    EXPECT_DOUBLE_EQ(tallParagraphTop(), top) << "followed speech the user had not followed";

    // Back to the spoken sentence, as the button does.
    reader->scrollToSpeechingParagraph();
    settle();
    EXPECT_TRUE(onScreen(1, late + 1));
    EXPECT_TRUE(reader->isSpeechVisible());

    // The user scrolls it away in the same paragraph: not visible, and not followed.
    list(0)->setProperty("contentY", list(0)->property("contentY").toReal() - pageHeight());
    settle();
    EXPECT_FALSE(reader->isSpeechVisible());
    const double scrolled = tallParagraphTop();
    speak(1, late + 2);
    EXPECT_DOUBLE_EQ(tallParagraphTop(), scrolled);
    EXPECT_FALSE(reader->isSpeechVisible());
}

TEST_P(ReaderTallParagraphTest, ASearchJumpShowsTheFoundSentence)
{
    for (const int sentence : {lateSentence(), 1}) {
        SCOPED_TRACE(sentence);
        reader->scrollToSentence(data->book->paragraphList.at(1), sentence);
        settle();
        EXPECT_TRUE(onScreen(1, sentence));
    }
    // From far away, a paragraph that is not built yet.
    reader->scrollToSentence(data->book->paragraphList.at(4), 1);
    settle();
    EXPECT_TRUE(onScreen(4, 1));
    reader->scrollToSentence(data->book->paragraphList.at(1), lateSentence());
    settle();
    EXPECT_TRUE(onScreen(1, lateSentence()));
}

INSTANTIATE_TEST_SUITE_P(BothModes, ReaderTallParagraphTest,
                         testing::Values(TallParagraphCase{"OnePage", {800, 600}, false, 28},
                                         TallParagraphCase{"TwoPages", {1300, 1000}, true, 44},
                                         TallParagraphCase{"TwoPagesAtTheirLeastSize", {960, 960}, true, 32}),
                         [](const testing::TestParamInfo<TallParagraphCase> &info) { return info.param.name; });

} // namespace
