/*
 * Drives the reader's scrolling lists: a left page (0) and, in double-page mode, a right page (1),
 * each with a ListScrollController that jumps and an ItemPositionsListener that reports positions.
 * Each position report runs `_onReaderParagraphVisibleChanged`. It refreshes that page's visible
 * paragraphs and the reading progress, then works through the shared queues `_pagesToAlignTop` and
 * `_pagesToFollow`, so one page's move can realign it or drag the other page after it. A jump
 * aimed at a list with no clients yet is kept in `_pendingJumps` and replayed once the list
 * attaches. The same position data also drives speech following, last-read tracking, page turns
 * and the sentence context menu.
 */
#include "business/home/main/modules/reader/viewModel/ReaderViewModel.h"

#include "base/widget/MenuAlert.h"
#include "business/home/main/base/appearance/AppearanceViewModelInterface.h"
#include "business/home/main/base/model/BookDataModel.h"
#include "business/home/main/base/shortcut/ShortcutViewModelInterface.h"
#include "business/home/main/base/theme/AppThemeViewModelInterface.h"
#include "business/home/main/modules/reader/viewModel/module/readerData/ReaderDataViewModel.h"
#include "business/home/main/modules/reader/viewModel/module/readerProgress/ReaderProgressViewModel.h"
#include "business/home/main/modules/reader/viewModel/module/readerScroll/ReaderScrollUtils.h"
#include "business/home/main/modules/reader/viewModel/module/readerScroll/WheelScrollListener.h"
#include "business/home/main/modules/rightSidebar/ISidebarInterface.h"
#include "business/home/main/modules/speech/viewModel/SpeechViewModelInterface.h"
#include "business/home/main/modules/textFilter/ITextFilterInterface.h"
#include "framework/bind/AppProviders.h"
#include "framework/bind/BusinessDelegator.h"
#include "framework/core/BasePageState.h"
#include "framework/core/Detached.h"
#include "framework/core/GlobalContext.h"
#include "framework/core/PageManager.h"
#include "framework/core/PageUtils.h"
#include "framework/core/WindowManager.h"
#include "framework/utils/Console.h"
#include "framework/utils/DebounceUtil.h"
#include "framework/utils/NumberText.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>
#include <QQuickItem>

#include <algorithm>
#include <cstdio>

namespace {

// Prefix for every log line written here, and for the messages `runDetached` logs when a coroutine
// fails.
const QString kLog = QStringLiteral("[ReaderViewModel] ");

// Log text for an optional index: the number, or "null" when it is empty.
QString indexText(const std::optional<int> &index)
{
    return index ? QString::number(*index) : QStringLiteral("null");
}

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// Queues a page at most once, keeping the order. A page queued twice is still followed only once,
// on its next position report.
void addOnce(QList<int> &pages, int page)
{
    if (!pages.contains(page))
        pages.append(page);
}

// Writes straight to stdout and flushes at once, so the line appears even if the process stops
// right after.
void printLine(const char *text)
{
    std::printf("%s\n", text);
    std::fflush(stdout);
}

} // namespace

// Each page's controller and listener is parented to this object. The lambdas capture `page` by
// value, so every signal comes back with the index of the page that sent it.
ReaderViewModel::ReaderViewModel()
    : _dataViewModel(AppProviders::lookup<ReaderDataViewModel>()),
      _progressViewModel(AppProviders::lookup<ReaderProgressViewModel>()),
      _doubleModeController(PageManager::instance().windowManager().devicePixelRatio())
{
    // Every controller and listener is created before any connection is made, so no signal can
    // reach a slot for a page that does not exist yet.
    for (int page = 0; page < kPageCount; ++page) {
        _itemScrollControllers[page] = new ListScrollController(this);
        _itemPositionsListeners[page] = new ItemPositionsListener(this);
    }
    for (int page = 0; page < kPageCount; ++page) {
        connect(_itemPositionsListeners[page], &ItemPositionsListener::itemPositionsChanged, this,
                [this, page] { _onItemPositionsChanged(page); });
        connect(_itemScrollControllers[page], &ListScrollController::attachedChanged, this,
                [this, page] { _onAttachedChanged(page); });
    }
    // Wheel handling is switched on only while the reader is in single-page mode; the predicate is
    // asked again at each check.
    _wheelListener = new WheelScrollListener([this] { return !doubleMode(); }, this);
    // The reader is on the main page; the mini window's page takes its place in the window.
    _doubleModeController.setShownCheck([] {
        const std::optional<QString> page = PageUtils::currentPageName();
        return !page || *page == PageManager::kHomeMain;
    });
    // The listener is removed either in `dispose` or in the destructor; `dispose` nulls the
    // pointer, so the destructor does not remove it a second time.
    _windowManager = &PageManager::instance().windowManager();
    _windowManager->addListener(this);
}

ReaderViewModel::~ReaderViewModel()
{
    if (_windowManager)
        _windowManager->removeListener(this);
}

// Sets the pointer to null after removing the listener, so a later destructor call skips the
// removal.
void ReaderViewModel::dispose()
{
    BaseChangeNotifier::dispose();
    if (_windowManager)
        _windowManager->removeListener(this);
    _windowManager = nullptr;
}

QObject *ReaderViewModel::readerDataObject() const
{
    return _dataViewModel;
}

// Any index outside the pages gives null, so a caller may ask with an unchecked index.
ListScrollController *ReaderViewModel::itemScrollController(int page) const
{
    return page >= 0 && page < kPageCount ? _itemScrollControllers[page] : nullptr;
}

ItemPositionsListener *ReaderViewModel::itemPositionsListener(int page) const
{
    return page >= 0 && page < kPageCount ? _itemPositionsListeners[page] : nullptr;
}

// The pages' stored lists merged by ReaderScrollUtils; the merge depends on whether double-page
// mode is on.
ReaderViewModel::ParagraphList ReaderViewModel::visibleParagraphList() const
{
    return ReaderScrollUtils::combineVisibleParagraphList(_pageVisibleParagraphs, doubleMode());
}

// Null when no reader data view model was found at construction, as well as when no book is
// loaded.
std::shared_ptr<BookDataModel> ReaderViewModel::_bookData() const
{
    return _dataViewModel ? _dataViewModel->getCurrentReadBookData() : nullptr;
}

std::shared_ptr<BookInfoModel> ReaderViewModel::_bookInfo() const
{
    return _dataViewModel ? _dataViewModel->getCurrentReadBookInfo() : nullptr;
}

// Identifies the book in reports: the custom name if one is set, else the name, else an empty
// string when neither exists or no book is open.
QString ReaderViewModel::_bookIdentifier() const
{
    const auto info = _bookInfo();
    if (!info)
        return {};
    return info->customName ? *info->customName : info->name.value_or(QString());
}

// False when there is no delegator, no speech interface, or the speech state is not playing.
bool ReaderViewModel::_isSpeechPlaying() const
{
    BusinessDelegator *bus = delegator();
    SpeechViewModelInterface *speech = bus ? bus->dispatchInterface<SpeechViewModelInterface>() : nullptr;
    return speech && isSpeechPlaying(speech->state());
}

// Maps a controller back to its page. It gives -1 for a controller that is not one of ours, and
// `_scrollToIndex` then does nothing.
int ReaderViewModel::_pageOf(const ListScrollController *controller) const
{
    for (int page = 0; page < kPageCount; ++page) {
        if (_itemScrollControllers[page] == controller)
            return page;
    }
    return -1;
}

// A real position report supersedes the report scheduled by `_scrollToIndex` for a jump to where
// the list already stood. Stopping that timer keeps the page from being handled twice.
void ReaderViewModel::_onItemPositionsChanged(int page)
{
    _jumpReportTimers[page].stop();
    // Runs the coroutine without waiting for it; a failure is logged with the given prefix.
    runDetached(_onReaderParagraphVisibleChanged(page), kLog + QStringLiteral("position change failed: "));
    // The paragraph list is gathered last: once rendered, scrolling need not build it here.
    if (!_renderedTimer.isActive() && !(_dataViewModel && _dataViewModel->isRendered())
        && !visibleParagraphList().isEmpty()) {
        // Marks the reader rendered 100 ms after the first non-empty visible list. Per the data
        // interface, progress is written only after that. The timer check keeps repeated reports
        // from restarting it.
        _renderedTimer.start(100, [this] {
            if (_dataViewModel)
                _dataViewModel->setRendered(true);
        });
    }
}

