#pragma once

#include <QString>

// The idle reminder's tracking event: the reminder was shown, for the book being read.
class SleepReminderDot {
public:
    static void exposeSleep(const QString &bookName);
};
