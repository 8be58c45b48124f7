/*
 * Sends the search panel's two click events through EventTracker, each made of a fixed event name
 * and text fields.
 */
#include "business/home/main/modules/search/SearchDot.h"

#include "base/track/EventTracker.h"

void SearchDot::evtkClickSearchInSearch(const QString &keyword, const QString &bookName)
{
    EventTracker::track(QStringLiteral("search.click.click_search.book-0607"),
                        {{QStringLiteral("od"), keyword}, {QStringLiteral("oid"), bookName}});
}

void SearchDot::evtkClickSearchResultInSearch(const QString &keyword, const QString &chapterIndex,
                                              const QString &bookName, const QString &position,
                                              const QString &chapterParagraphIndex)
{
    // Keyword, chapter index, book name, row position and paragraph index go under the short field
    // keys, in that order.
    EventTracker::track(QStringLiteral("search.click.click_search_result.book-0607"),
                        {{QStringLiteral("od"), keyword},
                         {QStringLiteral("og"), chapterIndex},
                         {QStringLiteral("oid"), bookName},
                         {QStringLiteral("op"), position},
                         {QStringLiteral("ot"), chapterParagraphIndex}});
}
