#pragma once

#include <QObject>

// Which way a slider runs; QML reads `SliderDirections.horizontal` and `SliderDirections.vertical`.
namespace SliderDirections {
Q_NAMESPACE
enum SliderDirection { horizontal, vertical };
Q_ENUM_NS(SliderDirection)
} // namespace SliderDirections

using SliderDirection = SliderDirections::SliderDirection;
