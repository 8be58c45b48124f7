#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>

#include <optional>

// Records a usage event: an id of page, action, name and dated suffix joined with dots
// ("setting.set.set_read.book-0607") and the caller's parameters, in their order.
class EventTracker {
public:
    using Params = QList<QPair<QString, QVariant>>;

    // Returns at once; never fails. Ids of fewer than three parts are dropped.
    static void track(const QString &eventId);
    static void track(const QString &eventId, const Params &params);
};
