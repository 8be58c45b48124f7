#pragma once

// Which frame of a flip-book shows at a position from 0 to 1 of a pass: the position mapped
// onto 0 .. n - 1, its whole part, modulo n. The last frame thus shows only at the end.
class FrameAnimationIndex {
public:
    static int frameAt(double position, int frameCount);
};
