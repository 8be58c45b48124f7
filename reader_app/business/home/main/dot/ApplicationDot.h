#pragma once

#include "framework/core/WindowListener.h"

#include <QString>

// Tracks the application-wide usage events: the start, focus changes and the user's window
// actions. One instance, made at start-up, listens to the window for the rest of the run.
class ApplicationDot : public WindowListener {
public:
    // Makes the instance once, listens to the window and records the start.
    static void prepare();

    static void evtkStartInApp();
    static void evtkClickFocusInApp(const QString &ev, const QString &od);
    static void evtkClickWindowInTopMenu(const QString &ev);

    void onWindowFocus() override;
    void onWindowBlur() override;
    void onWindowEnterFullScreen() override;
    void onWindowMinimize() override;
    void onWindowResized() override;

private:
    static void focusChanged(bool focused);
};
