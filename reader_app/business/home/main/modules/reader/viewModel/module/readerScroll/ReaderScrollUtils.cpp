/*
 * Works out what the two reader lists show and where paging goes next. Item positions from a
 * list's listener are in page heights, 0 at the page's top and 1 at its bottom. From them
 * generateVisibleParagraphList records, per page, whether each paragraph begins there, ends there
 * and is taller than the page, in the paragraph's own visibility map. The other functions read
 * those records: they merge the two pages into one ordered list, find the paragraph and alignment
 * a page turn scrolls to, and class the screen as the book's start, middle, end or all of it.
 */
#include "business/home/main/modules/reader/viewModel/module/readerScroll/ReaderScrollUtils.h"

#include "base/widget/ListScrollController.h"
#include "business/home/main/base/model/BookDataModel.h"

#include <algorithm>

namespace {

bool wholeOn(const ParagraphDataModel &paragraph, int page)
{
    return paragraph.fullyVisibleMap.value(page, false);
}

bool drawnOn(const ParagraphDataModel &paragraph, int page)
{
    return paragraph.fullyVisibleMap.drawnOn(page, false);
}

// Edges are in page heights, so a paragraph is taller only when it spans more than one page plus
// the tolerance; one exactly a page high is not.
bool taller(const ItemPosition &position)
{
    return position.itemTrailingEdge - position.itemLeadingEdge > 1 + ReaderScrollUtils::kTallerTolerance;
}

// Matches each position's list index against the paragraph's book-wide index; empty when no
// position has it.
std::optional<ItemPosition> positionOf(const QList<ItemPosition> &positions, const ParagraphDataModel &paragraph)
{
    for (const ItemPosition &position : positions) {
        if (position.index == paragraph.bookParagraphIndex)
            return position;
    }
    return std::nullopt;
}

} // namespace

ReaderScrollUtils::ParagraphList ReaderScrollUtils::combineVisibleParagraphList(const PageLists &pages,
                                                                                bool doubleMode)
{
    // Anything but exactly a left and a right list gives an empty result.
    if (pages.size() != 2)
        return {};
    ParagraphList combined;
    // In one-page mode every paragraph of the left list counts, drawn or not, and the right list
    // is ignored.
    for (const auto &paragraph : pages.at(0)) {
        if (paragraph && (!doubleMode || drawnOn(*paragraph, 0)))
            combined.append(paragraph);
    }
    if (doubleMode) {
        for (const auto &paragraph : pages.at(1)) {
            if (paragraph && drawnOn(*paragraph, 1))
                combined.append(paragraph);
        }
    }
    // Sorting by book-wide index puts a paragraph held by both pages next to itself, so unique,
    // comparing the shared pointers, drops the copy: left 3,4,5 and right 5,6 give 3,4,5,6.
    std::stable_sort(combined.begin(), combined.end(), [](const auto &a, const auto &b) {
        return a->bookParagraphIndex < b->bookParagraphIndex;
    });
    // A paragraph that flows over both pages is one paragraph on screen.
    combined.erase(std::unique(combined.begin(), combined.end()), combined.end());
    return combined;
}

QList<ItemPosition> ReaderScrollUtils::sortedPositions(const ItemPositionsListener *listener)
{
    // A copy of the listener's positions sorted by list index; equal indices keep their order.
    QList<ItemPosition> positions = listener->itemPositions();
    std::stable_sort(positions.begin(), positions.end(),
                     [](const ItemPosition &a, const ItemPosition &b) { return a.index < b.index; });
    return positions;
}

