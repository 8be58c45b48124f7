#pragma once

class ISidebarInterface {
public:
    virtual ~ISidebarInterface() = default;
    // -1 while hidden, else the panel shown: 0 chapters, 1 settings, 2 search.
    virtual int shownIndex() const = 0;
    // Shows the panel, or hides the sidebar when that panel is the one shown.
    virtual void showOrHide(int index) = 0;
    // Hides the sidebar when that panel is the one shown.
    virtual void hide(int index) = 0;
};
