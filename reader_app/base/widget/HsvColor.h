#pragma once

// A colour as alpha, hue (0 to 360 degrees), saturation and value (0 to 1).
struct HsvColor {
    double alpha = 0.0;
    double hue = 0.0;
    double saturation = 0.0;
    double value = 0.0;

    bool operator==(const HsvColor &) const = default;
};