// Handles one page's new positions in a fixed order: refresh the visible list, write progress from
// the left page's top paragraph, then align to the top, make the partner page follow, and fix the
// edges. After that it updates the hidden-page flags, the last-read paragraph, speech visibility
// and the long-target check. A page with no book, no book description or no laid-out items stops
// at once.
QCoro::Task<void> ReaderViewModel::_onReaderParagraphVisibleChanged(int page)
{
    Console::log(kLog + QStringLiteral("on reader paragraph scroll ") + QString::number(page));
    const std::shared_ptr<BookDataModel> book = _bookData();
    if (!book || !_bookInfo())
        co_return;
    if (page < 0 || page >= kPageCount || _itemPositionsListeners[page]->itemPositions().isEmpty())
        co_return;

    // Laid out anew at another width (a sidebar sliding, the window resized, however late the
    // frame comes), the pages keep their top lines, not their order: the right page goes on
    // where the left one now ends.
    if (page == 0) {
        // Only the left page's width is tracked. `_followedWidth` is updated in single-page mode
        // as well, so a width change made there does not trigger a follow later in double-page
        // mode.
        const double width = _itemPositionsListeners[0]->width();
        if (width != _followedWidth && doubleMode())
            addOnce(_pagesToFollow, 0);
        _followedWidth = width;
    }
    // True when the page's visible paragraph list differs from the stored one; only then does the
    // edge fix run below.
    const bool changed = _updateVisibleParagraph({page});

    if (page == 0) {
        const ItemPosition top = ReaderScrollUtils::sortedPositions(_itemPositionsListeners[0]).first();
        if (top.index >= 0 && top.index < book->paragraphList.size()) {
            const std::shared_ptr<ParagraphDataModel> paragraph = book->paragraphList.at(top.index);
            // A top paragraph with no sentences ends the whole chain here. No progress is written,
            // and no alignment, following or other update runs for this report.
            if (!paragraph || paragraph->sentenceList.isEmpty())
                co_return;
            // Progress is taken from the first sentence of the paragraph at the left page's top.
            // `false` marks a write made while scrolling, unlike the forced write after a book
            // loads.
            if (_progressViewModel)
                _progressViewModel->updateReadProgress(_pageVisibleParagraphs, _doubleModeController, false,
                                                       &std::as_const(paragraph->sentenceList).first());
            // The scroll report is sent only in single-page mode.
            if (!doubleMode())
                _readerDot.scrollDot(paragraph->bookParagraphIndex, _bookIdentifier(), _isSpeechPlaying());
        }
    }

    Console::log(kLog + QStringLiteral("on reader paragraph visible changed ") + boolText(changed));
    // Each step may run on after this view model is gone once double-page mode waits for real.
    QPointer<ReaderViewModel> self(this);
    // Top alignment runs before following: the right page has to continue from the left page's
    // final place, not from where the left page was before it was realigned.
    QCoro::Task<void> alignTop = _scrollToTop(page);
    co_await std::move(alignTop);
    if (!self)
        co_return;
    QCoro::Task<void> follow = _relativePageScroll(page);
    co_await std::move(follow);
    if (!self)
        co_return;
    // The edge fix runs only when this page's paragraphs changed. `_edgeFixScroll` also returns
    // early while a follow or alignment is still queued.
    if (changed) {
        QCoro::Task<void> edges = _edgeFixScroll(page);
        co_await std::move(edges);
        if (!self)
            co_return;
    }
    // The flags are compared before and after the controller runs, so listeners are told only when
    // a page was actually hidden or shown.
    const QList<bool> hidden = _doubleModeController.pageHiddenFlags();
    _doubleModeController.hideEdgeListViewIfNeeded(_bookData().get(), _pageVisibleParagraphs);
    if (_doubleModeController.pageHiddenFlags() != hidden)
        notifyListeners();
    _updateLastReadParagraph();
    _updateSpeechVisible();
    _longTargetFixScroll();
}

// For each page given, rebuilds the visible paragraphs from the controller and listener. Pages
// that are out of range, have no attached list or have no positions are skipped. It returns true
// if any page's list changed; every change notifies listeners.
bool ReaderViewModel::_updateVisibleParagraph(const QList<int> &pages)
{
    bool changed = false;
    for (int page : pages) {
        if (page < 0 || page >= kPageCount || page >= _pageVisibleParagraphs.size())
            continue;
        const ListScrollController *controller = _itemScrollControllers[page];
        const ItemPositionsListener *listener = _itemPositionsListeners[page];
        if (!controller->hasClients() || listener->itemPositions().isEmpty())
            continue;
        const std::shared_ptr<BookDataModel> book = _bookData();
        // Stands in as an empty paragraph list when no tree is loaded, so the visible list comes
        // out empty instead of reading a null tree.
        const ParagraphList noParagraphs;
        const ParagraphList visible = ReaderScrollUtils::generateVisibleParagraphList(
            controller, listener, book ? &book->paragraphList : &noParagraphs, page);
        // One flag per visible paragraph, telling whether it is drawn whole on this page. The
        // flags are stored even when the list itself is unchanged, so the next comparison is
        // against the latest state.
        QList<bool> wholeFlags;
        for (const auto &paragraph : visible)
            wholeFlags.append(paragraph->fullyVisibleMap.drawnOn(page, false));
        const bool flagsChanged = wholeFlags != _pageWholeFlags[page];
        _pageWholeFlags[page] = wholeFlags;
        if (!ReaderScrollUtils::isVisibleParagraphListChanged(visible, _pageVisibleParagraphs.at(page))) {
            // The same paragraphs, but one of them is cut now or whole again: the view draws
            // cut ones that fit invisible in double-page mode.
            if (flagsChanged && doubleMode())
                notifyListeners();
            continue;
        }
        // Filters are applied to newly visible paragraphs before the list is stored. `notify` is
        // false because the `notifyListeners` below already refreshes the view.
        if (_dataViewModel && !visible.isEmpty())
            _dataViewModel->updateFilterParagraphData(visible, false);
        _pageVisibleParagraphs[page] = visible;
        Console::log(kLog + QStringLiteral("visible paragraph index(%1): (%2) - (%3)")
                                .arg(page)
                                .arg(visible.isEmpty() ? QStringLiteral("null")
                                                       : QString::number(visible.first()->bookParagraphIndex))
                                .arg(visible.isEmpty() ? QStringLiteral("null")
                                                       : QString::number(visible.last()->bookParagraphIndex)));
        notifyListeners();
        changed = true;
    }
    return changed;
}

QCoro::Task<void> ReaderViewModel::_scrollToTop(int page)
{
    if (!_pagesToAlignTop.contains(page))
        co_return;
    _pagesToAlignTop.removeAll(page);
    if (page < 0 || page >= kPageCount)
        co_return;
    const QList<ItemPosition> positions = ReaderScrollUtils::sortedPositions(_itemPositionsListeners[page]);
    if (positions.isEmpty())
        co_return;
    // Inside a paragraph taller than the page the page starts where the turn put it: the next
    // paragraph would take the page back to where it came from.
    if (ReaderScrollUtils::startsInsideTallerParagraph(positions))
        co_return;
    ItemPosition target = positions.first();
    // A cut first paragraph: the page starts with the next one.
    if (target.itemLeadingEdge < 0 && positions.size() >= 2)
        target = positions.at(1);
    const std::shared_ptr<BookDataModel> book = _bookData();
    if (!book || target.index < 0 || target.index >= book->paragraphList.size() || !book->paragraphList.at(target.index))
        co_return;
    // The jump is made by the paragraph's `bookParagraphIndex`, the index `_scrollToIndex` and the
    // controllers take.
    const int index = book->paragraphList.at(target.index)->bookParagraphIndex;
    Console::log(kLog + QStringLiteral("scroll to top index: ") + QString::number(index));
    QCoro::Task<void> jump = _scrollToIndex(index, _itemScrollControllers[page], ScrollPosition::top);
    co_await std::move(jump);
}

// Converts the named position into an alignment with no line snapping.
QCoro::Task<void> ReaderViewModel::_scrollToIndex(int index, ListScrollController *controller, ScrollPosition position)
{
    QCoro::Task<void> jump = _scrollToIndex(index, controller, scrollPositionAlignment(position), LineSnap::none);
    co_await std::move(jump);
}

