#pragma once

#include <QString>

// The tracking events of the search panel; every value is text.
class SearchDot {
public:
    static void evtkClickSearchInSearch(const QString &keyword, const QString &bookName);
    static void evtkClickSearchResultInSearch(const QString &keyword, const QString &chapterIndex,
                                              const QString &bookName, const QString &position,
                                              const QString &chapterParagraphIndex);
};
