#pragma once

#include <QString>

// The mini window's tracking events. Absent values are sent as "".
class FloatDot {
public:
    static void clickWindow(const QString &bookName);
    // `pausing`: the tap paused speech that was playing.
    static void clickReadBook(bool pausing, const QString &bookName);
    static void chooseSpeed(const QString &newRate, const QString &oldRate, const QString &bookName,
                            const QString &speakerId);
    static void clickVoice(const QString &voiceId, const QString &bookName);
    static void clickVoiceMore(const QString &bookName);
};
