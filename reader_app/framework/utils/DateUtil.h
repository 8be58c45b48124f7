#pragma once

#include <QtGlobal>

// Millisecond timestamps.
class DateUtil {
public:
    // The current time of the current time source, in whole milliseconds since the Unix epoch.
    static qint64 getNowDateMs();
    // Brings a timestamp to 13 decimal characters: a shorter decimal text is padded with "0"
    // at the end (10-digit seconds become milliseconds), a longer one cut to its first 13
    // characters (microseconds become milliseconds); 13 characters stay as they are.
    static qint64 convertTo13DigitsUnixTimestamp(qint64 value);
};
