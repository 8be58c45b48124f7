#include "business/home/main/modules/sleep/SleepReminderViewModel.h"

#include "framework/core/Detached.h"
#include "system_plugin/SystemPlugin.h"

SleepReminderViewModel::SleepReminderViewModel()
{
    runDetached(SystemPlugin::instance().addListenerWillSleep(this),
                QStringLiteral("[SleepReminder] willSleepNotification failed: "));
}

void SleepReminderViewModel::willSleepNotification()
{
    // Pausing speech comes with the speech controller; nothing plays before it exists.
}
