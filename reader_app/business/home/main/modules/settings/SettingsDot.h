#pragma once

#include <QString>

class BusinessDelegator;

// Usage events of the settings panel. A missing book name, voice id or speaker id is sent as "".
class SettingsDot {
public:
    // A shortcut was recorded ("0") or the table was reset ("1"); `shortcutJson` is the table.
    static void evtkSetShortcutInSetting(const QString &ev, const QString &shortcutJson,
                                         const QString &bookName);
    // `themeName` as the theme section shows it ("夜间").
    static void evtkSetThemeInSetting(const QString &themeName, const QString &bookName);
    // The reading settings changed ("0") or were reset ("1"); `settingsJson` holds them.
    static void evtkSetReadInSetting(const QString &ev, const QString &settingsJson, const QString &bookName);
    static void evtkClickVoiceAllInSetting(const QString &bookName);
    static void evtkClickVoiceInSetting(const QString &voiceId, const QString &bookName);
    // Rates as text ("1.0", "0.75").
    static void evtkChooseSpeedInSetting(const QString &newRate, const QString &oldRate,
                                         const QString &bookName, const QString &speakerId);
    static void evtkClickSignInInSetting();

    // The display name of the book the reader data holds (its custom name, else its name), or ""
    // without one.
    static QString readingBookName(BusinessDelegator *registry);
};
