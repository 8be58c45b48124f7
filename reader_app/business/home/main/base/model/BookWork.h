#pragma once

#include <QCoroTask>

#include <functional>

// Runs whole-book work on the worker pool so none of it stalls the UI thread. The job hands its
// results back through what it captures; an exception it throws is rethrown to the awaiter.
// g++ 12 destroys a temporary that lives across a co_await twice, so neither the job nor the
// future is a temporary of the awaited expression: callers pass a named job.
class BookWork {
public:
    static QCoro::Task<void> run(const std::function<void()> &job);
};
