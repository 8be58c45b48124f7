/*
 * Sends the tracking event for a custom chapter expression with the expression under "od" and the
 * book name under "oid", or an empty string when no name is given.
 */
#include "business/home/main/modules/resetChapter/ResetChapter.h"

#include "base/track/EventTracker.h"

void ResetChapter::evtkClickOwnerRegexpInApp(const QString &regex, const std::optional<QString> &bookName)
{
    EventTracker::track(QStringLiteral("app.click.click_owner_regexp.book-0808"),
                        {{QStringLiteral("od"), regex}, {QStringLiteral("oid"), bookName.value_or(QString())}});
}
