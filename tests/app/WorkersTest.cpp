#include "framework/utils/Workers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

// Waits, at most ten seconds, until `ready` holds; answers whether it did.
bool awaitFor(std::mutex &mutex, std::condition_variable &changed, const std::function<bool()> &ready)
{
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(10), ready);
}

// The work runs while the caller goes on, not only once the caller waits for it; what it threw
// reaches the caller's wait.
TEST(AlongsideTest, TheWorkRunsBesideTheCallerAndItsFailureReachesTheWait)
{
    std::mutex mutex;
    std::condition_variable changed;
    bool started = false;
    Alongside work([&] {
        {
            const std::lock_guard lock(mutex);
            started = true;
        }
        changed.notify_all();
        throw std::runtime_error("the work failed");
    });
    EXPECT_TRUE(awaitFor(mutex, changed, [&] { return started; })) << "the work did not start before the wait";
    EXPECT_THROW(work.wait(), std::runtime_error);
    // Waiting again neither blocks nor throws the same failure twice.
    EXPECT_NO_THROW(work.wait());
}

// Tasks run off the caller's thread, one at a time and in the order given, also those given while
// another runs; `waitForIdle` returns only once all of them have ended, and destroying the worker
// runs what is still queued.
TEST(SerialWorkerTest, TasksRunOneAtATimeInOrderAndAllAreWaitedFor)
{
    constexpr int kTasks = 200;
    std::vector<int> order;
    std::atomic<int> running{0};
    std::atomic<int> overlaps{0};
    std::atomic<int> onCaller{0};
    const std::thread::id caller = std::this_thread::get_id();
    std::mutex mutex;
    std::condition_variable changed;
    bool firstMayEnd = false;
    const auto task = [&](int i) {
        return [&, i] {
            if (running.fetch_add(1) != 0)
                ++overlaps;
            if (std::this_thread::get_id() == caller)
                ++onCaller;
            if (i == 0)
                awaitFor(mutex, changed, [&] { return firstMayEnd; });
            order.push_back(i);
            running.fetch_sub(1);
        };
    };
    {
        SerialWorker worker;
        // The first task holds the worker while the rest are queued behind it.
        for (int i = 0; i < kTasks / 2; ++i)
            worker.start(task(i));
        {
            const std::lock_guard lock(mutex);
            firstMayEnd = true;
        }
        changed.notify_all();
        worker.waitForIdle();
        EXPECT_EQ(order.size(), size_t(kTasks / 2));
        for (int i = kTasks / 2; i < kTasks; ++i)
            worker.start(task(i));
    }
    ASSERT_EQ(order.size(), size_t(kTasks));
    for (int i = 0; i < kTasks; ++i)
        EXPECT_EQ(order[i], i);
    EXPECT_EQ(overlaps.load(), 0);
    EXPECT_EQ(onCaller.load(), 0);
}

} // namespace
