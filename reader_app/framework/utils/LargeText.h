#pragma once

#include <QString>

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

} // namespace LargeText
