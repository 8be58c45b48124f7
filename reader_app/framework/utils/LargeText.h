#pragma once

#include <QString>

#include <memory>

// Whole books in memory. Fresh memory is faulted in page by page, and on virtual machines each
// fault is costly (a 100 MB text is 25 600 of them, a third of a second of faulting), so a large
// text asks for huge pages where the system gives them on request.
namespace LargeText {

// An uninitialised string of `units`.
QString allocate(qsizetype units);

// Fresh memory of at least `bytes` (zeroed) straight from the system, in huge pages where it
// gives them. The heap would hand a large block back from recycled small pages after a similar
// block was freed; null when refused. Given back with `freePages` and the same size.
void *allocatePages(qsizetype bytes);
void freePages(void *data, qsizetype bytes);

// Asks for huge pages for the whole 2 MiB pieces inside [data, data + bytes); small ranges and
// systems without them are left as they are.
void adviseHugePages(void *data, qsizetype bytes);

// Faults in the whole pages inside [data, data + bytes) in one call, ahead of writing them:
// far cheaper than a trap per page. Systems without it fault them on first write as before.
void prefault(void *data, qsizetype bytes);

// Gives back the whole pages inside [data, data + bytes); they read as zeros when touched again.
void discard(void *data, qsizetype bytes);

// Whether large texts are decoded with a `Prefaulter` beside them; on unless turned off, which
// only the measurement of what it gains does (book_bench --without-prefaulting).
bool prefaulting();
void setPrefaulting(bool on);

// Faults in the pages of a block on a thread of its own, in order and as far as its writer has
// asked, so the writer works while the system makes the next pages ready. Where fresh memory is
// costly (on this kind of virtual machine, 100 MB take longer to fault in than to decode), that
// cost is then paid beside the work instead of within it. Stops when destroyed.
class Prefaulter {
public:
    Prefaulter(void *data, qsizetype bytes);
    ~Prefaulter();
    Prefaulter(const Prefaulter &) = delete;
    Prefaulter &operator=(const Prefaulter &) = delete;

    // The writer will soon need [data, data + bytes).
    void want(qsizetype bytes);

private:
    struct State;
    std::unique_ptr<State> _state;
};

} // namespace LargeText
