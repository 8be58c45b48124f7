// The body text of any HTML: never more text than the document holds characters for, beyond
// what character references expand to.

#include "business/home/main/base/model/EpubReader.h"

#include "FuzzSupport.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz_support::ensureApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString html = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    EpubReader::bodyText(html);
    return 0;
}
