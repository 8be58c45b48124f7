// An EPUB from any bytes: it is read or refused with a `BookError`, and a book that is read
// yields its text.

#include "business/home/main/base/model/BookError.h"
#include "business/home/main/base/model/BookInfoParser.h"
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
    try {
        const EpubReader reader = EpubReader::open(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
        BookInfoParser::epubText(reader);
    } catch (const BookError &) {
    }
    return 0;
}
