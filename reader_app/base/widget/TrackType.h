#pragma once

#include <QObject>

namespace TrackTypes {
Q_NAMESPACE
// The component a colour picker slider edits.
enum class TrackType { hue, saturation, saturationForHSL, value, lightness, red, green, blue, alpha };
Q_ENUM_NS(TrackType)
} // namespace TrackTypes

using TrackType = TrackTypes::TrackType;
