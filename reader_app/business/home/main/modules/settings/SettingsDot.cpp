#include "business/home/main/modules/settings/SettingsDot.h"

#include "base/track/EventTracker.h"

void SettingsDot::evtkSetShortcutInSetting(const QString &ev, const QString &shortcutJson,
                                           const QString &bookName)
{
    EventTracker::track(QStringLiteral("setting.set.set_shortcut.book-0607"),
                        {{QStringLiteral("ev"), ev},
                         {QStringLiteral("od"), shortcutJson},
                         {QStringLiteral("oid"), bookName}});
}