// Jumps one page's list so that the paragraph sits at `alignment`. A list with no clients stores
// the jump as pending instead. A page that is not ours, a missing book, or the right page outside
// double-page mode end it without effect.
QCoro::Task<void> ReaderViewModel::_scrollToIndex(int index, ListScrollController *controller, double alignment,
                                                  LineSnap snap)
{
    const int page = _pageOf(controller);
    const bool right = page == kPageCount - 1;
    const QString side = right ? QStringLiteral("right") : QStringLiteral("left");
    Console::log(kLog + QStringLiteral("scroll ") + side + QStringLiteral(" to index ") + QString::number(index));
    const std::shared_ptr<BookDataModel> book = _bookData();
    if (!book || page < 0)
        co_return;
    // The right page never moves in single-page mode.
    if (right && !doubleMode())
        co_return;
    Console::log(kLog + QStringLiteral("scroll2 ") + side + QStringLiteral(" to index ") + QString::number(index));
    if (!controller->hasClients()) {
        // Kept until the list attaches (the view is built by this notification); a later jump
        // of the same page replaces it.
        _pendingJumps[page] = PendingJump{index, alignment, snap, book, TimeSource::current().steadyMs()};
        notifyListeners();
        co_return;
    }
    // A live jump supersedes any stored jump for the page and cancels its scheduled replay.
    _pendingJumps[page].reset();
    _pendingJumpTimers[page].stop();
    // A list that is already where the jump puts it reports nothing, and the requests waiting
    // for its next change (the partner page, the top alignment) would wait for good: the jump
    // counts as a change of the page as it stands, on the next turn.
    if (_isListAt(page, index, alignment)) {
        // The 0 ms timer fires after `jumpTo`. If the list does move after all, its real report
        // stops this timer in `_onItemPositionsChanged`, so the page is still handled only once.
        _jumpReportTimers[page].start(0, [this, page] {
            runDetached(_onReaderParagraphVisibleChanged(page), kLog + QStringLiteral("position change failed: "));
        });
    }
    controller->jumpTo(index, alignment, snap);
    notifyListeners();
    co_return;
}

bool ReaderViewModel::_isListAt(int page, int index, double alignment) const
{
    const QList<ItemPosition> &positions = _itemPositionsListeners[page]->itemPositions();
    // The item's leading edge at the alignment; at 1.0 the item itself is below the page, so
    // the one before it ends there.
    const int shown = alignment >= 1.0 ? index - 1 : index;
    for (const ItemPosition &position : positions) {
        if (alignment >= 1.0 && position.index == index && position.itemLeadingEdge < 1.0 - kEdgeTolerance)
            return false;
    }
    for (const ItemPosition &position : positions) {
        if (position.index != shown)
            continue;
        const double edge = alignment >= 1.0 ? position.itemTrailingEdge : position.itemLeadingEdge;
        return std::abs(edge - alignment) <= kEdgeTolerance;
    }
    return false;
}

// Only a page with a stored jump and a list that now has clients schedules the replay; a detach
// notice is ignored.
void ReaderViewModel::_onAttachedChanged(int page)
{
    if (!_pendingJumps[page] || !_itemScrollControllers[page]->hasClients())
        return;
    // On the next turn, once the list that just attached has its items.
    _pendingJumpTimers[page].start(0, [this, page] { _performPendingJump(page); });
}

// Replays a stored jump. A list that lost its clients again keeps the jump stored, because the
// check comes before the reset. A jump recorded for another tree, or older than
// `kPendingJumpLifetimeMs`, is dropped and logged.
void ReaderViewModel::_performPendingJump(int page)
{
    if (!_pendingJumps[page] || !_itemScrollControllers[page]->hasClients())
        return;
    const PendingJump jump = *_pendingJumps[page];
    _pendingJumps[page].reset();
    const std::shared_ptr<BookDataModel> book = _bookData();
    // The tree recorded with the jump must be the current one; a book that was reloaded or
    // replaced in the meantime drops the jump.
    if (!book || jump.book.lock() != book) {
        Console::log(kLog + QStringLiteral("drop pending scroll to index ") + QString::number(jump.index)
                     + QStringLiteral(": the book changed"));
        return;
    }
    if (TimeSource::current().steadyMs() - jump.requestedAtMs > kPendingJumpLifetimeMs) {
        Console::log(kLog + QStringLiteral("drop pending scroll to index ") + QString::number(jump.index)
                     + QStringLiteral(": the list attached too late"));
        return;
    }
    runDetached(_scrollToIndex(jump.index, _itemScrollControllers[page], jump.alignment, jump.snap),
                kLog + QStringLiteral("pending scroll failed: "));
}

// Goes to the book's current reading paragraph as a long target. A null paragraph, or no book,
// does nothing.
QCoro::Task<void> ReaderViewModel::_scrollToReadParagraph()
{
    Console::log(kLog + QStringLiteral("scroll to read paragraph"));
    const std::shared_ptr<BookDataModel> book = _bookData();
    QCoro::Task<void> jump = _scrollToLongTarget(book ? book->currentParagraphData() : nullptr);
    co_await std::move(jump);
}

// Goes to the paragraph being spoken, then brings its sentence into view; -1 skips the sentence
// step when no sentence is current.
QCoro::Task<void> ReaderViewModel::_scrollToSpeechParagraph()
{
    Console::log(kLog + QStringLiteral("scroll to speech paragraph"));
    const std::shared_ptr<BookDataModel> book = _bookData();
    const SentenceDataModel *sentence = book ? book->currentSpeechSentenceData() : nullptr;
    QCoro::Task<void> jump = _scrollToLongTarget(book ? book->currentSpeechParagraphData() : nullptr,
                                                 sentence ? sentence->sentenceIndex() : -1);
    co_await std::move(jump);
}

// Jumps the left page to `target` and keeps its index in `_longTargetIndex`. If a later layout
// pushes the target off screen, `_longTargetFixScroll` jumps once more. In double-page mode the
// right page is queued to follow the left page's new place.
QCoro::Task<void> ReaderViewModel::_scrollToLongTarget(std::shared_ptr<ParagraphDataModel> target, int sentence)
{
    if (!target)
        co_return;
    if (doubleMode())
        addOnce(_pagesToFollow, 0);
    _longTargetIndex = target->bookParagraphIndex;
    QPointer<ReaderViewModel> self(this);
    QCoro::Task<void> jump = _scrollToIndex(target->bookParagraphIndex, _itemScrollControllers[0], ScrollPosition::top);
    co_await std::move(jump);
    if (self && sentence >= 0)
        _scrollSentenceToTop(*target, sentence);
    // A jump to where the list already stands reports no change, so the check that a position
    // change would start is started here; otherwise the target stays armed and pulls the list
    // back at the next, unrelated move (a page turn after a resize).
    if (self && _itemScrollControllers[0]->hasClients())
        _longTargetFixScroll();
}

// The same jump as `_scrollToLongTarget`, but no long target is armed, so a later relayout does
// not pull the list back.
QCoro::Task<void> ReaderViewModel::_scrollToParagraph(std::shared_ptr<ParagraphDataModel> paragraph, int sentence)
{
    if (!paragraph)
        co_return;
    if (doubleMode())
        addOnce(_pagesToFollow, 0);
    QPointer<ReaderViewModel> self(this);
    QCoro::Task<void> jump = _scrollToIndex(paragraph->bookParagraphIndex, _itemScrollControllers[0], ScrollPosition::top);
    co_await std::move(jump);
    if (self && sentence >= 0)
        _scrollSentenceToTop(*paragraph, sentence);
}

bool ReaderViewModel::_scrollSentenceToTop(const ParagraphDataModel &paragraph, int sentence)
{
    // The list has the paragraph's row as soon as it has jumped to it, before any frame.
    ListScrollController *left = _itemScrollControllers[0];
    const auto row = left->placeEdges(paragraph.bookParagraphIndex, QVariant());
    const auto place = left->placeEdges(paragraph.bookParagraphIndex, sentence);
    if (!row || !place)
        return false;
    // Already wholly on the page within `kEdgeTolerance`: nothing to move, but the sentence counts
    // as handled.
    if (place->first >= -kEdgeTolerance && place->second <= 1 + kEdgeTolerance)
        return true;
    Console::log(kLog + QStringLiteral("scroll to sentence %1 of paragraph %2").arg(sentence).arg(paragraph.bookParagraphIndex));
    if (doubleMode())
        addOnce(_pagesToFollow, 0);
    runDetached(_scrollToIndex(paragraph.bookParagraphIndex, left, row->first - place->first, LineSnap::none),
                kLog + QStringLiteral("scroll to sentence failed: "));
    return true;
}

// Where a sentence sits on the pages that show its paragraph, as page fractions. An unknown
// paragraph yields a default result. If the list cannot place the sentence on a page where its
// paragraph is shown, the result is `nullopt`, and callers keep the paragraph-level answer.
// Example: edges (0.95, 1.1) count as partly seen but not wholly seen.
std::optional<ReaderViewModel::SentenceOnScreen> ReaderViewModel::_sentenceOnScreen(const SentenceDataModel &sentence) const
{
    const std::shared_ptr<ParagraphDataModel> paragraph = _paragraphOf(sentence);
    if (!paragraph)
        return SentenceOnScreen{};
    SentenceOnScreen seen;
    for (int page = 0; page < (doubleMode() ? kPageCount : 1); ++page) {
        // In double-page mode a paragraph cut by a page edge is drawn invisible, so that page is
        // skipped.
        if (!_pageVisibleParagraphs.at(page).contains(paragraph)
            || (doubleMode() && !paragraph->fullyVisibleMap.drawnOn(page, false)))
            continue;
        const auto edges = _itemScrollControllers[page]->placeEdges(paragraph->bookParagraphIndex, sentence.sentenceIndex());
        if (!edges)
            return std::nullopt;
        seen.partly = seen.partly || (edges->first < 1 && edges->second > 0);
        seen.wholly = seen.wholly || (edges->first >= -kEdgeTolerance && edges->second <= 1 + kEdgeTolerance);
    }
    return seen;
}

