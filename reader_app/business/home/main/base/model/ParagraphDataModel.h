#pragma once

#include "business/home/main/base/model/SentenceDataModel.h"
#include "framework/utils/BoxedOptional.h"

#include <QList>
#include <QtGlobal>

// For each page of the double-page reader (0 left, 1 right), whether a paragraph is wholly
// visible there, once the reader knows it. Two bytes: a book has hundreds of thousands of
// paragraphs, and the reader marks only those it shows.
class PageVisibility {
public:
    static constexpr int kPages = 2;

    bool contains(int page) const { return isPage(page) && (_known & bit(page)); }
    bool value(int page, bool fallback) const
    {
        return contains(page) ? bool(_whole & bit(page)) : fallback;
    }
    // A page the reader does not have is ignored.
    void insert(int page, bool whole)
    {
        if (!isPage(page))
            return;
        _known |= bit(page);
        _whole = whole ? (_whole | bit(page)) : (_whole & ~bit(page));
    }
    void clear() { _known = _whole = 0; }

private:
    static bool isPage(int page) { return page >= 0 && page < kPages; }
    static quint8 bit(int page) { return quint8(1u << page); }

    quint8 _known = 0;
    quint8 _whole = 0;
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
