#pragma once

#include <QCoroTask>

#include <functional>

// Runs whole-book work on the worker pool so none of it stalls the UI thread. The job hands its
// results back through what it captures; an exception it throws is rethrown to the awaiter. The
// awaiter, on the UI thread, resumes there once the job has ended and the worker has let go of
// it; what the job wrote crosses over through the UI task queue's mutex.
// g++ 12 destroys a temporary that lives across a co_await twice, so neither the job nor the
// awaited object is a temporary of the awaited expression: callers pass a named job.
// A book's tree (hundreds of thousands of objects) is destroyed by `dispose` on a worker, and the
// pages it leaves go back to the system. A job starts only once the trees let go of before it are
// gone, so a division or an opening never makes its record or tree beside the tree it replaces.
class BookWork {
public:
    static QCoro::Task<void> run(const std::function<void()> &job);
    // Runs `destroy` on a worker; on the caller once the workers have gone at the end of the run.
    static void dispose(std::function<void()> destroy);
    // Tests only: runs on a job's worker when the job begins to wait for a disposal running on
    // another worker.
    static void setWaitingForDisposalForTest(std::function<void()> hook);
    // Tests only: runs on a job's worker just before the job, as part of it: what it throws (an
    // allocation that fails) is the job's failure.
    static void setJobStartForTest(std::function<void()> hook);
    // Tests only: runs on a job's worker once the job's outcome is on its way to the UI thread.
    static void setHandedBackForTest(std::function<void()> hook);
};
