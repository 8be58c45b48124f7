#pragma once

// What the right sidebar offers the others, found through the page's registry.
class ISidebarInterface {
public:
    virtual ~ISidebarInterface() = default;
    // -1 while hidden, else the panel shown: 0 chapters, 1 settings, 2 search. Already the new
    // value when `showOrHide` or `hide` returns.
    virtual int shownIndex() const = 0;
    // The panel's width in logical pixels.
    virtual double sideBarWidth() const = 0;
    // Shows the panel, or hides the sidebar when that panel is the one shown.
    virtual void showOrHide(int index) = 0;
    // Hides the sidebar when that panel is the one shown; otherwise nothing.
    virtual void hide(int index) = 0;
};
