#pragma once

#include <QString>
#include <QVariantMap>

#include <functional>

// Records a usage event. Events go to the tracking service once the backend client provides
// one; until then they are dropped.
class EventTracker {
public:
    using Sink = std::function<void(const QString &eventId, const QVariantMap &parameters)>;

    static void track(const QString &eventId, const QVariantMap &parameters = {});
    // Installs where events go; an empty sink drops them.
    static void setSink(Sink sink);
};
