#pragma once

#include <QObject>

namespace PaletteTypes {
Q_NAMESPACE
// The layouts of the colour picker's area; the application uses `hsvWithHue`.
enum class PaletteType {
    hsv,
    hsvWithHue,
    hsvWithValue,
    hsvWithSaturation,
    hsl,
    hslWithHue,
    hslWithLightness,
    hslWithSaturation,
    rgbWithBlue,
    rgbWithGreen,
    rgbWithRed,
    hueWheel,
};
Q_ENUM_NS(PaletteType)
} // namespace PaletteTypes

using PaletteType = PaletteTypes::PaletteType;
