#pragma once

#include "base/widget/ItemPositionsListener.h"
#include "business/home/main/modules/reader/viewModel/module/readerScroll/ScrollEdgeStatus.h"

#include <QList>

#include <memory>

class BookDataModel;
class ListScrollController;
class ParagraphDataModel;
class SentenceDataModel;

// What each page shows, and where the view stands in the book. Stateless; the functions only
// walk the paragraphs on screen, never the whole book. Page 0 is the left page, 1 the right one.
class ReaderScrollUtils {
public:
    using ParagraphList = QList<std::shared_ptr<ParagraphDataModel>>;
    // One list per page of the paragraphs at least partly on screen, in index order.
    using PageLists = QList<ParagraphList>;

    // The paragraphs on screen: in single-page mode all of page 0, in double-page mode only the
    // whole ones of both pages (cut ones are drawn invisible there). Empty unless two pages.
    static ParagraphList combineVisibleParagraphList(const PageLists &pages, bool doubleMode);

    // The listener's positions in index order.
    static QList<ItemPosition> sortedPositions(const ItemPositionsListener *listener);

    // The paragraphs a page shows, from its reported item positions; records on each one whether
    // it is wholly inside that page. The end item after the last paragraph is skipped.
    static ParagraphList generateVisibleParagraphList(const ListScrollController *controller,
                                                      const ItemPositionsListener *listener,
                                                      const ParagraphList *paragraphs, int page);

    // Compares only the length and the first and last paragraphs (by object).
    static bool isVisibleParagraphListChanged(const ParagraphList &newList, const ParagraphList &oldList);

    // Whether one of the paragraphs holds this very sentence object.
    static bool isSentenceVisible(const SentenceDataModel *sentence, const ParagraphList &paragraphs);

    // The sentence of `book` at the chapter, paragraph and sentence indices of `sentence` (which
    // may come from an older tree); null when any of them is missing or out of range.
    static const SentenceDataModel *getRenderingSentenceData(const BookDataModel *book,
                                                             const SentenceDataModel *sentence);

    // The paragraph that should open the page after `page`: its cut last paragraph, or the one
    // after its whole last paragraph (null at the end of the book).
    static std::shared_ptr<ParagraphDataModel> nextPageFirstParagraphData(const BookDataModel *book, int page,
                                                                           const PageLists &pages);
    // The paragraph to place on the bottom edge of the page before `page`: its whole first
    // paragraph, or the one after its cut first paragraph.
    static std::shared_ptr<ParagraphDataModel> previousPageLastParagraphData(const BookDataModel *book,
                                                                              int page, const PageLists &pages);

    // The start is told from the stored reading position, so callers write it first.
    static ScrollEdgeStatus getScrollEdgeStatus(const BookDataModel *book, const PageLists &pages,
                                                bool doubleMode);
};
