/*
 * Maps pointer coordinates to thumb positions and values from 0 to 1 to filled lengths and thumb
 * offsets; a vertical slider's value grows upward.
 */
#include "base/widget/SliderGeometry.h"

#include <algorithm>

double SliderGeometry::clampPosition(double coordinate, double trackLength)
{
    if (!(trackLength > 0))
        return 0;
    return std::clamp(coordinate, 0.0, trackLength);
}

double SliderGeometry::percentage(double position, double trackLength, int direction)
{
    if (!(trackLength > 0))
        return 0;
    const double clamped = std::clamp(position, 0.0, trackLength);
    // Example: track 200, vertical, position 50: (200 − 50) / 200 = 0.75.
    return direction == SliderDirections::vertical ? (trackLength - clamped) / trackLength : clamped / trackLength;
}

double SliderGeometry::filledLength(double value, double trackLength)
{
    return std::clamp(value, 0.0, 1.0) * std::max(trackLength, 0.0);
}

double SliderGeometry::thumbOffset(double value, double trackLength, double thumbLength, int direction)
{
    const double fraction = std::clamp(value, 0.0, 1.0);
    const double room = std::max(trackLength - thumbLength, 0.0);
    // Only the track minus the thumb is room, so value 1 leaves the thumb flush with the end;
    // track 200, thumb 20, vertical value 0.25 gives 0.75 × 180 = 135.
    return (direction == SliderDirections::vertical ? 1 - fraction : fraction) * room;
}
