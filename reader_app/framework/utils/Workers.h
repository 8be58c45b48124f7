#pragma once

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// Threads of our own for work beside the caller. They hand work and results over through the
// standard library's threads, mutexes and condition variables only, so ThreadSanitizer sees
// every ordering between them; Qt's pool and futures order their hand-overs inside Qt, which
// it does not see.

// Work on a thread of its own while the caller goes on. `wait` joins it and rethrows what it
// threw; the destructor joins it too, so the work may use the caller's locals declared before
// it, whichever way the caller leaves. Where no thread can be started, the work runs in `wait`.
class Alongside {
public:
    explicit Alongside(std::function<void()> work);
    ~Alongside();
    Alongside(const Alongside &) = delete;
    Alongside &operator=(const Alongside &) = delete;

    void wait();

private:
    std::function<void()> _work;
    std::exception_ptr _failure;
    std::thread _thread;
};

// Tasks run one at a time in the order given, on a thread of its own started with the first.
// Destroying it runs what is queued, then joins the thread.
class SerialWorker {
public:
    SerialWorker() = default;
    ~SerialWorker();
    SerialWorker(const SerialWorker &) = delete;
    SerialWorker &operator=(const SerialWorker &) = delete;

    // Throws std::system_error, the task dropped, when no thread can be started for it.
    void start(std::function<void()> task);
    // Returns once every task given so far has ended.
    void waitForIdle();

private:
    void run();

    std::mutex _mutex;
    std::condition_variable _changed;
    std::deque<std::function<void()>> _tasks;
    bool _busy = false;
    bool _stopping = false;
    std::thread _thread;
};

// A few threads, started as tasks come and kept once started, taking tasks in the order given.
// `stop` (the destructor too) drops the tasks not yet begun and joins the threads once the running
// ones end. A task given to a stopped pool, or where no thread runs and none can be started, runs
// on the caller.
class WorkerPool {
public:
    explicit WorkerPool(int maxThreads);
    ~WorkerPool();
    WorkerPool(const WorkerPool &) = delete;
    WorkerPool &operator=(const WorkerPool &) = delete;

    void start(std::function<void()> task);
    // Returns once every task given so far has ended or been dropped.
    void waitForIdle();
    void stop();
    int maxThreads() const { return _maxThreads; }

private:
    void run();

    const int _maxThreads;
    std::mutex _mutex;
    std::condition_variable _changed;
    std::deque<std::function<void()>> _tasks;
    int _busy = 0;
    int _waiting = 0;
    bool _stopping = false;
    std::vector<std::thread> _threads;
};
