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

struct JobStart {
    std::mutex mutex;
    std::function<void()> hook;
};

JobStart &jobStart()
{
    static JobStart *const shared = new JobStart;
    return *shared;
}

void runJobStartHook()
{
    std::function<void()> hook;
    {
        JobStart &start = jobStart();
        const std::lock_guard lock(start.mutex);
        hook = start.hook;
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
                runJobStartHook();
                job();
            } catch (...) {
                thrown = std::current_exception();
            }
            job = nullptr;
            Index::uiTasks().post([awaiter, failure, thrown] {
                *failure = thrown;
                awaiter.resume();
            });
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
    JobStart &start = jobStart();
    const std::lock_guard lock(start.mutex);
    start.hook = std::move(hook);
}

QCoro::Task<void> BookWork::run(const std::function<void()> &job)
{
    // Named before the co_await: see the header.
    JobDone done(job);
    co_await done;
}
