#include "business/home/main/base/model/BookWork.h"

#include "business/index/Index.h"
#include "framework/utils/HeapTrim.h"
#include "framework/utils/Workers.h"

#include "embedding/UiTaskQueue.h"

#include <condition_variable>
#include <coroutine>
#include <deque>
#include <exception>
#include <mutex>
#include <utility>

namespace {

struct Disposals {
    std::mutex mutex;
    std::condition_variable ended;
    std::deque<std::function<void()>> queued;
    // Disposals taken from the queue that have not ended (their trim included).
    int running = 0;
    std::function<void()> waitingHook;
};

Disposals &disposals()
{
    // Never destroyed: at the end of the run a worker may still be disposing of a tree until the
    // pool is joined, which happens after a static made later than the pool would be gone.
    static Disposals *const shared = new Disposals;
    return *shared;
}

// Runs the queued disposals on this thread, whichever worker the queue was meant for: a job
// waiting for them must never wait for a task queued behind it on a busy pool.
void disposeQueued()
{
    Disposals &d = disposals();
    std::unique_lock lock(d.mutex);
    if (d.queued.empty())
        return;
    std::deque<std::function<void()>> taken;
    taken.swap(d.queued);
    ++d.running;
    lock.unlock();
    for (std::function<void()> &destroy : taken) {
        destroy();
        destroy = nullptr;
    }
    // A tree's objects lie among longer-lived blocks; the allocator would keep their pages.
    trimHeap();
    lock.lock();
    --d.running;
    d.ended.notify_all();
}

// Returns once no disposal begun before is queued or running.
void settleDisposals()
{
    Disposals &d = disposals();
    for (;;) {
        disposeQueued();
        std::unique_lock lock(d.mutex);
        if (!d.queued.empty())
            continue;
        if (d.running == 0)
            return;
        if (const std::function<void()> hook = d.waitingHook) {
            lock.unlock();
            hook();
            lock.lock();
        }
        d.ended.wait(lock, [&d] { return d.running == 0 || !d.queued.empty(); });
    }
}

struct JobHooks {
    std::mutex mutex;
    std::function<void()> start;
    std::function<void()> handedBack;
};

JobHooks &jobHooks()
{
    static JobHooks *const shared = new JobHooks;
    return *shared;
}

void runJobHook(std::function<void()> JobHooks::*which)
{
    std::function<void()> hook;
    {
        JobHooks &hooks = jobHooks();
        const std::lock_guard lock(hooks.mutex);
        hook = hooks.*which;
    }
    if (hook)
        hook();
}

class JobDone {
public:
    explicit JobDone(const std::function<void()> &job) : _job(job) {}

    bool await_ready() const noexcept { return false; }

    void await_suspend(std::coroutine_handle<> awaiter)
    {
        // The suspended frame outlives the worker's part: only the UI task, run before the
        // resumption, writes into it.
        std::exception_ptr *const failure = &_failure;
        Index::workerPool().start([job = _job, awaiter, failure]() mutable {
            std::exception_ptr thrown;
            try {
                settleDisposals();
                runJobHook(&JobHooks::start);
                job();
            } catch (...) {
                thrown = std::current_exception();
            }
            job = nullptr;
            // Moved, so the exception goes on the UI thread: the count that would order its
            // release here after the UI thread's last read is kept inside libstdc++, where
            // ThreadSanitizer does not see it.
            Index::uiTasks().post([awaiter, failure, thrown = std::move(thrown)] {
                *failure = thrown;
                awaiter.resume();
            });
            runJobHook(&JobHooks::handedBack);
        });
    }

    void await_resume()
    {
        if (_failure)
            std::rethrow_exception(std::exchange(_failure, nullptr));
    }

private:
    const std::function<void()> &_job;
    std::exception_ptr _failure;
};

} // namespace

void BookWork::dispose(std::function<void()> destroy)
{
    {
        Disposals &d = disposals();
        const std::lock_guard lock(d.mutex);
        d.queued.push_back(std::move(destroy));
    }
    Index::startOnWorkers(disposeQueued);
}

void BookWork::setWaitingForDisposalForTest(std::function<void()> hook)
{
    Disposals &d = disposals();
    const std::lock_guard lock(d.mutex);
    d.waitingHook = std::move(hook);
}

void BookWork::setJobStartForTest(std::function<void()> hook)
{
    JobHooks &hooks = jobHooks();
    const std::lock_guard lock(hooks.mutex);
    hooks.start = std::move(hook);
}

void BookWork::setHandedBackForTest(std::function<void()> hook)
{
    JobHooks &hooks = jobHooks();
    const std::lock_guard lock(hooks.mutex);
    hooks.handedBack = std::move(hook);
}

QCoro::Task<void> BookWork::run(const std::function<void()> &job)
{
    // Named before the co_await: see the header.
    JobDone done(job);
    co_await done;
}
