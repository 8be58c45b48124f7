#pragma once

#include <QString>

// The one log call of the application code: each message becomes one line on standard output,
// unchanged (callers put their module prefix, such as "[Request]", into the text and never a
// secret). Its first call starts the log channel once.
class Console {
public:
    static void log(const QString &message);
};
