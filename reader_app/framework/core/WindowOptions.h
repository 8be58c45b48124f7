#pragma once

#include <QSizeF>

// How the window is to look when it is first made ready.
struct WindowOptions {
    QSizeF size;
    bool center = false;
    // Empty: no minimum.
    QSizeF minimumSize;
    bool skipTaskbar = false;
    // The application draws its own title bar.
    bool titleBarHidden = false;
};
