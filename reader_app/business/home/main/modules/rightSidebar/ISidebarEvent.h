#pragma once

// Broadcast by the right sidebar to every registered view model that implements it.
class ISidebarEvent {
public:
    virtual ~ISidebarEvent() = default;
    // Panel 0 chapters, 1 settings, 2 search. A panel left by switching straight to another gets
    // no message, and no message carries -1.
    virtual void showStatusChanged(int index, bool shown) { (void)index; (void)shown; }
    virtual void sidebarWidthChanged(double width) { (void)width; }
};