// Only paragraphs on the visible lists are checked, matched by object identity, for the pages in
// use.
bool ReaderViewModel::_isTallerThanPage(const ParagraphDataModel &paragraph) const
{
    for (int page = 0; page < (doubleMode() ? kPageCount : 1); ++page) {
        for (const auto &shown : _pageVisibleParagraphs.at(page)) {
            if (shown.get() == &paragraph && paragraph.fullyVisibleMap.tallerThan(page))
                return true;
        }
    }
    return false;
}

// Sets the flag so the next last-read update does not overwrite the remembered paragraph with
// where the jump lands.
void ReaderViewModel::scrollToParagraph(std::shared_ptr<ParagraphDataModel> paragraph)
{
    _ignoreLastReadUpdate = true;
    runDetached(_scrollToParagraph(std::move(paragraph)), kLog + QStringLiteral("scroll to paragraph failed: "));
}

void ReaderViewModel::scrollToSentence(std::shared_ptr<ParagraphDataModel> paragraph, int sentence)
{
    _ignoreLastReadUpdate = true;
    runDetached(_scrollToParagraph(std::move(paragraph), sentence), kLog + QStringLiteral("scroll to paragraph failed: "));
}

void ReaderViewModel::scrollToSpeechingParagraph()
{
    runDetached(_scrollToSpeechingParagraph(), kLog + QStringLiteral("scroll to speech failed: "));
}

// After the jump, speech visibility is recomputed 50 ms later, once the list has reported its new
// positions.
QCoro::Task<void> ReaderViewModel::_scrollToSpeechingParagraph()
{
    const std::shared_ptr<BookDataModel> book = _bookData();
    const std::shared_ptr<ParagraphDataModel> target = book ? book->currentSpeechParagraphData() : nullptr;
    if (!target)
        co_return;
    const SentenceDataModel *sentence = book->currentSpeechSentenceData();
    QPointer<ReaderViewModel> self(this);
    QCoro::Task<void> jump = _scrollToParagraph(target, sentence ? sentence->sentenceIndex() : -1);
    co_await std::move(jump);
    if (self)
        _speechVisibleTimer.start(50, [this] { _updateSpeechVisible(); });
}

// Schedules a single check under the shared key "long_target_fix_flag", 50 ms on. The check runs
// only while a target is armed and the object still exists. If the target paragraph is not on the
// visible list by then, it jumps again.
void ReaderViewModel::_longTargetFixScroll()
{
    Console::log(kLog + QStringLiteral("long target scroll to index ") + indexText(_longTargetIndex));
    if (!_longTargetIndex)
        return;
    QPointer<ReaderViewModel> self(this);
    DebounceUtil::debounce(QStringLiteral("long_target_fix_flag"), 50, [self] {
        if (!self || !self->_longTargetIndex)
            return;
        // Cleared before the jump: the list may report the new positions while it jumps, and the
        // correction is made once only.
        const int target = *self->_longTargetIndex;
        self->_longTargetIndex.reset();
        const ParagraphList visible = self->visibleParagraphList();
        const bool onScreen = std::any_of(visible.cbegin(), visible.cend(), [target](const auto &paragraph) {
            return paragraph->bookParagraphIndex == target;
        });
        if (onScreen)
            return;
        if (self->doubleMode())
            addOnce(self->_pagesToFollow, 0);
        runDetached(self->_scrollToIndex(target, self->_itemScrollControllers[0], ScrollPosition::top),
                    kLog + QStringLiteral("long target scroll failed: "));
    });
}

// Works out whether the spoken sentence is on screen. At the paragraph level the paragraph must be
// visible, and where the list can place the sentence, the sentence must at least partly overlap
// the page. `_isSpeakingSentenceVisible` also requires that the sentence was found in this tree.
void ReaderViewModel::_updateSpeechVisible()
{
    const std::shared_ptr<BookDataModel> book = _bookData();
    const SentenceDataModel *sentence = ReaderScrollUtils::getRenderingSentenceData(
        book.get(), _speakingSentences.isEmpty() ? nullptr : &_speakingSentences.constFirst());
    bool visible = ReaderScrollUtils::isSentenceVisible(sentence, visibleParagraphList());
    // Its paragraph on screen is not enough where the list can tell where the sentence lies.
    if (visible) {
        if (const std::optional<SentenceOnScreen> onScreen = _sentenceOnScreen(*sentence))
            visible = onScreen->partly;
    }
    const bool sentenceVisible = sentence && visible;
    Console::log(kLog + QStringLiteral("speech visible ") + boolText(visible));
    // Runs on every scroll step; each notification refreshes every row on screen.
    if (visible == _isSpeechVisible && sentenceVisible == _isSpeakingSentenceVisible)
        return;
    _isSpeechVisible = visible;
    _isSpeakingSentenceVisible = sentenceVisible;
    notifyListeners();
}

// Stores the spoken texts and sentences and notifies listeners. An empty list stops here, leaving
// the visibility flags as they were. Both pages' lists are refreshed first, so the following
// decision uses the current layout.
void ReaderViewModel::onSpeakingSentenceChanged(const QStringList &texts, const QList<SentenceDataModel> &sentences)
{
    Console::log(kLog + QStringLiteral("on speaking sentence changed"));
    _speakingTexts = texts;
    _speakingSentences = sentences;
    notifyListeners();
    if (sentences.isEmpty())
        return;

    // Page 1 is included even in single-page mode; `_updateVisibleParagraph` skips a page whose
    // list has no clients.
    _updateVisibleParagraph({0, 1});
    const std::shared_ptr<BookDataModel> book = _bookData();
    const SentenceDataModel *sentence =
        ReaderScrollUtils::getRenderingSentenceData(book.get(), &_speakingSentences.constFirst());
    if (!sentence) {
        // Not in this tree (another book): not on screen either, so nothing resumes or follows it.
        _updateSpeechVisible();
        return;
    }
    // The last paragraph on screen is usually cut at the bottom: a sentence there is not shown.
    ParagraphList shownParagraphs = visibleParagraphList();
    if (!shownParagraphs.isEmpty())
        shownParagraphs.removeLast();
    bool shown = ReaderScrollUtils::isSentenceVisible(sentence, shownParagraphs);
    // In a paragraph taller than the page, the sentence itself is followed: brought to the top
    // when it is not wholly on the page, never the paragraph's top again.
    const std::shared_ptr<ParagraphDataModel> paragraph = _paragraphOf(*sentence);
    const bool inTallParagraph = paragraph && _isTallerThanPage(*paragraph);
    if (inTallParagraph) {
        if (const std::optional<SentenceOnScreen> onScreen = _sentenceOnScreen(*sentence))
            shown = onScreen->wholly;
    }
    // Speech progress is written for every sentence found in the tree, whether or not the view
    // follows it.
    if (_progressViewModel)
        _progressViewModel->updateSpeechProgress(_doubleModeController, sentence);
    // Follow only while the previous sentence was on screen; the user may have scrolled away.
    if (!shown && _isSpeechVisible) {
        // In a tall paragraph the sentence itself is scrolled to the top. When the list cannot
        // place it, or the paragraph is not tall, the whole speech paragraph is jumped to.
        if (!inTallParagraph || !_scrollSentenceToTop(*paragraph, sentence->sentenceIndex()))
            runDetached(_scrollToSpeechParagraph(), kLog + QStringLiteral("follow speech failed: "));
    }
    _updateSpeechVisible();
}

// Book data changes are handled as a detached coroutine, so the notifier does not wait for the
// scroll.
void ReaderViewModel::onBookDataUpdated(std::shared_ptr<BookDataModel> bookData)
{
    runDetached(_bookDataUpdated(std::move(bookData)), kLog + QStringLiteral("book data update failed: "));
}

// Resets the view for a new or removed tree. A null tree clears the current tree's last-read
// paragraph, if one is still held. Then the page mode is recomputed, the view jumps to the reading
// paragraph, and progress is forced 30 ms later. The loading flag is cleared after a quiet 500 ms.
QCoro::Task<void> ReaderViewModel::_bookDataUpdated(std::shared_ptr<BookDataModel> bookData)
{
    if (!bookData) {
        if (const std::shared_ptr<BookDataModel> current = _bookData())
            current->lastReadParagraphData.reset();
        _updateLastReadVisible();
    }
    // The jump to the saved reading position must not replace the remembered last-read paragraph.
    _ignoreLastReadUpdate = true;
    _updateDoubleMode();
    QPointer<ReaderViewModel> self(this);
    QCoro::Task<void> jump = _scrollToReadParagraph();
    co_await std::move(jump);
    if (!self)
        co_return;
    // The restored position is written even when its indices did not change.
    _forceProgressTimer.start(30, [this] {
        if (_progressViewModel)
            _progressViewModel->updateReadProgress(_pageVisibleParagraphs, _doubleModeController, true);
    });
    notifyListeners();
    DebounceUtil::debounce(QStringLiteral("reader_loading_flag"), 500, [self] {
        if (!self)
            return;
        if (self->_dataViewModel) {
            self->_dataViewModel->setLoading(false);
            self->_dataViewModel->notifyListeners();
        }
        self->notifyListeners();
    });
}

