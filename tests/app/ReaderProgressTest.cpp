/*
 * Tests reading progress. A table checks ReaderUtils::calculateProgress on a BookInfoModel. The
 * rest checks ReaderProgressViewModel's updateReadProgress and updateSpeechProgress against a
 * FakeReaderData book of two 10-paragraph chapters. A BusinessDelegator links the view model to
 * the reader data, a TitleBarViewModel, and a ChapterNeighbour stub that counts saves,
 * read-progress events and speech events. Writes happen only once the reader data is marked
 * rendered and holds a book.
 */
#include "ReaderFixtures.h"

#include "business/home/main/modules/chapter/ChapterViewModelInterface.h"
#include "business/home/main/modules/reader/utils/ReaderUtils.h"
#include "business/home/main/modules/reader/viewModel/ReaderViewModelEvent.h"
#include "business/home/main/modules/reader/viewModel/module/readerDoubleMode/ReaderDoubleModeController.h"
#include "business/home/main/modules/reader/viewModel/module/readerProgress/ReaderProgressViewModel.h"
#include "business/home/main/titleBar/TitleBarViewModel.h"
#include "framework/bind/BusinessDelegator.h"

#include <gtest/gtest.h>

namespace {

using namespace reader_test;

TEST(ReaderProgressTest, CalculateProgressTable)
{
    struct Case {
        const char *what;
        int chapters; // -1: no chapter list
        std::optional<qint64> chapterIndex, paragraphIndex, paragraphLength;
        double progress;
    };
    // The expected values follow (chapterIndex + paragraphIndex / paragraphLength) / chapters. For
    // example, (2 + 5/20) / 10 = 0.225, and with length 0 counted as 1, (2 + 1/1) / 10 = 0.3.
    // Out-of-range or missing chapters give 0.
    const QList<Case> cases = {
        {"chapter 2 of 10, paragraph 5 of 20", 10, 2, 5, 20, 0.225},
        {"start", 10, 0, 0, 20, 0.0},
        {"no chapter index counts as 0", 10, std::nullopt, 5, 20, 0.025},
        {"no paragraph index counts as 0", 10, 2, std::nullopt, 20, 0.2},
        {"no paragraph length: chapters only", 10, 2, 5, std::nullopt, 0.2},
        {"paragraph length 0 counts as 1", 10, 2, 1, 0, 0.3},
        {"chapter index beyond the list", 10, 10, 0, 20, 0.0},
        {"negative chapter index", 10, -1, 0, 20, 0.0},
        {"no chapters", 0, 0, 0, 20, 0.0},
        {"no chapter list", -1, 0, 0, 20, 0.0},
        {"last paragraph of the last chapter", 4, 3, 9, 10, 0.975},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        BookInfoModel book;
        // A chapter count of -1 leaves chapterList unset, which is different from an empty list.
        if (c.chapters >= 0) {
            book.chapterList = BookInfoModel::ChapterList();
            for (int i = 0; i < c.chapters; ++i) {
                auto chapter = std::make_shared<ChapterInfoModel>();
                chapter->index = i;
                // Every chapter gets the same length, so the formula's denominator does not depend
                // on the chapter.
                chapter->paragraphLength = c.paragraphLength;
                book.chapterList->append(chapter);
            }
        }
        book.chapterIndex = c.chapterIndex;
        book.paragraphIndex = c.paragraphIndex;
        EXPECT_DOUBLE_EQ(ReaderUtils::calculateProgress(book), c.progress);
    }
}

// The book list and the progress hearers beside the reader data.
class ChapterNeighbour : public BaseChangeNotifier, public ChapterViewModelInterface, public ReaderViewModelEvent {
public:
    int saves = 0;
    int speechEvents = 0;
    QList<BookInfoModel *> readEvents;

    QCoro::Task<void> deleteBook(QString) override { co_return; }
    void syncBookInfo(std::shared_ptr<BookInfoModel>) override {}
    // Each throttled sync request counts as one save.
    void syncCurrentBookInfoThrottle() override { ++saves; }
    QStringList bookList() const override { return {}; }
    void onReadProgressChanged(BookInfoModel *book) override { readEvents.append(book); }
    void onSpeechProgressChanged() override { ++speechEvents; }
};

class ReaderProgressViewModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Two chapters of 10 paragraphs; the reading position starts at the very beginning.
        data.book = makeBook({10, 10}, 2, QStringLiteral("story.txt"));
        // The delegator links these objects so the progress view model reaches the book list, the
        // title bar and the reader data. Without setRendered(true), nothing is written.
        BusinessDelegator::create()->init({&chapters, &titleBar, &progress, &data});
        data.setRendered(true);
    }

    BookInfoModel &info() { return *data.book->bookInfo; }
    // Returns the address of a sentence in the book's own list, so the view model receives the
    // tree's sentence and not a copy.
    const SentenceDataModel *sentence(int bookParagraph, int index = 0)
    {
        return &std::as_const(data.book->paragraphList.at(bookParagraph)->sentenceList).at(index);
    }
    // Page 0 showing the given paragraphs, all whole but the last.
    PageLists pagesShowing(int first, int last)
    {
        ParagraphList left;
        for (int i = first; i <= last; ++i) {
            // On page 0, every listed paragraph is whole except the last one.
            data.book->paragraphList.at(i)->fullyVisibleMap.insert(0, i < last);
            left.append(data.book->paragraphList.at(i));
        }
        return {left, {}};
    }

    FakeReaderData data;
    ReaderProgressViewModel progress;
    ChapterNeighbour chapters;
    TitleBarViewModel titleBar;
    ReaderDoubleModeController mode;
};

