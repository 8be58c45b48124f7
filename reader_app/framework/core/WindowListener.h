#pragma once

// Events of the top-level window. Every callback has an empty default, so a listener overrides
// only what it handles.
class WindowListener {
public:
    virtual ~WindowListener() = default;

    virtual void onWindowMoved() {}
    virtual void onWindowResized() {}
    virtual void onWindowFocus() {}
    virtual void onWindowBlur() {}
    virtual void onWindowMaximize() {}
    virtual void onWindowUnmaximize() {}
    virtual void onWindowMinimize() {}
    virtual void onWindowRestore() {}
    virtual void onWindowEnterFullScreen() {}
    virtual void onWindowLeaveFullScreen() {}
    // The window's device pixel ratio may have changed (another screen, another scale).
    virtual void onDpiChanged() {}
};
