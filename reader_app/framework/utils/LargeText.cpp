#include "framework/utils/LargeText.h"

#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <system_error>
#include <thread>

namespace {

constexpr std::uintptr_t kHugePage = 2 * 1024 * 1024;

std::atomic<bool> g_prefaulting{true};

std::uintptr_t pageSize()
{
    static const auto page = std::uintptr_t(::sysconf(_SC_PAGESIZE));
    return page;
}

std::uintptr_t wholePages(qsizetype bytes)
{
    return (std::uintptr_t(bytes) + pageSize() - 1) / pageSize() * pageSize();
}

// Gives `advice` for the whole `unit`s inside [data, data + bytes).
void adviseWhole(void *data, qsizetype bytes, std::uintptr_t unit, int advice)
{
    const auto start = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t first = (start + unit - 1) & ~(unit - 1);
    const std::uintptr_t last = (start + std::uintptr_t(qMax<qsizetype>(bytes, 0))) & ~(unit - 1);
    if (last > first)
        ::madvise(reinterpret_cast<void *>(first), last - first, advice);
}

} // namespace

QString LargeText::allocate(qsizetype units)
{
    QString text(units, Qt::Uninitialized);
    adviseHugePages(text.data(), units * qsizetype(sizeof(QChar)));
    return text;
}

void *LargeText::allocatePages(qsizetype bytes)
{
    if (bytes <= 0)
        return nullptr;
    // One huge page more than asked, so that the block can start on a huge page's edge.
    const std::uintptr_t size = wholePages(bytes);
    const std::uintptr_t reserved = size + kHugePage;
    void *raw = ::mmap(nullptr, reserved, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
        return nullptr;
    const auto rawStart = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t start = (rawStart + kHugePage - 1) & ~(kHugePage - 1);
    if (start > rawStart)
        ::munmap(raw, start - rawStart);
    if (rawStart + reserved > start + size)
        ::munmap(reinterpret_cast<void *>(start + size), rawStart + reserved - (start + size));
    adviseHugePages(reinterpret_cast<void *>(start), qsizetype(size));
    return reinterpret_cast<void *>(start);
}

void LargeText::freePages(void *data, qsizetype bytes)
{
    if (data)
        ::munmap(data, wholePages(bytes));
}

void LargeText::adviseHugePages(void *data, qsizetype bytes)
{
    if (bytes < qsizetype(2 * kHugePage))
        return;
#ifdef MADV_HUGEPAGE
    // Only advice: where it is refused the pages come one by one as before.
    adviseWhole(data, bytes, kHugePage, MADV_HUGEPAGE);
#endif
}

void LargeText::prefault(void *data, qsizetype bytes)
{
#ifdef MADV_POPULATE_WRITE
    adviseWhole(data, bytes, pageSize(), MADV_POPULATE_WRITE);
#endif
}

void LargeText::discard(void *data, qsizetype bytes)
{
    adviseWhole(data, bytes, pageSize(), MADV_DONTNEED);
}

bool LargeText::prefaulting()
{
    return g_prefaulting;
}

void LargeText::setPrefaulting(bool on)
{
    g_prefaulting = on;
}

struct LargeText::Prefaulter::State {
    State(char *data, qsizetype bytes) : data(data), bytes(bytes) {}

    char *const data;
    const qsizetype bytes;
    std::mutex mutex;
    std::condition_variable wanted;
    qsizetype target = 0;
    bool stopping = false;
    std::thread thread;

    void run()
    {
        // A huge page at a time: small enough to stop soon, large enough for one call to pay.
        constexpr qsizetype kStep = qsizetype(kHugePage);
        qsizetype done = 0;
        std::unique_lock lock(mutex);
        while (true) {
            wanted.wait(lock, [&] { return stopping || target > done; });
            if (stopping)
                return;
            const qsizetype end = qMin(target, done + kStep);
            lock.unlock();
            prefault(data + done, end - done);
            lock.lock();
            done = end;
        }
    }
};

LargeText::Prefaulter::Prefaulter(void *data, qsizetype bytes)
    : _state(std::make_unique<State>(static_cast<char *>(data), qMax<qsizetype>(bytes, 0)))
{
    try {
        _state->thread = std::thread([state = _state.get()] { state->run(); });
    } catch (const std::system_error &) {
        // No thread to spare: the writer faults its pages itself, as without one.
    }
}

LargeText::Prefaulter::~Prefaulter()
{
    {
        const std::lock_guard lock(_state->mutex);
        _state->stopping = true;
    }
    _state->wanted.notify_one();
    if (_state->thread.joinable())
        _state->thread.join();
}

void LargeText::Prefaulter::want(qsizetype bytes)
{
    {
        const std::lock_guard lock(_state->mutex);
        bytes = qMin(bytes, _state->bytes);
        if (bytes <= _state->target)
            return;
        _state->target = bytes;
    }
    _state->wanted.notify_one();
}
