#pragma once

#include "business/home/main/base/model/SentenceDataModel.h"
#include "framework/utils/BoxedOptional.h"

#include <QList>
#include <QtGlobal>

// For each page of the double-page reader (0 left, 1 right), whether a paragraph begins there,
// whether it ends there (wholly visible when both), and whether it is taller than the page, once
// the reader knows it. One byte: a book has hundreds of thousands of paragraphs, and the reader
// marks only those it shows.
class PageVisibility {
public:
    static constexpr int kPages = 2;

    bool contains(int page) const { return has(page, kKnown); }
    bool value(int page, bool fallback) const
    {
        return contains(page) ? has(page, kBegins) && has(page, kEnds) : fallback;
    }
    bool beginsOn(int page) const { return has(page, kBegins); }
    bool endsOn(int page) const { return has(page, kEnds); }
    bool tallerThan(int page) const { return has(page, kTaller); }
    // Drawn on that page in double-page mode: whole, or too tall ever to be whole, so that it
    // flows over the pages.
    bool drawnOn(int page, bool fallback) const
    {
        return contains(page) ? value(page, false) || has(page, kTaller) : fallback;
    }
    // A page the reader does not have is ignored.
    void insert(int page, bool whole) { insert(page, whole, whole, false); }
    void insert(int page, bool beginsOn, bool endsOn, bool taller)
    {
        if (!isPage(page))
            return;
        quint8 bits = kKnown;
        bits |= beginsOn ? kBegins : 0;
        bits |= endsOn ? kEnds : 0;
        bits |= taller ? kTaller : 0;
        _bits = quint8((_bits & ~(kAll << shift(page))) | (bits << shift(page)));
    }
    void clear() { _bits = 0; }

private:
    static constexpr quint8 kKnown = 1;
    static constexpr quint8 kBegins = 2;
    static constexpr quint8 kEnds = 4;
    static constexpr quint8 kTaller = 8;
    static constexpr quint8 kAll = 15;

    static bool isPage(int page) { return page >= 0 && page < kPages; }
    static int shift(int page) { return 4 * page; }
    bool has(int page, quint8 bit) const { return isPage(page) && (_bits >> shift(page)) & bit; }

    quint8 _bits = 0;
};

// One paragraph of the text tree: a line of the text, or a piece of at most 500 units of a longer
// line. The same object sits in its chapter's list and in the book-wide list.
class ParagraphDataModel {
public:
    int bookParagraphIndex = 0;
    // The reader's.
    PageVisibility fullyVisibleMap;
    QList<SentenceDataModel> sentenceList;
    // The sentences after text filtering; set by the reader, for few paragraphs of a book.
    BoxedOptional<QList<SentenceDataModel>> filterSentenceList;
};