TEST_F(ReaderProgressViewModelTest, ReadingPositionIsWrittenAnnouncedSavedAndShownInTheTitle)
{
    // Book paragraph 15 is chapter 1, paragraph 5, and the written sentence is its second one.
    // Progress is 0.5 + 0.5 / 2 = 0.75.
    progress.updateReadProgress(pagesShowing(15, 18), mode, false, sentence(15, 1));

    EXPECT_EQ(info().chapterIndex, 1);
    EXPECT_EQ(info().paragraphIndex, 5);
    EXPECT_EQ(info().sentenceIndex, 1);
    EXPECT_DOUBLE_EQ(*info().progress, 0.5 + 0.5 / 2);
    EXPECT_EQ(chapters.readEvents, QList<BookInfoModel *>({&info()}));
    EXPECT_EQ(chapters.saves, 1);
    EXPECT_EQ(titleBar.title(), "  story  75.0%");

    // The same position again: nothing written, nothing sent.
    info().progress = 0.1;
    progress.updateReadProgress(pagesShowing(15, 18), mode, false, sentence(15, 1));
    EXPECT_DOUBLE_EQ(*info().progress, 0.1);
    EXPECT_EQ(chapters.saves, 1);
    EXPECT_EQ(chapters.readEvents.size(), 1);

    // Forced: written again, and the fraction recomputed.
    progress.updateReadProgress(pagesShowing(15, 18), mode, true, sentence(15, 1));
    EXPECT_DOUBLE_EQ(*info().progress, 0.75);
    EXPECT_EQ(chapters.saves, 2);
    EXPECT_EQ(chapters.readEvents.size(), 2);
}

TEST_F(ReaderProgressViewModelTest, TheEdgesOfTheBookGiveZeroAndOne)
{
    struct Case {
        const char *what;
        int first, last; // on screen
        int top;         // paragraph of the written sentence
        double progress;
    };
    // Middle: paragraph 4 of 20 gives 0.2. When paragraph 19 is on screen the result is 1.0, even
    // if the top sentence is earlier.
    const QList<Case> cases = {
        {"start of the book", 0, 3, 0, 0.0},
        {"middle", 4, 7, 4, 0.2},
        {"end of the book on screen", 16, 19, 16, 1.0},
        {"whole book on screen", 0, 19, 2, 1.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        progress.updateReadProgress(pagesShowing(c.first, c.last), mode, true, sentence(c.top));
        EXPECT_DOUBLE_EQ(info().progress.value_or(-1), c.progress);
    }
}

TEST_F(ReaderProgressViewModelTest, WithoutASentenceTheCurrentParagraphIsUsed)
{
    // Paragraph 12 is chapter 1, paragraph 2, so the expected progress is 0.5 + 0.2 / 2 = 0.6.
    info().chapterIndex = 1;
    info().paragraphIndex = 2;
    info().sentenceIndex = 1;
    progress.updateReadProgress(pagesShowing(12, 15), mode, true);
    // The current paragraph's first sentence.
    EXPECT_EQ(info().sentenceIndex, 0);
    EXPECT_DOUBLE_EQ(*info().progress, 0.5 + 0.2 / 2);
    EXPECT_EQ(chapters.readEvents.size(), 1);
}

TEST_F(ReaderProgressViewModelTest, NothingIsWrittenBeforeTheReaderShowedParagraphs)
{
    FakeReaderData fresh;
    fresh.book = data.book;
    // The view model is now bound to reader data that has not been rendered.
    BusinessDelegator::create()->init({&chapters, &progress, &fresh});

    progress.updateReadProgress(pagesShowing(15, 18), mode, true, sentence(15));
    progress.updateSpeechProgress(mode, sentence(15));
    EXPECT_EQ(info().paragraphIndex, 0);
    EXPECT_FALSE(info().progress);
    EXPECT_FALSE(info().speechParagraphIndex);
    EXPECT_EQ(chapters.saves, 0);
    EXPECT_TRUE(chapters.readEvents.isEmpty());
    EXPECT_EQ(chapters.speechEvents, 0);

    // Nor without a book.
    fresh.setRendered(true);
    fresh.book.reset();
    progress.updateReadProgress(pagesShowing(15, 18), mode, true, sentence(15));
    EXPECT_EQ(chapters.saves, 0);
}

TEST_F(ReaderProgressViewModelTest, SpeechPositionTakesTheFractionOfTheReadingPositionAndIsNotSaved)
{
    // The reading position (chapter 0, paragraph 5) gives 0.5 / 2 = 0.25. The speech position's
    // own value would be 0.65, so the expected 0.25 shows that the reading fraction is taken.
    info().chapterIndex = 0;
    info().paragraphIndex = 5;
    progress.updateSpeechProgress(mode, sentence(13, 1));

    EXPECT_EQ(info().speechChapterIndex, 1);
    EXPECT_EQ(info().speechParagraphIndex, 3);
    EXPECT_EQ(info().speechSentenceIndex, 1);
    EXPECT_DOUBLE_EQ(*info().speechProgress, 0.25);
    EXPECT_EQ(chapters.speechEvents, 1);
    EXPECT_EQ(chapters.saves, 0);
    EXPECT_TRUE(chapters.readEvents.isEmpty());

    // An unchanged position is written and announced again.
    progress.updateSpeechProgress(mode, sentence(13, 1));
    EXPECT_EQ(chapters.speechEvents, 2);
}

} // namespace
