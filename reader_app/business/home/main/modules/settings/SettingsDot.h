#pragma once

#include <QString>

// Usage events of the settings panel.
class SettingsDot {
public:
    // A shortcut was recorded ("0") or the table was reset ("1"); `shortcutJson` is the table.
    static void evtkSetShortcutInSetting(const QString &ev, const QString &shortcutJson,
                                         const QString &bookName);
};