ReaderScrollUtils::ParagraphList ReaderScrollUtils::generateVisibleParagraphList(
    const ListScrollController *controller, const ItemPositionsListener *listener,
    const ParagraphList *paragraphs, int page)
{
    // Returns empty when the controller has no clients, the listener has no positions, or there
    // are no paragraphs to map them to.
    if (!controller || !controller->hasClients() || !listener || listener->itemPositions().isEmpty()
        || !paragraphs || paragraphs->isEmpty())
        return {};
    ParagraphList visible;
    for (const ItemPosition &position : sortedPositions(listener)) {
        // Positions outside the paragraph list are skipped, so the result can be shorter than the
        // positions given.
        if (position.index < 0 || position.index >= paragraphs->size())
            continue;
        // The paragraph is shared with the caller's list, so the visibility recorded below for
        // this page is seen through every holder of it.
        const auto &paragraph = paragraphs->at(position.index);
        if (!paragraph)
            continue;
        // NaN edges compare false, so they count as cut.
        paragraph->fullyVisibleMap.insert(page, position.itemLeadingEdge >= 0, position.itemTrailingEdge <= 1,
                                          taller(position));
        visible.append(paragraph);
    }
    return visible;
}

bool ReaderScrollUtils::isVisibleParagraphListChanged(const ParagraphList &newList, const ParagraphList &oldList)
{
    // An empty new list counts as a change only when the old one had paragraphs.
    if (newList.isEmpty())
        return !oldList.isEmpty();
    // Only the size and the first and last pointers are compared: the same ends with other
    // paragraphs between them count as unchanged.
    const bool same = !oldList.isEmpty() && oldList.size() == newList.size()
        && oldList.first() == newList.first() && oldList.last() == newList.last();
    return !same;
}

bool ReaderScrollUtils::isSentenceVisible(const SentenceDataModel *sentence, const ParagraphList &paragraphs)
{
    if (!sentence)
        return false;
    for (const auto &paragraph : paragraphs) {
        if (!paragraph)
            continue;
        // Const access: the list must not detach, or its sentences would move.
        const QList<SentenceDataModel> &sentences = paragraph->sentenceList;
        // Matches by address, so only a pointer into one of these paragraphs' own lists is found;
        // an equal copy elsewhere is not.
        for (const SentenceDataModel &candidate : sentences) {
            if (&candidate == sentence)
                return true;
        }
    }
    return false;
}

// Maps a sentence to the object at the same chapter, paragraph and sentence index in the book's
// current tree; null when any index is missing or out of range there.
const SentenceDataModel *ReaderScrollUtils::getRenderingSentenceData(const BookDataModel *book,
                                                                     const SentenceDataModel *sentence)
{
    if (!book || !sentence)
        return nullptr;
    const auto chapterInfo = sentence->chapterInfo();
    if (!chapterInfo || !chapterInfo->index)
        return nullptr;
    const qint64 chapterIndex = *chapterInfo->index;
    if (chapterIndex < 0 || chapterIndex >= book->chapterDataList.size())
        return nullptr;
    const auto &chapter = book->chapterDataList.at(chapterIndex);
    const int paragraphIndex = sentence->chapterParagraphIndex();
    if (!chapter || paragraphIndex < 0 || paragraphIndex >= chapter->paragraphList.size())
        return nullptr;
    const auto &paragraph = chapter->paragraphList.at(paragraphIndex);
    const int sentenceIndex = sentence->sentenceIndex();
    if (!paragraph || sentenceIndex < 0 || sentenceIndex >= paragraph->sentenceList.size())
        return nullptr;
    // Const access so the list does not detach and the pointer stays on the tree's own sentence.
    return &std::as_const(paragraph->sentenceList).at(sentenceIndex);
}

namespace {

std::shared_ptr<ParagraphDataModel> paragraphAfter(const BookDataModel *book, const ParagraphDataModel &paragraph)
{
    if (!book)
        return nullptr;
    // Widened before the addition, so an index at the int maximum cannot overflow.
    const qsizetype next = qsizetype(paragraph.bookParagraphIndex) + 1;
    if (next < 0 || next >= book->paragraphList.size())
        return nullptr;
    return book->paragraphList.at(next);
}

} // namespace

