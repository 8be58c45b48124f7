#include "framework/utils/Workers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <set>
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

namespace {

// Tasks go side by side up to the pool's threads; the rest wait for a free one and are taken in
// the order given, all off the caller's thread.
TEST(WorkerPoolTest, TasksRunSideBySideUpToItsThreadsAndTheRestWaitInOrder)
{
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<int> started;
    std::vector<std::thread::id> threads;
    bool mayEnd[4] = {};
    bool firstSawSecond = false;
    const auto startedHas = [&](int i) { return std::find(started.begin(), started.end(), i) != started.end(); };
    WorkerPool pool(2);
    // Whichever way the test leaves, the tasks end before the pool joins them.
    struct Release {
        std::mutex &mutex;
        std::condition_variable &changed;
        bool (&mayEnd)[4];
        ~Release()
        {
            {
                const std::lock_guard lock(mutex);
                std::fill(std::begin(mayEnd), std::end(mayEnd), true);
            }
            changed.notify_all();
        }
    } release{mutex, changed, mayEnd};
    for (int i = 0; i < 4; ++i) {
        pool.start([&, i] {
            std::unique_lock lock(mutex);
            started.push_back(i);
            threads.push_back(std::this_thread::get_id());
            changed.notify_all();
            if (i == 0)
                firstSawSecond = changed.wait_for(lock, std::chrono::seconds(10), [&] { return startedHas(1); });
            changed.wait(lock, [&] { return mayEnd[i]; });
        });
    }
    ASSERT_TRUE(awaitFor(mutex, changed, [&] { return started.size() == 2; }));
    {
        const std::lock_guard lock(mutex);
        // Both threads are held: the third task cannot have begun.
        EXPECT_FALSE(startedHas(2));
        mayEnd[1] = true;
    }
    changed.notify_all();
    ASSERT_TRUE(awaitFor(mutex, changed, [&] { return started.size() == 3; }));
    {
        const std::lock_guard lock(mutex);
        EXPECT_EQ(started.back(), 2);
        mayEnd[0] = mayEnd[2] = mayEnd[3] = true;
    }
    changed.notify_all();
    pool.waitForIdle();
    EXPECT_TRUE(firstSawSecond) << "the first two tasks did not run side by side";
    ASSERT_EQ(started.size(), 4u);
    EXPECT_EQ(started[3], 3);
    for (const std::thread::id thread : threads)
        EXPECT_NE(thread, std::this_thread::get_id());
    EXPECT_EQ(std::set<std::thread::id>(threads.begin(), threads.end()).size(), 2u);
}

// Stopping (as the app does when it quits) drops the tasks not begun, releasing what they hold,
// and returns only once the running one has ended; a task given afterwards runs on the caller.
TEST(WorkerPoolTest, StopDropsWhatHasNotBegunAndWaitsForWhatRuns)
{
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        bool runningStarted = false;
        bool runningMayEnd = false;
        bool runningEnded = false;
        bool queuedRan = false;
        bool queuedDropped = false;
        bool stopReturned = false;
        bool endedBeforeStopReturned = false;
    };
    const auto state = std::make_shared<State>();
    // Tells the state when the queued task's captures go.
    struct DropNotice {
        explicit DropNotice(std::shared_ptr<State> s) : state(std::move(s)) {}
        std::shared_ptr<State> state;
        ~DropNotice()
        {
            const std::lock_guard lock(state->mutex);
            state->queuedDropped = true;
            state->changed.notify_all();
        }
    };
    WorkerPool pool(1);
    pool.start([state] {
        std::unique_lock lock(state->mutex);
        state->runningStarted = true;
        state->changed.notify_all();
        state->changed.wait(lock, [&] { return state->runningMayEnd; });
        state->runningEnded = true;
    });
    ASSERT_TRUE(awaitFor(state->mutex, state->changed, [&] { return state->runningStarted; }));
    {
        auto notice = std::make_shared<DropNotice>(state);
        pool.start([state, notice] {
            const std::lock_guard lock(state->mutex);
            state->queuedRan = true;
        });
    }
    std::thread stopper([&pool, state] {
        pool.stop();
        const std::lock_guard lock(state->mutex);
        state->endedBeforeStopReturned = state->runningEnded;
        state->stopReturned = true;
        state->changed.notify_all();
    });
    const bool dropped = awaitFor(state->mutex, state->changed, [&] { return state->queuedDropped; });
    {
        const std::lock_guard lock(state->mutex);
        // The running task is held: the stop cannot have returned.
        EXPECT_FALSE(state->stopReturned);
        state->runningMayEnd = true;
    }
    state->changed.notify_all();
    stopper.join();
    EXPECT_TRUE(dropped);
    EXPECT_TRUE(state->endedBeforeStopReturned);
    EXPECT_FALSE(state->queuedRan);

    std::thread::id ranOn;
    pool.start([&] { ranOn = std::this_thread::get_id(); });
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    pool.waitForIdle();
}

} // namespace