// Reapplies filters to what is on screen with `notify` set, so the filter version is bumped and
// listeners redraw. The right page counts only in double-page mode, and empty pages are skipped.
void ReaderViewModel::textFilterUpdate()
{
    if (!_dataViewModel)
        return;
    QList<int> pages{0};
    if (doubleMode())
        pages.append(1);
    for (int page : pages) {
        if (!_pageVisibleParagraphs.at(page).isEmpty())
            _dataViewModel->updateFilterParagraphData(_pageVisibleParagraphs.at(page), true);
    }
}

// Runs `work` after `delayMs`, but only if this object still exists and has not been disposed by
// then.
void ReaderViewModel::_later(qint64 delayMs, std::function<void()> work)
{
    QPointer<ReaderViewModel> self(this);
    TimeSource::current().startTimer(delayMs, false, [self, work = std::move(work)] {
        if (self && !self->disposed())
            work();
    });
}

// -1 when no sidebar is shown, and also when there is no delegator or sidebar interface.
int ReaderViewModel::_shownSidebarIndex() const
{
    BusinessDelegator *bus = delegator();
    const ISidebarInterface *sidebar = bus ? bus->dispatchInterface<ISidebarInterface>() : nullptr;
    return sidebar ? sidebar->shownIndex() : -1;
}

// Only double-page mode cuts paragraphs. An index outside the tree, or a missing book, gives
// false. Unlike the visibility checks above, this asks `drawnOn` with `true`.
bool ReaderViewModel::isParagraphCut(int page, int paragraphIndex) const
{
    if (!doubleMode())
        return false;
    const std::shared_ptr<BookDataModel> book = _bookData();
    if (!book || paragraphIndex < 0 || paragraphIndex >= book->paragraphList.size())
        return false;
    const std::shared_ptr<ParagraphDataModel> &paragraph = book->paragraphList.at(paragraphIndex);
    return paragraph && !paragraph->fullyVisibleMap.drawnOn(page, true);
}

// --- Page mode ---

void ReaderViewModel::_updateDoubleMode()
{
    // Recomputes single or double-page mode from the appearance scale ratio (1.0 when
    // unavailable), the width of a shown sidebar (0 when none is shown) and the window size. It
    // does nothing while no book is open.
    if (!_bookInfo())
        return;
    BusinessDelegator *bus = delegator();
    const AppearanceViewModelInterface *appearance =
        bus ? bus->dispatchInterface<AppearanceViewModelInterface>() : nullptr;
    const ISidebarInterface *sidebar = bus ? bus->dispatchInterface<ISidebarInterface>() : nullptr;
    const double ratio = appearance ? appearance->estimateScaleRatio() : 1.0;
    const double width = sidebar && sidebar->shownIndex() != -1 ? sidebar->sideBarWidth() : 0.0;
    QPointer<ReaderViewModel> self(this);
    // The controller calls back for the window size (empty once this object is gone), to jump to
    // the reading paragraph after a mode switch, and to notify listeners.
    _doubleModeController.updateDoubleMode(
        ratio, width,
        [self] { return self && self->_windowManager ? self->_windowManager->size() : QSizeF(); },
        [self] {
            if (self)
                runDetached(self->_scrollToReadParagraph(), kLog + QStringLiteral("scroll after switch failed: "));
        },
        [self] {
            if (self)
                self->notifyListeners();
        });
    _readerDot.doubleModeDot(doubleMode(), _bookIdentifier());
}

// Makes the partner page continue from a page. It runs only if the page is queued, and it removes
// the page from the queue first. Left page: the right page starts where the left one ends. Right
// page: the left page ends where the right one begins. Neither waits for the jump it starts.
QCoro::Task<void> ReaderViewModel::_relativePageScroll(int page)
{
    if (!_pagesToFollow.contains(page))
        co_return;
    _pagesToFollow.removeAll(page);
    const std::shared_ptr<BookDataModel> book = _bookData();
    if (page == 0) {
        // The right page goes on where the left one ends.
        const std::optional<ReaderScrollUtils::PageTurn> next = ReaderScrollUtils::nextPageTurn(
            book.get(), 0, _pageVisibleParagraphs, ReaderScrollUtils::sortedPositions(_itemPositionsListeners[0]));
        if (!next)
            co_return;
        Console::log(kLog + QStringLiteral("relative to right scroll to index: ")
                     + QString::number(next->paragraph->bookParagraphIndex));
        runDetached(_scrollToIndex(next->paragraph->bookParagraphIndex, _itemScrollControllers[1], next->alignment,
                                   next->snap),
                    kLog + QStringLiteral("relative scroll failed: "));
    } else if (page == 1) {
        // The left page ends where the right one begins.
        const std::optional<ReaderScrollUtils::PageTurn> previous = ReaderScrollUtils::previousPageTurn(
            book.get(), 1, _pageVisibleParagraphs, ReaderScrollUtils::sortedPositions(_itemPositionsListeners[1]));
        if (!previous)
            co_return;
        // The right page starts the book: the left one does, and the right one follows it.
        if (previous->paragraph->bookParagraphIndex == 0 && previous->alignment == 0)
            addOnce(_pagesToFollow, 0);
        Console::log(kLog + QStringLiteral("relative to left scroll to index: ")
                     + QString::number(previous->paragraph->bookParagraphIndex));
        runDetached(_scrollToIndex(previous->paragraph->bookParagraphIndex, _itemScrollControllers[0],
                                   previous->alignment, previous->snap),
                    kLog + QStringLiteral("relative scroll failed: "));
    }
}

// Repairs a page pair where the book's start or end landed on the wrong side. Nothing is done
// while any follow or top alignment is still queued, because those would move the pages again.
QCoro::Task<void> ReaderViewModel::_edgeFixScroll(int page)
{
    if (!_pagesToFollow.isEmpty() || !_pagesToAlignTop.isEmpty())
        co_return;
    const std::shared_ptr<BookDataModel> book = _bookData();
    const ScrollEdgeStatus status = ReaderScrollUtils::getScrollEdgeStatus(book.get(), _pageVisibleParagraphs, doubleMode());
    if (status == ScrollEdgeStatus::leadingInLeft && page == 0) {
        addOnce(_pagesToFollow, 0);
        QCoro::Task<void> follow = _relativePageScroll(0);
        co_await std::move(follow);
    } else if (status == ScrollEdgeStatus::trailingInRight && page == 1) {
        // The book ends on the right page: the left one ends just before it, then starts with a
        // whole paragraph.
        addOnce(_pagesToFollow, 1);
        // Replaces the alignment queue with only the left page, so the right page keeps the book's
        // end where it is.
        _pagesToAlignTop = {0};
        QCoro::Task<void> follow = _relativePageScroll(1);
        co_await std::move(follow);
    }
}

// Stores the setting, then recomputes the mode, which jumps to the reading paragraph if the mode
// switches.
void ReaderViewModel::doubleModeStatusChanged(bool enabled)
{
    _doubleModeController.setEnableDoubleMode(enabled);
    _updateDoubleMode();
}

// In double-page mode the pages are rebuilt around the reading paragraph, since the new appearance
// changes where pages break.
void ReaderViewModel::onAppearanceSettingsChanged()
{
    _updateDoubleMode();
    if (doubleMode())
        runDetached(_scrollToReadParagraph(), kLog + QStringLiteral("scroll after appearance failed: "));
}

// Each window event is handled the same way, in `_onWindowChanged`.
void ReaderViewModel::onWindowResized()
{
    runDetached(_onWindowChanged(), kLog + QStringLiteral("window change failed: "));
}

void ReaderViewModel::onWindowMaximize()
{
    runDetached(_onWindowChanged(), kLog + QStringLiteral("window change failed: "));
}

void ReaderViewModel::onWindowUnmaximize()
{
    runDetached(_onWindowChanged(), kLog + QStringLiteral("window change failed: "));
}

void ReaderViewModel::onWindowEnterFullScreen()
{
    runDetached(_onWindowChanged(), kLog + QStringLiteral("window change failed: "));
}

void ReaderViewModel::onWindowLeaveFullScreen()
{
    runDetached(_onWindowChanged(), kLog + QStringLiteral("window change failed: "));
}

