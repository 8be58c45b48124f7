#include "business/home/main/base/model/BookWork.h"

#include "business/index/Index.h"
#include "framework/utils/Workers.h"

#include "embedding/UiTaskQueue.h"

#include <coroutine>
#include <exception>
#include <utility>

namespace {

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

QCoro::Task<void> BookWork::run(const std::function<void()> &job)
{
    // Named before the co_await: see the header.
    JobDone done(job);
    co_await done;
}
