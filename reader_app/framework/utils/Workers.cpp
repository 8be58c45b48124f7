#include "framework/utils/Workers.h"

#include <cstddef>
#include <system_error>
#include <utility>

Alongside::Alongside(std::function<void()> work) : _work(std::move(work))
{
    try {
        _thread = std::thread([this] {
            try {
                _work();
            } catch (...) {
                _failure = std::current_exception();
            }
        });
    } catch (const std::system_error &) {
        // No thread to spare: `wait` does the work.
    }
}

Alongside::~Alongside()
{
    if (_thread.joinable())
        _thread.join();
}

void Alongside::wait()
{
    if (_thread.joinable())
        _thread.join();
    else if (_work)
        std::exchange(_work, nullptr)();
    _work = nullptr;
    if (_failure)
        std::rethrow_exception(std::exchange(_failure, nullptr));
}

SerialWorker::~SerialWorker()
{
    {
        const std::lock_guard lock(_mutex);
        _stopping = true;
    }
    _changed.notify_all();
    if (_thread.joinable())
        _thread.join();
}

void SerialWorker::start(std::function<void()> task)
{
    {
        const std::lock_guard lock(_mutex);
        _tasks.push_back(std::move(task));
        if (!_thread.joinable()) {
            try {
                _thread = std::thread([this] { run(); });
            } catch (...) {
                _tasks.pop_back();
                throw;
            }
        }
    }
    _changed.notify_all();
}

void SerialWorker::waitForIdle()
{
    std::unique_lock lock(_mutex);
    _changed.wait(lock, [this] { return _tasks.empty() && !_busy; });
}

void SerialWorker::run()
{
    std::unique_lock lock(_mutex);
    while (true) {
        _changed.wait(lock, [this] { return _stopping || !_tasks.empty(); });
        if (_tasks.empty())
            return;
        std::function<void()> task = std::move(_tasks.front());
        _tasks.pop_front();
        _busy = true;
        lock.unlock();
        task();
        // What the task holds goes before the next one starts.
        task = nullptr;
        lock.lock();
        _busy = false;
        _changed.notify_all();
    }
}

WorkerPool::WorkerPool(int maxThreads) : _maxThreads(maxThreads > 0 ? maxThreads : 1) {}

WorkerPool::~WorkerPool()
{
    stop();
}

void WorkerPool::start(std::function<void()> task)
{
    std::function<void()> onCaller;
    {
        const std::lock_guard lock(_mutex);
        if (_stopping) {
            onCaller = std::move(task);
        } else {
            _tasks.push_back(std::move(task));
            if (_tasks.size() > std::size_t(_waiting) && int(_threads.size()) < _maxThreads) {
                try {
                    _threads.emplace_back([this] { run(); });
                } catch (const std::system_error &) {
                    // The threads there take it in turn; with none, the caller does.
                    if (_threads.empty()) {
                        onCaller = std::move(_tasks.back());
                        _tasks.pop_back();
                    }
                }
            }
        }
    }
    if (onCaller)
        onCaller();
    else
        _changed.notify_all();
}

void WorkerPool::waitForIdle()
{
    std::unique_lock lock(_mutex);
    _changed.wait(lock, [this] { return _tasks.empty() && _busy == 0; });
}

void WorkerPool::stop()
{
    std::deque<std::function<void()>> dropped;
    std::vector<std::thread> threads;
    {
        const std::lock_guard lock(_mutex);
        _stopping = true;
        dropped.swap(_tasks);
        threads.swap(_threads);
    }
    _changed.notify_all();
    // What the dropped tasks hold goes outside the lock, whatever their destructors do.
    dropped.clear();
    for (std::thread &thread : threads)
        thread.join();
}

void WorkerPool::run()
{
    std::unique_lock lock(_mutex);
    while (true) {
        ++_waiting;
        _changed.wait(lock, [this] { return _stopping || !_tasks.empty(); });
        --_waiting;
        if (_stopping)
            return;
        std::function<void()> task = std::move(_tasks.front());
        _tasks.pop_front();
        ++_busy;
        lock.unlock();
        task();
        // What the task holds goes before the pool counts it ended.
        task = nullptr;
        lock.lock();
        --_busy;
        _changed.notify_all();
    }
}
