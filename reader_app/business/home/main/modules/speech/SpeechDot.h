#pragma once

#include "business/home/main/modules/settings/model/ShortcutModel.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <optional>

// The speech controller's usage events.
class SpeechDot {
public:
    // ev: "1" a click that starts or resumes speech, "0" one that pauses it; oid: the book.
    static void evtkClickReadbookInApp(const QString &ev, const std::optional<QString> &oid);
    // A speech shortcut, with the readable text of the keys bound to the action now. Completes
    // once the event is queued; a keyboard channel failure is logged and sends nothing.
    static QCoro::Task<void> shortcutDot(QStringList actionId, std::optional<QString> bookName,
                                         ShortcutModel table);
};
