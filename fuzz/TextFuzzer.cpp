// Book text from any bytes: decoded strictly or refused with a `BookError`; GBK that decodes
// converts to the same text as UTF-8.

#include "business/home/main/base/model/BookError.h"
#include "business/home/main/base/model/TextDecoder.h"

#include "FuzzSupport.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    try {
        TextDecoder::decode(bytes);
    } catch (const BookError &) {
    }
    try {
        const QString text = TextDecoder::gbk(bytes);
        fuzz_support::require(QString::fromUtf8(TextDecoder::gbkToUtf8(bytes)) == text,
                              "GBK to UTF-8 gives the decoded text");
    } catch (const BookError &) {
    }
    return 0;
}
