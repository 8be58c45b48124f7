#include "framework/utils/LargeText.h"

#include <sys/mman.h>

#include <cstdint>

namespace {

constexpr std::uintptr_t kHugePage = 2 * 1024 * 1024;

} // namespace

QString LargeText::allocate(qsizetype units)
{
    QString text(units, Qt::Uninitialized);
    adviseHugePages(text.data(), units * qsizetype(sizeof(QChar)));
    return text;
}

void LargeText::adviseHugePages(void *data, qsizetype bytes)
{
    if (bytes < qsizetype(2 * kHugePage))
        return;
    const auto start = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t first = (start + kHugePage - 1) & ~(kHugePage - 1);
    const std::uintptr_t last = (start + std::uintptr_t(bytes)) & ~(kHugePage - 1);
#ifdef MADV_HUGEPAGE
    // Only advice: where it is refused the pages come one by one as before.
    if (last > first)
        ::madvise(reinterpret_cast<void *>(first), last - first, MADV_HUGEPAGE);
#endif
}
