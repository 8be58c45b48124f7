#pragma once

// Keeps the display from blanking. `keepOn` and `release` may be called any number of times in
// any order: the lock is held at most once, and released once it is no longer wanted.
class DisplayWakeLock {
public:
    virtual ~DisplayWakeLock() = default;
    virtual void keepOn() = 0;
    virtual void release() = 0;
};
