#pragma once

#include "embedding/CommandLine.h"

namespace host {

// Whether a display can be opened for this launch: Qt's application object ends the process
// (SIGABRT) when it cannot open one, so a launch asks first. The platforms are those Qt tries: the
// one asked for (-platform, else QT_QPA_PLATFORM, a list in order), else X11, and Wayland in a
// Wayland session. X11 and Wayland are asked by connecting to them as Qt does; any other
// platform (offscreen, vnc) needs no display here and is left to Qt.
bool canOpenDisplay(const CommandLine &line);

} // namespace host
