#pragma once

#include "base/widget/SliderDirection.h"

#include <QObject>

// Where a slider's thumb sits and what value it stands for. A track of no length (not laid out
// yet) maps everything to 0 instead of dividing by it.
class SliderGeometry : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // The thumb position along the track (0 at the start, the top for a vertical slider) of a
    // pointer coordinate, clamped to the track.
    Q_INVOKABLE static double clampPosition(double coordinate, double trackLength);
    // The value 0..1 of a thumb position: left to right, or bottom to top.
    Q_INVOKABLE static double percentage(double position, double trackLength, int direction);
    Q_INVOKABLE static bool isVertical(int direction) { return direction == SliderDirections::vertical; }
    // The filled length of the track for a value.
    Q_INVOKABLE static double filledLength(double value, double trackLength);
    // Where the thumb's box begins along the track (its left, or its top) for a value: from
    // flush with the start to flush with the end, so that the whole thumb lies on the slider,
    // where its presses are the slider's, at either end.
    Q_INVOKABLE static double thumbOffset(double value, double trackLength, double thumbLength, int direction);
};
