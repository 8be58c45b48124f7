#pragma once

#include <QObject>

// The eight slots of a theme palette.
namespace AppThemeColors {
Q_NAMESPACE
// QML reads it as `AppThemeColors.AppThemeColor.color3`.
enum class AppThemeColor { color1, color2, color3, color4, color5, color6, color7, color8 };
Q_ENUM_NS(AppThemeColor)

inline constexpr int kCount = 8;
} // namespace AppThemeColors

using AppThemeColor = AppThemeColors::AppThemeColor;
