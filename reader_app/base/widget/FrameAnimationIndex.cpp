#include "base/widget/FrameAnimationIndex.h"

#include <algorithm>
#include <cmath>

int FrameAnimationIndex::frameAt(double position, int frameCount)
{
    if (frameCount <= 1)
        return 0;
    const double value = std::clamp(position, 0.0, 1.0) * (frameCount - 1);
    // The small margin keeps 0.9999999 (a tick's rounding) from hiding the frame just reached.
    return int(std::floor(value + 1e-9)) % frameCount;
}
