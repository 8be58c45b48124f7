// The body text of any HTML page, read from the parser's events, is what libxml2's own tree of
// the page holds below its first body element; a page nested past any real book is refused.

#include "business/home/main/base/model/BookError.h"
#include "business/home/main/base/model/EpubReader.h"

#include "FuzzSupport.h"
#include "LibxmlBodyText.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz_support::ensureApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // As the reader hands pages over: valid UTF-8.
    const QByteArray html = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size)).toUtf8();
    try {
        fuzz_support::require(EpubReader::bodyText(html) == test_support::libxmlBodyText(html),
                              "the body text is what the parser's tree holds below the body");
    } catch (const BookError &) {
    }
    return 0;
}
