#pragma once

#include "base/widget/ItemPositionsListener.h"
#include "base/widget/ListScrollController.h"
#include "business/home/main/modules/reader/viewModel/module/readerScroll/ScrollEdgeStatus.h"

#include <QList>

#include <memory>
#include <optional>

class BookDataModel;
class ParagraphDataModel;
class SentenceDataModel;

// What each page shows, and where the view stands in the book. Stateless; the functions only
// walk the paragraphs on screen, never the whole book. Page 0 is the left page, 1 the right one.
class ReaderScrollUtils {
public:
    using ParagraphList = QList<std::shared_ptr<ParagraphDataModel>>;
    // One list per page of the paragraphs at least partly on screen, in index order.
    using PageLists = QList<ParagraphList>;

    // A paragraph counts as taller than a page when it is this much (a fraction of the page's
    // height) taller; one exactly as high fits.
    static constexpr double kTallerTolerance = 1e-6;

    // Where a page turn moves a page: paragraph `paragraph` with its leading edge at
    // `alignment` times the page's height (negative: the page starts inside it), and the line
    // cut by the page's top then shown whole or left out.
    struct PageTurn {
        std::shared_ptr<ParagraphDataModel> paragraph;
        double alignment = 0;
        LineSnap snap = LineSnap::none;
    };

    // The paragraphs on screen: in single-page mode all of page 0, in double-page mode only the
    // ones drawn on either page: the whole ones and those taller than a page (cut ones that fit
    // are drawn invisible there). Empty unless two pages.
    static ParagraphList combineVisibleParagraphList(const PageLists &pages, bool doubleMode);

    // The listener's positions in index order.
    static QList<ItemPosition> sortedPositions(const ItemPositionsListener *listener);

    // The paragraphs a page shows, from its reported item positions; records on each one whether
    // it is wholly inside that page, whether its end is, and whether it is taller than the page.
    // The end item after the last paragraph is skipped.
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

    // The page turn to the page after `page`, whose item positions are `positions`: the
    // paragraph of nextPageFirstParagraphData at the top, but a page further into a paragraph
    // taller than the page that goes on below it, the cut line shown whole; after a paragraph
    // whose end is on the page, the next one.
    static std::optional<PageTurn> nextPageTurn(const BookDataModel *book, int page, const PageLists &pages,
                                                const QList<ItemPosition> &positions);
    // The page turn that makes the page before `page` end where `page` begins: the paragraph
    // of previousPageLastParagraphData on the bottom edge, or one that begins on the page there;
    // a page back inside a paragraph taller than the page that begins above it, never to its
    // end. The line cut by the new page's top is left out: it ends the page before that. A page
    // that would start before the book starts with its first paragraph.
    static std::optional<PageTurn> previousPageTurn(const BookDataModel *book, int page, const PageLists &pages,
                                                    const QList<ItemPosition> &positions);
    // The page starts inside a paragraph taller than itself (`positions` in index order).
    static bool startsInsideTallerParagraph(const QList<ItemPosition> &positions);

    // The start is told from the stored reading position, so callers write it first. The end
    // of the book is on screen once its last paragraph is, and a paragraph taller than a page
    // only once its end is.
    static ScrollEdgeStatus getScrollEdgeStatus(const BookDataModel *book, const PageLists &pages,
                                                bool doubleMode);
};
