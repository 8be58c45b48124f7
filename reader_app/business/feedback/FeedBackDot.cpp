#include "business/feedback/FeedBackDot.h"

#include "base/track/EventTracker.h"

void FeedBackDot::evtkExposeCommentInApp()
{
    EventTracker::track(QStringLiteral("app.expose.expose_comment.book-0721"));
}

void FeedBackDot::evtkChooseCommentInApp(const QString &ev)
{
    EventTracker::track(QStringLiteral("app.choose.choose_comment.book-0721"), {{QStringLiteral("ev"), ev}});
}
