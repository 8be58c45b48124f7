#pragma once

#include "business/home/main/base/model/SentenceDataModel.h"

#include <QList>
#include <QMap>

#include <optional>

// One paragraph of the text tree: a line of the text, or a piece of at most 500 units of a longer
// line. The same object sits in its chapter's list and in the book-wide list.
class ParagraphDataModel {
public:
    int bookParagraphIndex = 0;
    // Page (0 left, 1 right) to whether the paragraph is wholly visible there; the reader's.
    QMap<int, bool> fullyVisibleMap;
    QList<SentenceDataModel> sentenceList;
    // The sentences after text filtering; set by the reader.
    std::optional<QList<SentenceDataModel>> filterSentenceList;
};
