#include "base/track/EventTracker.h"

namespace {
EventTracker::Sink &sink()
{
    static EventTracker::Sink installed;
    return installed;
}
} // namespace

void EventTracker::track(const QString &eventId, const QVariantMap &parameters)
{
    if (sink())
        sink()(eventId, parameters);
}

void EventTracker::setSink(Sink newSink)
{
    sink() = std::move(newSink);
}
