#pragma once

#include "business/home/main/base/theme/utils/AppThemeColor.h"
#include "business/home/main/base/theme/utils/AppThemeStyle.h"

#include <QRgb>

#include <array>

// One theme's palette: a 32-bit ARGB colour per slot. A new palette is the light one with a
// lighter hint colour until its first `updateColorData`.
class ThemeColor {
public:
    ThemeColor();

    void updateColorData(AppThemeStyle style);
    QRgb getListenColor(AppThemeColor slot) const;

    QRgb color1() const { return _colors[0]; }
    QRgb color2() const { return _colors[1]; }
    QRgb color3() const { return _colors[2]; }
    QRgb color4() const { return _colors[3]; }
    QRgb color5() const { return _colors[4]; }
    QRgb color6() const { return _colors[5]; }
    QRgb color7() const { return _colors[6]; }
    QRgb color8() const { return _colors[7]; }

    bool operator==(const ThemeColor &other) const = default;

private:
    std::array<QRgb, AppThemeColors::kCount> _colors;
};
