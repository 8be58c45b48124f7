/*
 * Turns a sentence into a chapter, paragraph and sentence position and writes it into the current
 * book description, as the reading or the speech position. Both methods find the reader data
 * through the delegator. They return quietly when it, the book's tree or its description is
 * missing, before the reader has rendered, during a page-mode switch, or when the sentence's
 * chapter has no index. Reading progress is chosen from where the pages sit in the book. The
 * listeners are then told, and for the reading position the chapter view model is asked to sync
 * the description.
 */
#include "business/home/main/modules/reader/viewModel/module/readerProgress/ReaderProgressViewModel.h"

#include "business/home/main/base/model/BookDataModel.h"
#include "business/home/main/modules/chapter/ChapterViewModelInterface.h"
#include "business/home/main/modules/reader/utils/ReaderUtils.h"
#include "business/home/main/modules/reader/viewModel/ReaderDataInterface.h"
#include "business/home/main/modules/reader/viewModel/ReaderViewModelEvent.h"
#include "business/home/main/modules/reader/viewModel/module/readerDoubleMode/ReaderDoubleModeController.h"
#include "business/home/main/modules/reader/viewModel/module/readerScroll/ReaderScrollUtils.h"
#include "framework/bind/BusinessDelegator.h"
#include "framework/utils/Console.h"

namespace {

struct Position {
    qint64 chapter;
    qint64 paragraph;
    qint64 sentence;
};

// Empty when the sentence has no chapter or that chapter has no index, so such a sentence moves no
// position.
std::optional<Position> positionOf(const SentenceDataModel &sentence)
{
    const auto chapter = sentence.chapterInfo();
    if (!chapter || !chapter->index)
        return std::nullopt;
    return Position{*chapter->index, sentence.chapterParagraphIndex(), sentence.sentenceIndex()};
}

} // namespace

ReaderProgressViewModel::ReaderProgressViewModel() = default;

void ReaderProgressViewModel::updateReadProgress(const QList<ParagraphList> &pages,
                                                 const ReaderDoubleModeController &mode, bool force,
                                                 const SentenceDataModel *sentenceData)
{
    BusinessDelegator *bus = delegator();
    ReaderDataInterface *data = bus ? bus->dispatchInterface<ReaderDataInterface>() : nullptr;
    if (!data)
        return;
    const std::shared_ptr<BookDataModel> book = data->getCurrentReadBookData();
    const std::shared_ptr<BookInfoModel> info = data->getCurrentReadBookInfo();
    if (!book || !info)
        return;
    // Held while `sentenceData` points into it.
    std::shared_ptr<ParagraphDataModel> current;
    if (!sentenceData) {
        current = book->currentParagraphData();
        if (!current || current->sentenceList.isEmpty())
            return;
        // Const access keeps the list from detaching, so the pointer stays on the sentence stored
        // in the paragraph that `current` keeps alive.
        sentenceData = &std::as_const(current->sentenceList).first();
    }
    if (!data->isRendered() || mode.isSwitching())
        return;
    const auto position = positionOf(*sentenceData);
    if (!position)
        return;
    // The comparison runs before any write, so an unchanged position neither recounts progress nor
    // tells anyone; `force` rewrites and announces it again.
    if (!force && info->chapterIndex == position->chapter && info->paragraphIndex == position->paragraph
        && info->sentenceIndex == position->sentence)
        return;

    info->chapterIndex = position->chapter;
    info->paragraphIndex = position->paragraph;
    info->sentenceIndex = position->sentence;
    const ScrollEdgeStatus status = ReaderScrollUtils::getScrollEdgeStatus(book.get(), pages, mode.isDoubleMode());
    // Only a view inside the book is measured from the position just written; the book's start on
    // the left page pins progress to 0 whatever that position measures.
    switch (status) {
    case ScrollEdgeStatus::middlePart:
        info->progress = ReaderUtils::calculateProgress(*info);
        break;
    case ScrollEdgeStatus::leadingInLeft:
        info->progress = 0.0;
        break;
    default:
        // The end of the book is on screen, or all of it fits.
        info->progress = 1.0;
        break;
    }
    Console::log(QStringLiteral("[ReaderViewModel] update read progress: ") + scrollEdgeStatusText(status));

    // Listeners are told first and the save is asked for after, both with the new position already
    // in the description.
    for (ReaderViewModelEvent *member : bus->dispatchEvent<ReaderViewModelEvent>())
        member->onReadProgressChanged(info.get());
    if (ChapterViewModelInterface *chapters = bus->dispatchInterface<ChapterViewModelInterface>())
        chapters->syncCurrentBookInfoThrottle();
}

void ReaderProgressViewModel::updateSpeechProgress(const ReaderDoubleModeController &mode,
                                                   const SentenceDataModel *sentence)
{
    BusinessDelegator *bus = delegator();
    ReaderDataInterface *data = bus ? bus->dispatchInterface<ReaderDataInterface>() : nullptr;
    if (!data || !sentence)
        return;
    const std::shared_ptr<BookDataModel> book = data->getCurrentReadBookData();
    const std::shared_ptr<BookInfoModel> info = data->getCurrentReadBookInfo();
    if (!book || !info)
        return;
    if (!data->isRendered() || mode.isSwitching())
        return;
    const auto position = positionOf(*sentence);
    if (!position)
        return;

    // Unlike the reading position, a repeated spoken position is written and announced again on
    // each call.
    info->speechChapterIndex = position->chapter;
    info->speechParagraphIndex = position->paragraph;
    info->speechSentenceIndex = position->sentence;
    // Measured at the reading position, not at the spoken one.
    info->speechProgress = ReaderUtils::calculateProgress(*info);
    Console::log(QStringLiteral("[ReaderViewModel] update speech progress"));

    for (ReaderViewModelEvent *member : bus->dispatchEvent<ReaderViewModelEvent>())
        member->onSpeechProgressChanged();
}
