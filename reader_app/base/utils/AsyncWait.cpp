#include "base/utils/AsyncWait.h"

#include "framework/core/TimeSource.h"

#include <coroutine>
#include <memory>

namespace {

struct CallbackAwaiter {
    std::function<void(AsyncWait::Resume)> start;

    bool await_ready() const { return false; }
    void await_suspend(std::coroutine_handle<> waiting)
    {
        start([waiting] { waiting.resume(); });
    }
    void await_resume() {}
};

} // namespace

QCoro::Task<void> AsyncWait::until(std::function<void(Resume resume)> start)
{
    // A named awaiter: g++ 12 destroys temporaries inside a co_await expression twice.
    CallbackAwaiter awaiter{std::move(start)};
    co_await awaiter;
}

QCoro::Task<void> AsyncWait::delay(qint64 ms)
{
    auto timer = std::make_shared<Timer>();
    // Named, not a temporary inside the co_await expression (g++ 12 destroys those twice).
    std::function<void(Resume)> start = [timer, ms](Resume resume) { timer->start(ms, resume); };
    co_await until(std::move(start));
}
