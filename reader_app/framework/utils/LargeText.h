#pragma once

#include <QString>

// Whole books in memory. Fresh memory is faulted in page by page, and on virtual machines each
// fault is costly (a 100 MB text is 25 600 of them, a third of a second of faulting), so a large
// text asks for huge pages where the system gives them on request.
namespace LargeText {

// An uninitialised string of `units`.
QString allocate(qsizetype units);

// Asks for huge pages for the whole 2 MiB pieces inside [data, data + bytes); small ranges and
// systems without them are left as they are.
void adviseHugePages(void *data, qsizetype bytes);

} // namespace LargeText
