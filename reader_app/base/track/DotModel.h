#pragma once

#include "base/track/EventTracker.h"

#include <QString>

#include <optional>

// One queued usage event and its text form, the dot text.
class DotModel {
public:
    QString tid;
    QString ec;
    QString ea;
    std::optional<QString> of;
    qint64 dt = 0;
    QString ct;
    std::optional<EventTracker::Params> params;
    QString sid;
    QString asid;

    // "tid=…&dt=…&sid=…&asid=…&of=…&ec=…&ea=…&ct=…" and then the parameters, with "el"
    // set to "user" when absent. Nothing is escaped.
    QString getDot() const;
    // Appends "key=value" (after "&" unless `text` is empty); nothing for an empty key, or a
    // value that is none or empty.
    static void append(QString &text, const QString &key, const std::optional<QString> &value);
};
