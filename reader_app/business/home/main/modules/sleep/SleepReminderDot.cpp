/*
 * Sends the idle reminder's shown event, with the book name under "oid".
 */
#include "business/home/main/modules/sleep/SleepReminderDot.h"

#include "base/track/EventTracker.h"

void SleepReminderDot::exposeSleep(const QString &bookName)
{
    EventTracker::track(QStringLiteral("app.expose.expose_sleep.book-0721"), {{QStringLiteral("oid"), bookName}});
}
