#pragma once

#include <QRectF>

#include <functional>

// The window behaviour a page asks for while it is shown.
struct WindowSettings {
    // Where the window goes when the page has no saved bounds; empty: nowhere in particular.
    std::function<QRectF()> initialBounds;
    // Reopen at the bounds saved for this page, and save them whenever the window moves or is
    // resized.
    bool restoreSavedBounds = false;
    bool resizable = true;
    bool alwaysOnTop = false;
    // The window can be dragged by the page content.
    bool movable = true;
    // A framed window with a shadow; false: frameless, without shadow.
    bool frameShadow = true;

    // Title-bar style and system buttons of the macOS build; kept so pages can state them, but
    // they change nothing here.
    bool macTitleBarHidden = false;
    double titleBarHeight = 52;
    double titleBarLeft = 16;
    double fullScreenTitleBarHeight = 28;
    double fullScreenTitleBarLeft = 16;
    bool closeHidden = false;
    bool zoomHidden = false;
    bool miniaturizeHidden = false;
};
