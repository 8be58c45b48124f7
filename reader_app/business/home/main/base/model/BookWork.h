#pragma once

#include <QCoroTask>

#include <functional>

// Runs whole-book work on the worker pool so none of it stalls the UI thread. The job hands its
// results back through what it captures; an exception it throws is rethrown to the awaiter. The
// awaiter, on the UI thread, resumes there once the job has ended and the worker has let go of
// it; what the job wrote crosses over through the UI task queue's mutex.
// g++ 12 destroys a temporary that lives across a co_await twice, so neither the job nor the
// awaited object is a temporary of the awaited expression: callers pass a named job.
class BookWork {
public:
    static QCoro::Task<void> run(const std::function<void()> &job);
};
