#pragma once

// A colour as alpha, hue (0 to 360 degrees), saturation and lightness (0 to 1).
struct HslColor {
    double alpha = 0.0;
    double hue = 0.0;
    double saturation = 0.0;
    double lightness = 0.0;

    bool operator==(const HslColor &) const = default;
};
