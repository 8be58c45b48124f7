#pragma once

// What the appearance offers the reader.
class AppearanceViewModelInterface {
public:
    virtual ~AppearanceViewModelInterface() = default;
    // How large the text will be on screen, computed at each call; the reader keeps to one
    // page above 3.
    virtual double estimateScaleRatio() const = 0;
    // Closes the font list.
    virtual void hiddenFontSelect() = 0;
};
