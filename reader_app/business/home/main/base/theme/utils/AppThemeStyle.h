#pragma once

#include <QObject>

// The four colour themes, in the order of their stored index.
namespace AppThemeStyles {
Q_NAMESPACE
// QML reads it as `AppThemeStyles.AppThemeStyle.dark` (QML takes lower-case names after a
// type for properties, so only the scoped form reaches them).
enum class AppThemeStyle { light, book, dark, comfortable };
Q_ENUM_NS(AppThemeStyle)

inline constexpr int kCount = 4;
} // namespace AppThemeStyles

using AppThemeStyle = AppThemeStyles::AppThemeStyle;
