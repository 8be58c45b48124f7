#include "business/home/main/base/theme/model/ThemeColor.h"

namespace {

using Palette = std::array<QRgb, AppThemeColors::kCount>;

// By style, then by slot.
constexpr std::array<Palette, AppThemeStyles::kCount> kPalettes = {{
    // light
    {0xFFFFFFFF, 0xFFF8F8F8, 0xFF323A41, 0xFF69757E, 0xFFEAEBEC, 0xFFEAEBEC, 0x4D69757E, 0xFFFFFFFF},
    // book
    {0xFFF6EFDB, 0xFFF6F1DB, 0xFF402F11, 0xFF402F11, 0x99C4C1B0, 0xFFEBE5CD, 0x4D402F11, 0xFFF6EFDB},
    // dark
    {0xFF10262F, 0xFF323A41, 0xFFCCD4DB, 0xFFCCD4DB, 0xFF5A6066, 0x33FFFFFF, 0x4DCCD4DB, 0xFF323A41},
    // comfortable
    {0xFFCBE2CC, 0xFFD5EAD6, 0xFF323A41, 0xFF69757E, 0xFFC9D0BE, 0xFFB2D8B1, 0x4D69757E, 0xFFCBE2CC},
}};

// The search hint before any theme is applied: the secondary text at half opacity.
constexpr QRgb kInitialHintColor = 0x8069757E;

} // namespace

ThemeColor::ThemeColor()
    : _colors(kPalettes[0])
{
    _colors[6] = kInitialHintColor;
}

void ThemeColor::updateColorData(AppThemeStyle style)
{
    _colors = kPalettes[static_cast<std::size_t>(style)];
}

QRgb ThemeColor::getListenColor(AppThemeColor slot) const
{
    return _colors[static_cast<std::size_t>(slot)];
}
