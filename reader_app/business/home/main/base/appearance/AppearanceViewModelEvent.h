#pragma once

// Told, in registration order, when the reader's appearance changes.
class AppearanceViewModelEvent {
public:
    virtual ~AppearanceViewModelEvent() = default;
    // A size, spacing or margin changed, or the settings were loaded.
    virtual void onAppearanceSettingsChanged() {}
    virtual void doubleModeStatusChanged(bool enabled) { (void)enabled; }
};