// Recomputes the page mode and, in double-page mode, jumps back to the reading paragraph.
// `_isFullScreen` is updated only on this double-page path, so a full-screen change made in
// single-page mode is noticed at the next double-page window event.
QCoro::Task<void> ReaderViewModel::_onWindowChanged()
{
    _updateDoubleMode();
    if (!doubleMode())
        co_return;
    runDetached(_scrollToReadParagraph(), kLog + QStringLiteral("scroll after resize failed: "));
    const bool fullScreen = _windowManager && _windowManager->isFullScreen();
    if (fullScreen != _isFullScreen) {
        if (doubleMode()) {
            addOnce(_pagesToFollow, 0);
            QCoro::Task<void> follow = _relativePageScroll(0);
            co_await std::move(follow);
        }
        _isFullScreen = fullScreen;
    }
}

// Both arguments are ignored. Opening or closing a sidebar only re-follows the right page, after
// `kSidebarFollowDelayMs`, and recomputes the mode at once.
void ReaderViewModel::showStatusChanged(int index, bool shown)
{
    (void)index;
    (void)shown;
    _ignoreLastReadUpdate = true;
    if (doubleMode()) {
        // Once the sidebar's slide has settled.
        _later(kSidebarFollowDelayMs, [this] {
            addOnce(_pagesToFollow, 0);
            runDetached(_relativePageScroll(0), kLog + QStringLiteral("relative scroll failed: "));
        });
    }
    _updateDoubleMode();
}

// The width is kept for `_isClickInBookContent`. In double-page mode the right page follows the
// left one right away.
void ReaderViewModel::sidebarWidthChanged(double width)
{
    _ignoreLastReadUpdate = true;
    _sidebarWidth = width;
    if (doubleMode()) {
        addOnce(_pagesToFollow, 0);
        runDetached(_relativePageScroll(0), kLog + QStringLiteral("relative scroll failed: "));
    }
    _updateDoubleMode();
}

// --- Page turning ---

QCoro::Task<void> ReaderViewModel::_turnPage(bool forward)
{
    // Turns one page forward or back. The visible lists of the pages in use are refreshed first.
    // The target comes from the last page shown going forward, or from the left page going back.
    // Every page shown is then queued to align to the top on its next report, and the partner page
    // to follow. Edge states that leave nothing to turn to end it early.
    Console::log(kLog + (forward ? QStringLiteral("scroll to next page") : QStringLiteral("scroll to previous page")));
    const std::shared_ptr<BookDataModel> book = _bookData();
    const ScrollEdgeStatus status = ReaderScrollUtils::getScrollEdgeStatus(book.get(), _pageVisibleParagraphs, doubleMode());
    // Nothing further that way: the book's end (or start) is on the left page already, or the
    // whole book is on screen.
    const QList<ItemPosition> leftPositions = ReaderScrollUtils::sortedPositions(_itemPositionsListeners[0]);
    // The reading position stays at the start all through a first paragraph taller than the
    // page, while there is more of it before the page.
    const bool atStart = status == ScrollEdgeStatus::leadingInLeft
                         && !ReaderScrollUtils::startsInsideTallerParagraph(leftPositions);
    // Example: going forward with the book's end already on the left page, or with the whole book
    // on screen, does nothing.
    if ((forward ? status == ScrollEdgeStatus::trailingInLeft : atStart) || status == ScrollEdgeStatus::onePageInLeft
        || status == ScrollEdgeStatus::onePageBothLeftAndRight)
        co_return;
    const bool twoPages = doubleMode();
    const QList<int> pages = twoPages ? QList<int>{0, 1} : QList<int>{0};
    _updateVisibleParagraph(pages);
    // Nothing lies before a left page that opens with the book's first paragraph, whatever the
    // stored reading position says: a jump there would only scroll the pages off the book.
    const QList<std::shared_ptr<ParagraphDataModel>> &leftPage = _pageVisibleParagraphs.at(0);
    if (!forward && !leftPage.isEmpty() && leftPage.first() && leftPage.first()->bookParagraphIndex == 0
        && !leftPositions.isEmpty() && leftPositions.first().index == 0 && leftPositions.first().itemLeadingEdge >= 0)
        co_return;
    // Forward: what follows the last page shown goes to the top of the left page. Backward: what
    // comes before the first page shown ends the last page shown (the right one in double-page
    // mode), and the left page follows it. Inside a paragraph taller than the page, a page on or
    // back within it.
    const int from = forward ? pages.last() : 0;
    const std::optional<ReaderScrollUtils::PageTurn> target =
        forward ? ReaderScrollUtils::nextPageTurn(book.get(), from, _pageVisibleParagraphs,
                                                  ReaderScrollUtils::sortedPositions(_itemPositionsListeners[from]))
                : ReaderScrollUtils::previousPageTurn(book.get(), from, _pageVisibleParagraphs, leftPositions);
    if (!target)
        co_return;
    // Going forward the left page jumps and the right page follows it; going back the right page
    // jumps and the left page follows it.
    if (twoPages)
        addOnce(_pagesToFollow, forward ? 0 : 1);
    _pagesToAlignTop = pages;
    // Going back, the jump is made on the last page shown: the right page in double-page mode, the
    // left page otherwise.
    ListScrollController *controller = _itemScrollControllers[forward ? 0 : pages.last()];
    if (target->alignment != 0 && target->alignment != 1)
        Console::log(kLog + QStringLiteral("turn inside paragraph ") + QString::number(target->paragraph->bookParagraphIndex)
                     + QStringLiteral(" to ") + NumberText::realText(target->alignment));
    QPointer<ReaderViewModel> self(this);
    QCoro::Task<void> jump =
        _scrollToIndex(target->paragraph->bookParagraphIndex, controller, target->alignment, target->snap);
    co_await std::move(jump);
    // The last-read paragraph is updated after the jump, debounced, so it sees the pages where the
    // turn left them.
    if (self)
        _updateLastReadParagraph();
}

// Sends the turn report: "1" forward or "0" back, the way code from the caller ("1" from a content
// tap, "3" from a shortcut), and "1" or "0" for whether speech is playing.
void ReaderViewModel::_reportTurn(bool forward, const QString &way)
{
    ReaderDot::evtkClickTurningInApp(forward ? QStringLiteral("1") : QStringLiteral("0"), way,
                                     _isSpeechPlaying() ? QStringLiteral("1") : QStringLiteral("0"),
                                     _bookIdentifier());
}

// Tapping content turns pages only in double-page mode with no sidebar shown. A tap on the left
// page turns back; a tap on any other page turns forward.
void ReaderViewModel::onContentTapped(int page)
{
    if (!doubleMode() || _shownSidebarIndex() != -1)
        return;
    const bool forward = page != 0;
    runDetached(_turnPage(forward), kLog + QStringLiteral("page turn failed: "));
    _reportTurn(forward, QStringLiteral("1"));
}

void ReaderViewModel::onSentenceTapped(int page)
{
    if (_shownSidebarIndex() != -1)
        return;
    onContentTapped(page);
}

// Only the previous-page and next-page actions are handled; the action is compared as the whole
// list. The shortcut table is read for the report, and an empty table is used when the shortcut
// interface is missing.
void ReaderViewModel::shortcutKeyDown(const QStringList &actionId)
{
    const bool previous = actionId == kPreviousPageAction;
    if (!previous && actionId != kNextPageAction)
        return;
    BusinessDelegator *bus = delegator();
    const ShortcutViewModelInterface *shortcuts = bus ? bus->dispatchInterface<ShortcutViewModelInterface>() : nullptr;
    const ShortcutModel table = shortcuts ? shortcuts->data() : ShortcutModel();
    runDetached(_turnPage(!previous), kLog + QStringLiteral("page turn failed: "));
    runDetached(_readerDot.shortcutDot(actionId, _bookIdentifier(), table), kLog + QStringLiteral("shortcut dot failed: "));
    _reportTurn(!previous, QStringLiteral("3"));
}

// --- Wheel ---

void ReaderViewModel::setWheelScrollController(QObject *flickable)
{
    // Anything that is not a QQuickItem is stored as null and passed on to `attach`.
    _wheelScrollController = qobject_cast<QQuickItem *>(flickable);
    // Watched from the start: the hook's report of a wheel turn reaches this view model only
    // after the list has had the turn, which would leave the first step short.
    _wheelListener->attach(_wheelScrollController);
}

QQuickItem *ReaderViewModel::wheelScrollController() const
{
    return _wheelScrollController;
}

// Also reattaches when the listener is watching a different item than the current flickable.
void ReaderViewModel::mouseWheelMove()
{
    printLine("mouseWheelMove");
    _isWheelScrolling = true;
    if (_wheelScrollController && _wheelListener->attached() != _wheelScrollController)
        _wheelListener->attach(_wheelScrollController);
}

// A left click ends the wheel-scrolling state set by `mouseWheelMove`.
void ReaderViewModel::leftMouseDown()
{
    _isWheelScrolling = false;
}

