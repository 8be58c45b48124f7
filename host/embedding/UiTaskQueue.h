#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace host {

// First-in first-out tasks run on the thread that created the queue (the UI thread, which is
// also the plug-ins' platform thread). `post` may be called from any thread. Tasks never run
// inside one another: a task that spins a nested event loop does not see later tasks run
// under it, they wait until it returns.
class UiTaskQueue {
public:
    UiTaskQueue();
    ~UiTaskQueue();
    UiTaskQueue(const UiTaskQueue &) = delete;
    UiTaskQueue &operator=(const UiTaskQueue &) = delete;

    void post(std::function<void()> task);

    // Runs what is queued now and what those tasks queue, until the queue is empty. For tests
    // and shutdown; ignored when called from inside a task.
    void runUntilIdle();

    std::size_t pending() const;

private:
    class Receiver;

    void scheduleLocked();
    void runBatch();

    mutable std::mutex _mutex;
    std::deque<std::function<void()>> _tasks;
    bool _scheduled = false;
    bool _running = false;
    std::unique_ptr<Receiver> _receiver;
};

} // namespace host
