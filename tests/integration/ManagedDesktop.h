#pragma once

// A private screen with a window manager, for the tests of the window's moves, sizes and states.

#include "AppProcess.h"
#include "OwnDisplay.h"

#include <QString>

#include <gtest/gtest.h>

#include <optional>

namespace managed_desktop {

// Starts `desktop` on a screen of Xvfb's form ("1600x1000x24") with openbox on it; why not, when
// it cannot be had.
inline testing::AssertionResult start(std::optional<own_display::Display> &desktop, const QString &screen)
{
    const QString missing = app_process::missingForDesktop({"xdotool", "Xvfb", "openbox", "xprop"});
    if (!missing.isEmpty())
        return testing::AssertionFailure() << missing.toStdString();
    desktop.emplace(screen, true);
    if (desktop->name.isEmpty())
        return testing::AssertionFailure() << "the private X server did not start: " << desktop->failure.toStdString();
    if (!desktop->running)
        return testing::AssertionFailure() << desktop->failure.toStdString();
    return testing::AssertionSuccess();
}

} // namespace managed_desktop