std::shared_ptr<ParagraphDataModel> ReaderScrollUtils::nextPageFirstParagraphData(const BookDataModel *book,
                                                                                  int page, const PageLists &pages)
{
    if (page < 0 || page >= pages.size() || pages.at(page).isEmpty())
        return nullptr;
    const auto &last = pages.at(page).last();
    if (!last)
        return nullptr;
    // A last paragraph cut at the bottom goes on over the turn, so it opens the next page; a whole
    // one hands over to the paragraph after it, which is null at the book's end.
    if (!wholeOn(*last, page))
        return last;
    return paragraphAfter(book, *last);
}

std::shared_ptr<ParagraphDataModel> ReaderScrollUtils::previousPageLastParagraphData(const BookDataModel *book,
                                                                                     int page, const PageLists &pages)
{
    if (page < 0 || page >= pages.size() || pages.at(page).isEmpty())
        return nullptr;
    const auto &first = pages.at(page).first();
    if (!first)
        return nullptr;
    if (wholeOn(*first, page))
        return first;
    return paragraphAfter(book, *first);
}

std::optional<ReaderScrollUtils::PageTurn> ReaderScrollUtils::nextPageTurn(const BookDataModel *book, int page,
                                                                            const PageLists &pages,
                                                                            const QList<ItemPosition> &positions)
{
    if (page < 0 || page >= pages.size() || pages.at(page).isEmpty() || !pages.at(page).last())
        return std::nullopt;
    const auto &last = pages.at(page).last();
    if (const std::optional<ItemPosition> position = positionOf(positions, *last)) {
        // The last paragraph is taller than the page and runs past its bottom, so the turn stays
        // inside it, one page further on: a top at 0.2 gives an alignment of -0.8, moving it up a
        // full page.
        if (taller(*position) && position->itemTrailingEdge > 1)
            return PageTurn{last, position->itemLeadingEdge - 1, LineSnap::keepCutLine};
        // Its end is on the page, though its start may not be: what follows opens the next page.
        if (position->itemTrailingEdge <= 1) {
            const auto after = paragraphAfter(book, *last);
            return after ? std::optional<PageTurn>(PageTurn{after}) : std::nullopt;
        }
    }
    // No position for it, or a paragraph no taller than the page that is cut at the bottom: the
    // page lists decide.
    const auto next = nextPageFirstParagraphData(book, page, pages);
    return next ? std::optional<PageTurn>(PageTurn{next}) : std::nullopt;
}

std::optional<ReaderScrollUtils::PageTurn> ReaderScrollUtils::previousPageTurn(const BookDataModel *book, int page,
                                                                                const PageLists &pages,
                                                                                const QList<ItemPosition> &positions)
{
    if (page < 0 || page >= pages.size() || pages.at(page).isEmpty() || !pages.at(page).first())
        return std::nullopt;
    const auto &first = pages.at(page).first();
    std::optional<PageTurn> turn;
    if (const std::optional<ItemPosition> position = positionOf(positions, *first)) {
        // Taller and begun above the page: the turn goes one page back inside it, so a top at -1.3
        // becomes an alignment of -0.3.
        if (taller(*position) && position->itemLeadingEdge < 0)
            turn = PageTurn{first, position->itemLeadingEdge + 1, LineSnap::nextLine};
        // Begins on the page, whole or taller than it: the page before ends just above it.
        else if (position->itemLeadingEdge >= 0)
            turn = PageTurn{first, 1, LineSnap::nextLine};
    }
    if (!turn) {
        // Without a usable position the page lists decide, and the paragraph found is aligned at
        // 1, like a first paragraph that begins on the page.
        const auto previous = previousPageLastParagraphData(book, page, pages);
        if (!previous)
            return std::nullopt;
        turn = PageTurn{previous, 1, LineSnap::nextLine};
    }
    // Nothing lies before the book's first paragraph: the page before starts with it.
    if (turn->paragraph->bookParagraphIndex == 0 && turn->alignment > 0)
        turn = PageTurn{turn->paragraph};
    return turn;
}

