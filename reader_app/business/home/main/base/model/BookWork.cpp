#include "business/home/main/base/model/BookWork.h"

#include "business/index/Index.h"

#include <QCoroFuture>
#include <QtConcurrent>

#include <exception>

QCoro::Task<void> BookWork::run(const std::function<void()> &job)
{
    // Named before the co_await: see the header.
    QFuture<std::exception_ptr> future = QtConcurrent::run(&Index::workerPool(), [job]() {
        try {
            job();
        } catch (...) {
            return std::current_exception();
        }
        return std::exception_ptr();
    });
    const std::exception_ptr failure = co_await future;
    if (failure)
        std::rethrow_exception(failure);
}
