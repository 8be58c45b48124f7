/*
 * Hands each event, with or without parameters, to the single tracking service, which queues it.
 */
#include "base/track/EventTracker.h"

#include "base/track/EventTrackService.h"

void EventTracker::track(const QString &eventId)
{
    EventTrackService::instance().addDot(eventId, std::nullopt);
}

void EventTracker::track(const QString &eventId, const Params &params)
{
    EventTrackService::instance().addDot(eventId, params);
}
