#pragma once

#include "framework/bind/BaseChangeNotifier.h"
#include "system_plugin/SystemPluginEventListener.h"

// The idle reminder. From its creation on it hears the computer's suspend notice.
// Application-wide: made at its first lookup and kept for the run.
class SleepReminderViewModel : public BaseChangeNotifier, public SystemPluginEventListener {
    Q_OBJECT

public:
    SleepReminderViewModel();

    void willSleepNotification() override;
};