// --- Context menu ---

void ReaderViewModel::onMouseEnterSentence(const QVariantMap &sentence, int page)
{
    // Checks the hovered sentence's map against the current tree: both indices must be numbers
    // within range. In double-page mode the paragraph must also be drawn on the hovered page.
    // Nothing changes while the menu is open.
    const std::shared_ptr<BookDataModel> book = _bookData();
    if (!book)
        return;
    bool ok = false;
    const int paragraphIndex = sentence.value(QStringLiteral("bookParagraphIndex")).toInt(&ok);
    if (!ok || paragraphIndex < 0 || paragraphIndex >= book->paragraphList.size())
        return;
    const int sentenceIndex = sentence.value(QStringLiteral("sentenceIndex")).toInt(&ok);
    const std::shared_ptr<ParagraphDataModel> paragraph = book->paragraphList.at(paragraphIndex);
    if (!ok || !paragraph || sentenceIndex < 0 || sentenceIndex >= paragraph->sentenceList.size())
        return;
    if (doubleMode()) {
        // Only a paragraph drawn on that page: one cut by its edge is invisible there.
        if (page < 0 || page >= kPageCount || !_pageVisibleParagraphs.at(page).contains(paragraph))
            return;
        if (!paragraph->fullyVisibleMap.drawnOn(page, false))
            return;
    }
    if (_isMenuShowing)
        return;
    // A copy of the sentence, so the delayed work below does not depend on the tree entry still
    // existing.
    const SentenceDataModel hovered = paragraph->sentenceList.at(sentenceIndex);
    // Set at once for a quick right click; `_hoveredSentence` follows only after `kHoverDelayMs`.
    _enteredSentence = hovered;
    _later(kHoverDelayMs, [this, hovered] {
        // The menu's sentence stays while the menu is open.
        if (_isMenuShowing)
            return;
        _hoveredSentence = hovered;
        _isHoveringSentence = true;
    });
}

// The entered sentence is forgotten at once. After the delay the hovered sentence is cleared too,
// unless the menu is open, while the hover flag drops either way.
void ReaderViewModel::onMouseExitSentence()
{
    _enteredSentence.reset();
    _later(kHoverDelayMs, [this] {
        if (!_isMenuShowing)
            _hoveredSentence.reset();
        _isHoveringSentence = false;
    });
}

// The menu opens only for a click inside the reading area while a sentence is hovered.
void ReaderViewModel::rightMouseDown(QPointF position)
{
    // A right click right after the pointer reached a sentence is for that sentence, though
    // the hover delay has not passed for it yet.
    if (_enteredSentence && !_isMenuShowing) {
        _hoveredSentence = _enteredSentence;
        _isHoveringSentence = true;
    }
    if (_isClickInBookContent(position) && _isHoveringSentence)
        _onMenuAlertShow(position);
}

// The reading area runs below `kTitleBarHeight` and inside the window, with a shown sidebar's
// width taken off the right edge.
bool ReaderViewModel::_isClickInBookContent(QPointF position) const
{
    const QSizeF size = _windowManager ? _windowManager->size() : QSizeF();
    const double right = _shownSidebarIndex() != -1 ? size.width() - _sidebarWidth : size.width();
    // The title bar lies over the top of the reading area (the pointer is in client
    // coordinates, counted from the top).
    return position.y() >= kTitleBarHeight && position.y() < size.height() && position.x() >= 0
           && position.x() < right;
}

// Styles the menu for the dark or light theme. The chapter copy entry is left out when the
// chapter's text is over `kMaxCopyChapterLength`. The menu's open state is kept until it closes,
// and a chosen entry is passed back by its index in `_menuItems`.
void ReaderViewModel::_onMenuAlertShow(QPointF position)
{
    Console::log(QStringLiteral("[MouseRegion] right mouse offset : Offset(%1, %2)")
                     .arg(NumberText::realText(position.x()), NumberText::realText(position.y())));
    BusinessDelegator *bus = delegator();
    const AppThemeViewModelInterface *theme = bus ? bus->dispatchInterface<AppThemeViewModelInterface>() : nullptr;
    MenuAlert::Options options;
    if (theme && theme->appThemeStyle() == AppThemeStyle::dark) {
        options.bgColor = QColor::fromRgbF(0, 0, 0, 0.6);
        options.textColor = Qt::white;
    } else {
        options.bgColor = QColor(0xF6, 0xF6, 0xF6);
        options.bgColor.setAlphaF(0.8);
        options.textColor = QColor(0x33, 0x33, 0x33);
    }
    options.textSize = 12;
    _isMenuShowing = true;
    // With no hovered sentence, the length check is made on chapter 0, since `_chapterOf` falls
    // back to index 0.
    const SentenceDataModel *hovered = _hoveredSentence ? &*_hoveredSentence : nullptr;
    if (_isOverThirtyThousandWord(hovered))
        _menuItems = {kMenuSpeech, kMenuCopyParagraph, kMenuTextFilter};
    else
        _menuItems = {kMenuSpeech, kMenuCopyParagraph, kMenuCopyChapter, kMenuTextFilter};
    notifyListeners();
    QPointer<ReaderViewModel> self(this);
    options.onClosed = [self] {
        if (!self)
            return;
        self->_isMenuShowing = false;
        self->notifyListeners();
    };
    BasePageState *context = GlobalContext::get();
    showMenuAlert(context ? context->overlayLayer() : nullptr, _menuItems, position,
                  [self](int index) {
                      if (self)
                          self->_rightItemClicked(index);
                  },
                  std::move(options));
}

// The chapter index comes from the sentence's chapter info. A null sentence, or missing info or
// index, gives chapter 0; an index out of range, or no book, gives null.
std::shared_ptr<ChapterDataModel> ReaderViewModel::_chapterOf(const SentenceDataModel *sentence) const
{
    const std::shared_ptr<BookDataModel> book = _bookData();
    if (!book)
        return nullptr;
    const std::shared_ptr<ChapterInfoModel> info = sentence ? sentence->chapterInfo() : nullptr;
    const qint64 chapterIndex = info && info->index ? *info->index : 0;
    if (chapterIndex < 0 || chapterIndex >= book->chapterDataList.size())
        return nullptr;
    return book->chapterDataList.at(chapterIndex);
}

// Resolves the sentence's chapter, then its paragraph by `chapterParagraphIndex`; null if either
// step is out of range.
std::shared_ptr<ParagraphDataModel> ReaderViewModel::_paragraphOf(const SentenceDataModel &sentence) const
{
    const std::shared_ptr<ChapterDataModel> chapter = _chapterOf(&sentence);
    if (!chapter)
        return nullptr;
    const auto &paragraphs = chapter->paragraphList;
    const int paragraphIndex = sentence.chapterParagraphIndex();
    if (paragraphIndex < 0 || paragraphIndex >= paragraphs.size())
        return nullptr;
    return paragraphs.at(paragraphIndex);
}

// The paragraph's sentence contents, joined with no separator after filtering; empty when the
// paragraph cannot be found.
QString ReaderViewModel::_paragraphText(const SentenceDataModel &sentence)
{
    const std::shared_ptr<ParagraphDataModel> paragraph = _paragraphOf(sentence);
    if (!paragraph)
        return {};
    // Display texts as the filters make them now, so nothing filtered out is copied.
    if (_dataViewModel)
        _dataViewModel->updateFilterParagraphData({paragraph}, false);
    QString text;
    for (const SentenceDataModel &each : std::as_const(paragraph->sentenceList))
        text += each.content();
    return text;
}

// Presets the filter dialog with at most `kFilterPresetLength` characters. These are the
// sentence's own text from the tree, or the given copy when it is not found there. A shorter
// sentence is topped up with the sentences after it in its paragraph. Example with a limit of 20:
// sentences of 8, 10 and 15 characters join to 33 characters, then are cut to 20.
QString ReaderViewModel::_filterPreset(const SentenceDataModel &sentence) const
{
    const std::shared_ptr<ParagraphDataModel> paragraph = _paragraphOf(sentence);
    const bool inParagraph = paragraph && sentence.sentenceIndex() >= 0
                             && sentence.sentenceIndex() < paragraph->sentenceList.size();
    const QString own = inParagraph ? paragraph->sentenceList.at(sentence.sentenceIndex()).content() : sentence.content();
    if (own.size() >= kFilterPresetLength || !inParagraph)
        return own.left(kFilterPresetLength);
    QString joined;
    for (qsizetype i = sentence.sentenceIndex(); i < paragraph->sentenceList.size() && joined.size() < kFilterPresetLength; ++i)
        joined += paragraph->sentenceList.at(i).content();
    return joined.left(kFilterPresetLength);
}

