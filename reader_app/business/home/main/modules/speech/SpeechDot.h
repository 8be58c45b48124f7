#pragma once

#include <QString>

#include <optional>

// The speech controller's usage events.
class SpeechDot {
public:
    // ev: "1" a click that starts or resumes speech, "0" one that pauses it; oid: the book.
    static void evtkClickReadbookInApp(const QString &ev, const std::optional<QString> &oid);
};
