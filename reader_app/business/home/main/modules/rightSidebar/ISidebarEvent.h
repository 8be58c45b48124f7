#pragma once

class ISidebarEvent {
public:
    virtual ~ISidebarEvent() = default;
    // Panel 0 chapters, 1 settings, 2 search.
    virtual void showStatusChanged(int index, bool shown) { (void)index; (void)shown; }
    virtual void sidebarWidthChanged(double width) { (void)width; }
};
