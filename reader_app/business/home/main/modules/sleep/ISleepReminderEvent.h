#pragma once

#include <functional>

// Sent by the idle reminder when a page other than the main page is shown: that page shows its
// own compact reminder and calls `close` once, when the reminder is dismissed.
class ISleepReminderEvent {
public:
    virtual ~ISleepReminderEvent() = default;
    virtual void showSleepTip(std::function<void()> close) { (void)close; }
};
