#include "embedding/UiTaskQueue.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#include <cstdio>
#include <exception>

namespace host {

namespace {

// Nothing may escape into the event loop; a failing task is logged and the queue goes on.
void runGuarded(const std::function<void()> &task)
{
    try {
        task();
    } catch (const std::exception &e) {
        std::fprintf(stdout, "[Host] a queued task failed: %s\n", e.what());
        std::fflush(stdout);
    } catch (...) {
        std::fprintf(stdout, "[Host] a queued task failed\n");
        std::fflush(stdout);
    }
}

} // namespace

// Lives on the UI thread; any event it gets runs a batch. The event is posted by whatever thread
// posted a task and is never read here: the queue's mutex, taken first thing in `runBatch`, is
// what orders the two threads where ThreadSanitizer can see it (a queued functor's storage would
// be read before that, ordered only inside Qt).
class UiTaskQueue::Receiver final : public QObject {
public:
    explicit Receiver(UiTaskQueue &queue) : _queue(queue) {}

    bool event(QEvent *) override
    {
        _queue.runBatch();
        return true;
    }

private:
    UiTaskQueue &_queue;
};

UiTaskQueue::UiTaskQueue() : _receiver(std::make_unique<Receiver>(*this)) {}

UiTaskQueue::~UiTaskQueue() = default;

void UiTaskQueue::post(std::function<void()> task)
{
    std::lock_guard lock(_mutex);
    _tasks.push_back(std::move(task));
    scheduleLocked();
}

void UiTaskQueue::scheduleLocked()
{
    if (_scheduled)
        return;
    _scheduled = true;
    // The receiver lives on the UI thread, so the batch runs there whatever thread posted.
    QCoreApplication::postEvent(_receiver.get(), new QEvent(QEvent::User));
}

void UiTaskQueue::runBatch()
{
    std::size_t budget;
    {
        std::lock_guard lock(_mutex);
        _scheduled = false;
        if (_running) {
            // A task is spinning a nested event loop: wait until it returns.
            return;
        }
        _running = true;
        // Only what is queued now, so two peers answering each other cannot starve the loop.
        budget = _tasks.size();
    }
    while (budget-- > 0) {
        std::function<void()> task;
        {
            std::lock_guard lock(_mutex);
            if (_tasks.empty())
                break;
            task = std::move(_tasks.front());
            _tasks.pop_front();
        }
        runGuarded(task);
    }
    std::lock_guard lock(_mutex);
    _running = false;
    if (!_tasks.empty())
        scheduleLocked();
}

void UiTaskQueue::runUntilIdle()
{
    for (;;) {
        {
            std::lock_guard lock(_mutex);
            if (_running || _tasks.empty())
                return;
        }
        runBatch();
    }
}

std::size_t UiTaskQueue::pending() const
{
    std::lock_guard lock(_mutex);
    return _tasks.size();
}

} // namespace host
