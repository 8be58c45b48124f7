#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace test_support {

// One side of an ordering between threads: the thread under test tells when it began and waits
// until the test lets it go. Keep it where a thread left running by a failed test still finds it
// (shared, or in the fixture that outlives the thread).
struct Hold {
    std::mutex mutex;
    std::condition_variable changed;
    bool began = false;
    bool mayEnd = false;

    void begin()
    {
        std::unique_lock lock(mutex);
        began = true;
        changed.notify_all();
        changed.wait(lock, [this] { return mayEnd; });
    }
    bool waitUntilBegun()
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(10), [this] { return began; });
    }
    void release()
    {
        {
            const std::lock_guard lock(mutex);
            mayEnd = true;
        }
        changed.notify_all();
    }
};

} // namespace test_support