// Handles a menu choice by its index in the list shown. Any index outside that list is ignored,
// and the sentence used is the one hovered when the choice arrives.
void ReaderViewModel::_rightItemClicked(int index)
{
    if (index < 0 || index >= _menuItems.size())
        return;
    const QString item = _menuItems.at(index);
    BusinessDelegator *bus = delegator();
    const std::shared_ptr<BookDataModel> book = _bookData();
    const std::optional<SentenceDataModel> sentence = _hoveredSentence;
    if (item == kMenuSpeech) {
        SpeechViewModelInterface *speech = bus ? bus->dispatchInterface<SpeechViewModelInterface>() : nullptr;
        if (!speech)
            return;
        // Speech starts from the tree's copy of the sentence when it is found there, otherwise
        // from the hovered copy.
        const SentenceDataModel *from = sentence ? ReaderScrollUtils::getRenderingSentenceData(book.get(), &*sentence) : nullptr;
        speech->speech(from ? from : (sentence ? &*sentence : nullptr));
    } else if (item == kMenuCopyParagraph) {
        // With no book loaded, either copy entry empties the clipboard instead of leaving old text
        // there.
        if (!book) {
            QGuiApplication::clipboard()->setText(QString());
            return;
        }
        if (!sentence || !_paragraphOf(*sentence))
            return;
        QGuiApplication::clipboard()->setText(_paragraphText(*sentence));
    } else if (item == kMenuCopyChapter) {
        if (!book) {
            QGuiApplication::clipboard()->setText(QString());
            return;
        }
        // The same chapter rule as `_chapterOf`: a missing index means chapter 0, and an
        // out-of-range index copies nothing.
        const std::shared_ptr<ChapterInfoModel> info = sentence ? sentence->chapterInfo() : nullptr;
        const qint64 chapterIndex = info && info->index ? *info->index : 0;
        if (chapterIndex < 0 || chapterIndex >= book->chapterDataList.size())
            return;
        QGuiApplication::clipboard()->setText(_getCurrentChapterContent(sentence ? &*sentence : nullptr));
    } else if (item == kMenuTextFilter) {
        if (!sentence)
            return;
        ITextFilterInterface *filter = bus ? bus->dispatchInterface<ITextFilterInterface>() : nullptr;
        if (filter)
            filter->showTextFilterAlert(_bookInfo(), _filterPreset(*sentence));
    }
}

// Applies the filters to the whole chapter first, so the copy shows what the reader shows.
// Paragraphs are joined with one blank line between them.
QString ReaderViewModel::_getCurrentChapterContent(const SentenceDataModel *sentence) const
{
    const std::shared_ptr<ChapterDataModel> chapter = _chapterOf(sentence);
    if (!chapter)
        return {};
    const auto &paragraphs = chapter->paragraphList;
    if (_dataViewModel && !paragraphs.isEmpty())
        _dataViewModel->updateFilterParagraphData(paragraphs, false);
    QString text;
    for (const std::shared_ptr<ParagraphDataModel> &paragraph : paragraphs) {
        if (!paragraph)
            continue;
        QString own;
        for (const SentenceDataModel &each : std::as_const(paragraph->sentenceList))
            own += each.content();
        // A paragraph the filters emptied leaves no blank lines behind.
        if (own.isEmpty())
            continue;
        if (!text.isEmpty())
            text += QStringLiteral("\n\n");
        text += own;
    }
    return text;
}

// True as soon as the chapter's text passes `kMaxCopyChapterLength`, stopping early. Example:
// paragraphs of 10 and 5 characters count as 10 + 2 + 5 = 17. Paragraphs with no sentences add
// nothing, not even a separator. Counts `originContent`, not the filtered text.
bool ReaderViewModel::_isOverThirtyThousandWord(const SentenceDataModel *sentence) const
{
    const std::shared_ptr<ChapterDataModel> chapter = _chapterOf(sentence);
    if (!chapter)
        return false;
    // The parsed texts with a blank line between paragraphs, counted without building them.
    qint64 length = 0;
    for (const std::shared_ptr<ParagraphDataModel> &paragraph : chapter->paragraphList) {
        if (!paragraph)
            continue;
        bool first = true;
        for (const SentenceDataModel &each : std::as_const(paragraph->sentenceList)) {
            if (first && length > 0)
                length += 2;
            first = false;
            length += each.originContent().size();
            if (length > kMaxCopyChapterLength)
                return true;
        }
    }
    return false;
}

// Coalesced under one key with a 70 ms delay, so a run of position reports leads to one update.
void ReaderViewModel::_updateLastReadParagraph()
{
    QPointer<ReaderViewModel> self(this);
    DebounceUtil::debounce(QStringLiteral("updateLastReadParagraph"), 70, [self] {
        if (self)
            self->_applyLastReadUpdate();
    });
}

// Decides whether the paragraph now at the top becomes the last-read paragraph. After a jump that
// set the ignore flag, the flag is cleared and a paragraph is taken only if none is remembered.
// Otherwise the top paragraph is taken when the last-read paragraph is on screen, when there is no
// baseline, or when the top moved 5 or more paragraphs from the baseline.
void ReaderViewModel::_applyLastReadUpdate()
{
    Console::log(kLog + QStringLiteral("update last read paragraph, ignore: ") + boolText(_ignoreLastReadUpdate));
    const std::shared_ptr<BookDataModel> book = _bookData();
    const ParagraphList visible = visibleParagraphList();
    const std::shared_ptr<ParagraphDataModel> first = visible.isEmpty() ? nullptr : visible.first();
    if (_ignoreLastReadUpdate) {
        // The jump that set the flag moved away from the remembered paragraph: keep it.
        _ignoreLastReadUpdate = false;
        if (book && !book->lastReadParagraphData)
            book->lastReadParagraphData = first;
        _updateLastReadVisible();
    } else {
        const int newIndex = first ? first->bookParagraphIndex : 0;
        Console::log(kLog + QStringLiteral("isLastReadVisible = ") + boolText(_isLastReadVisible)
                     + QStringLiteral(" _tempFlatParagraphIndex = ") + indexText(_tempFlatParagraphIndex)
                     + QStringLiteral(" newIndex = ") + QString::number(newIndex));
        // Example: baseline 40 with the top now at 43 keeps the old paragraph, unless it is
        // visible; a top at 46 replaces it. An empty view counts as index 0.
        if (_isLastReadVisible || !_tempFlatParagraphIndex || std::abs(newIndex - *_tempFlatParagraphIndex) >= 5) {
            if (book)
                book->lastReadParagraphData = first;
            _updateLastReadVisible();
        }
    }
    const std::shared_ptr<ParagraphDataModel> lastRead = book ? book->lastReadParagraphData : nullptr;
    Console::log(kLog + QStringLiteral("last read paragraph = ")
                 + (lastRead ? QString::number(lastRead->bookParagraphIndex) : QStringLiteral("null")));
}

// Recomputes whether the last-read paragraph's first sentence is on screen. No such sentence
// counts as visible. It then sets the baseline used by `_applyLastReadUpdate` to the top paragraph
// now shown, or empty when nothing is shown, and always notifies listeners.
void ReaderViewModel::_updateLastReadVisible()
{
    const std::shared_ptr<BookDataModel> book = _bookData();
    const std::shared_ptr<ParagraphDataModel> lastRead = book ? book->lastReadParagraphData : nullptr;
    const SentenceDataModel *sentence = lastRead && !lastRead->sentenceList.isEmpty()
        ? &std::as_const(lastRead->sentenceList).first()
        : nullptr;
    const ParagraphList visible = visibleParagraphList();
    _isLastReadVisible = !sentence || ReaderScrollUtils::isSentenceVisible(sentence, visible);
    _tempFlatParagraphIndex = visible.isEmpty() ? std::nullopt : std::optional<int>(visible.first()->bookParagraphIndex);
    Console::log(kLog + QStringLiteral("last read visible ") + boolText(_isLastReadVisible)
                 + QStringLiteral(" _tempFlatParagraphIndex = ") + indexText(_tempFlatParagraphIndex));
    notifyListeners();
}

void ReaderViewModel::scrollToLastReadParagraph()
{
    runDetached(_scrollToLastReadParagraph(), kLog + QStringLiteral("scroll to last read failed: "));
}

// Jumps to the remembered paragraph without arming a long target. Visibility is recomputed 50 ms
// later, after the list has reported.
QCoro::Task<void> ReaderViewModel::_scrollToLastReadParagraph()
{
    const std::shared_ptr<BookDataModel> book = _bookData();
    const std::shared_ptr<ParagraphDataModel> lastRead = book ? book->lastReadParagraphData : nullptr;
    if (!lastRead)
        co_return;
    QPointer<ReaderViewModel> self(this);
    QCoro::Task<void> jump = _scrollToParagraph(lastRead);
    co_await std::move(jump);
    if (self)
        _lastReadVisibleTimer.start(50, [this] { _updateLastReadVisible(); });
}