bool ReaderScrollUtils::startsInsideTallerParagraph(const QList<ItemPosition> &positions)
{
    // Reads only the first position, which is the lowest index only when the list is sorted, as
    // sortedPositions gives it.
    return !positions.isEmpty() && positions.first().itemLeadingEdge < 0 && taller(positions.first());
}

ScrollEdgeStatus ReaderScrollUtils::getScrollEdgeStatus(const BookDataModel *book, const PageLists &pages,
                                                        bool doubleMode)
{
    const ParagraphList combined = combineVisibleParagraphList(pages, doubleMode);
    // No visible paragraph, or not exactly two lists, is treated as the whole book on the left
    // page.
    if (combined.isEmpty() || pages.size() != 2)
        return ScrollEdgeStatus::onePageInLeft;

    const qsizetype total = book ? book->paragraphList.size() : 0;
    const auto &last = combined.last();
    // The left page's last paragraph that ends there as drawn: whole, or flowing and ending.
    std::shared_ptr<ParagraphDataModel> lastEndingOnLeft;
    const ParagraphList &left = pages.at(0);
    // Walks the left list from its end; the first paragraph that is whole, or taller and ending
    // there, is where the left page's text stops, and it stays null when none qualifies.
    for (auto it = left.crbegin(); it != left.crend(); ++it) {
        if (*it && (wholeOn(**it, 0) || ((*it)->fullyVisibleMap.tallerThan(0) && (*it)->fullyVisibleMap.endsOn(0)))) {
            lastEndingOnLeft = *it;
            break;
        }
    }
    // Set when the last visible paragraph is not the one the left page ends with; this decides
    // whether the book's end or its whole text counts as reaching the right page.
    const bool right = last != lastEndingOnLeft;
    // A paragraph taller than a page whose end is on no page yet goes on; one whose start is on
    // none began before. Either way there is more of the book than is on screen.
    bool firstTaller = false;
    bool firstBegins = false;
    bool lastTaller = false;
    bool lastEnds = false;
    // Only the pages in use are read (the right one in two-page mode alone), and each flag holds
    // if any of those pages shows it.
    for (int page = 0; page < (doubleMode ? 2 : 1); ++page) {
        const PageVisibility &firstOn = combined.first()->fullyVisibleMap;
        if (pages.at(page).contains(combined.first())) {
            firstTaller = firstTaller || firstOn.tallerThan(page);
            firstBegins = firstBegins || firstOn.beginsOn(page);
        }
        if (pages.at(page).contains(last)) {
            lastTaller = lastTaller || last->fullyVisibleMap.tallerThan(page);
            lastEnds = lastEnds || last->fullyVisibleMap.endsOn(page);
        }
    }
    const bool lastGoesOn = lastTaller && !lastEnds;
    const bool firstBegunBefore = firstTaller && !firstBegins;

    // Less than the whole book is on screen. Example: 10 paragraphs with 4 to 9 visible, paragraph
    // 9 whole on the right page and the description at chapter 2: 6 < 10, not the start, and index
    // 9 is the book's last, so the result is trailingInRight.
    if (combined.size() < total || lastGoesOn || firstBegunBefore) {
        const auto &info = book ? book->bookInfo : nullptr;
        // The description's position at the first chapter's first paragraph wins over every other
        // status in this branch.
        if (info && info->chapterIndex == 0 && info->paragraphIndex == 0)
            return ScrollEdgeStatus::leadingInLeft;
        if (last->bookParagraphIndex != total - 1 || lastGoesOn)
            return ScrollEdgeStatus::middlePart;
        return right ? ScrollEdgeStatus::trailingInRight : ScrollEdgeStatus::trailingInLeft;
    }
    // The whole book is on screen: two pages when in two-page mode its text reaches the right one,
    // else the left page alone.
    return doubleMode && right ? ScrollEdgeStatus::onePageBothLeftAndRight : ScrollEdgeStatus::onePageInLeft;
}
