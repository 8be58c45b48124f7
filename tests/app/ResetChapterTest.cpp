/*
 * Drives ResetChapterViewModel without a view. Each test writes a three-heading book to a
 * temporary folder, registers the view model and a FinishedRecorder on one BusinessDelegator, and
 * opens the book with initData. A confirm runs resetChapter as a coroutine task, and finish drives
 * that task to its end on the event loop. FinishedRecorder catches the convertBookFinished
 * broadcast that announces a divided book, so tests can count successful divisions and inspect the
 * record they produce.
 */
#include "BookTestSupport.h"

#include "business/home/main/base/model/BookInfoModel.h"
#include "business/home/main/modules/fileManage/FileManageEvent.h"
#include "business/home/main/modules/resetChapter/ResetChapterViewModel.h"
#include "framework/bind/BusinessDelegator.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

namespace {

using Book = std::shared_ptr<BookInfoModel>;

// Runs a re-division to its end on the event loop.
void finish(QCoro::Task<void> task)
{
    // done is set only after the awaited task returns, so the spin waits for the whole
    // re-division, not just its first suspension.
    bool done = false;
    auto run = [&]() -> QCoro::Task<void> {
        co_await std::move(task);
        done = true;
    };
    run();
    // spinUntil pumps events until done flips or 60000 ms pass; a division that never ends fails
    // the test instead of hanging it.
    ASSERT_TRUE(test_support::spinUntil([&] { return done; }, 60000));
}

// Registered on the same delegator as the view model, it keeps every book that convertBookFinished
// hands it, in arrival order.
class FinishedRecorder : public BaseChangeNotifier, public FileManageEvent {
public:
    QList<Book> finished;
    void convertBookFinished(Book book) override { finished.append(book); }
};

class ResetChapterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath("book.txt");
        // Two headings match ^第\d+章.* and the third does not, so the custom rule used below yields
        // exactly two chapters.
        book_test::writeFile(path, "第1章 开始\n一段。\n第2章 继续\n两段。\n卷三 终\n三段。\n");
        // A non-zero reading position and one filter entry let the tests see that division resets
        // the position and carries the filters over.
        book = std::make_shared<BookInfoModel>(BookInfoModel::Init{
            .name = QStringLiteral("book.txt"), .customName = QStringLiteral("我的书"),
            .localPathList = QStringList{path}, .chapterIndex = 1, .paragraphIndex = 4,
            .filterTextList = QList<FilterTextModel>{FilterTextModel{}}});
        delegator = BusinessDelegator::create();
        // Sharing one delegator is what routes the view model's convertBookFinished broadcast to
        // recorder.
        delegator->init({&viewModel, &recorder});
        viewModel.initData(book);
    }

    QTemporaryDir dir;
    QString path;
    Book book;
    ResetChapterViewModel viewModel;
    FinishedRecorder recorder;
    std::shared_ptr<BusinessDelegator> delegator;
};

TEST_F(ResetChapterTest, OpeningABookNeverReDividedSelectsTheBuiltInRule)
{
    // The book has no chapterRegex, so the built-in rule is selected with its example text.
    EXPECT_EQ(viewModel.currentRegexName(), "默认规则");
    EXPECT_FALSE(viewModel.customSelected());
    EXPECT_EQ(viewModel.text(), QStringLiteral("示例: \n第18章 三体、墨子、烈焰\n第十八回 三体、墨子、烈焰\n十八卷 三体、墨子、烈焰\n..."));
    // The list's last entry, index 1, is the custom rule and carries no regex, which is why
    // selectRegex(1) turns customSelected on and empties the text.
    EXPECT_EQ(viewModel.regexList().last().name, "自定义规则");
    EXPECT_FALSE(viewModel.regexList().last().regex);
    viewModel.selectRegex(1);
    EXPECT_TRUE(viewModel.customSelected());
    EXPECT_EQ(viewModel.text(), "");
}

TEST_F(ResetChapterTest, ReDivisionKeepsFiltersAndCustomNameAndIgnoresASecondConfirm)
{
    viewModel.selectRegex(1);
    viewModel.setText(QStringLiteral("^第\\d+章.*"));
    int closed = 0;
    QObject::connect(&viewModel, &ResetChapterViewModel::closeRequested, [&] { ++closed; });

    // The second confirm comes while the first is running: from the notice that it started,
    // since a small book may divide before the first call even returns.
    std::optional<QCoro::Task<void>> second;
    bool sawRunning = false;
    // The first change notice with running() true issues the second confirm from inside the first
    // call; !second keeps it to one.
    viewModel.addListener([&] {
        if (viewModel.running() && !second) {
            sawRunning = true;
            second = viewModel.resetChapter();
        }
    });
    QCoro::Task<void> first = viewModel.resetChapter();
    // The listener must already have fired by the time the first resetChapter returns, so second
    // is set here.
    ASSERT_TRUE(second);
    EXPECT_TRUE(sawRunning);
    finish(std::move(*second));
    finish(std::move(first));

    // Two confirms, one announcement and one close: the second confirm did no division of its own.
    ASSERT_EQ(recorder.finished.size(), 1);
    EXPECT_EQ(closed, 1);
    const Book result = recorder.finished.first();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->customName, "我的书");
    EXPECT_EQ(result->filterTextList, book->filterTextList);
    EXPECT_EQ(result->chapterList->size(), 2);
    EXPECT_EQ(result->chapterRegex->regex, "^第\\d+章.*");
    // A custom rule is stored both as the active chapterRegex and as customChapterRegex.
    EXPECT_EQ(result->customChapterRegex, result->chapterRegex);
    // The book was opened at chapter 1, paragraph 4; a fresh division starts reading at chapter 0
    // with paragraphIndex cleared.
    EXPECT_EQ(result->chapterIndex, 0);
    EXPECT_FALSE(result->paragraphIndex);
    EXPECT_FALSE(viewModel.running());
    // The record divided is replaced: the dialog, closed, holds it no longer.
    EXPECT_FALSE(viewModel.bookInfo());
}

TEST_F(ResetChapterTest, AFailedDivisionKeepsTheDialogOpenAndAnnouncesNothing)
{
    viewModel.selectRegex(1);
    // No line of the book matches this rule, so the division produces no chapters and fails.
    viewModel.setText(QStringLiteral("^无此标题"));
    int closed = 0;
    QObject::connect(&viewModel, &ResetChapterViewModel::closeRequested, [&] { ++closed; });

    finish(viewModel.resetChapter());

    EXPECT_TRUE(recorder.finished.isEmpty());
    EXPECT_EQ(closed, 0);
    EXPECT_FALSE(viewModel.running());
    // The dialog stays open on the book, ready for another rule.
    EXPECT_EQ(viewModel.bookInfo(), book);
    // The book held in memory keeps its rules.
    EXPECT_FALSE(book->chapterRegex);
}

} // namespace
