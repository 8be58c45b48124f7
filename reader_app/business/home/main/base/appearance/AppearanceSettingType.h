#pragma once

// The four sliders of the reading section, in their order.
enum class AppearanceSettingType { fontSize, letterSpacing, rowSpacing, margin };
