#include "framework/utils/Workers.h"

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
