#pragma once

#include "base/widget/HslColor.h"
#include "base/widget/HsvColor.h"
#include "base/widget/PaletteType.h"
#include "base/widget/TrackType.h"

#include <QtGlobal>

// The colour picker's arithmetic: conversions between ARGB (0xAARRGGBB), HSV and HSL, and what a
// pointer on the area or a slider makes of the current colour.
class ColorPickerUtils {
public:
    // The slider's track runs from this far in from either end.
    static constexpr double kTrackInset = 15.0;

    static HsvColor argbToHsv(quint32 argb);
    static quint32 hsvToArgb(const HsvColor &hsv);
    static HslColor argbToHsl(quint32 argb);
    static quint32 hslToArgb(const HslColor &hsl);
    static HslColor hsvToHsl(const HsvColor &hsv);
    static HsvColor hslToHsv(const HslColor &hsl);
    // Whether a mark on this colour should be white rather than black.
    static bool useWhiteForeground(quint32 argb);

    // The slider beside the area for a layout.
    static TrackType sliderTrackType(PaletteType paletteType);

    // A pointer at (`x`, `y`) on an area of `width` by `height`; clamped to the area.
    static HsvColor areaColor(PaletteType paletteType, const HsvColor &hsv, double x, double y,
                              double width, double height);
    // A pointer at local `x` on a slider `width` wide. Answers the colour unchanged while the
    // slider is too narrow to have a track.
    static HsvColor sliderColor(TrackType trackType, const HsvColor &hsv, double x, double width);
    // Where the thumb stands on a slider `width` wide, from its left edge.
    static double thumbPosition(TrackType trackType, const HsvColor &hsv, double width);
};
