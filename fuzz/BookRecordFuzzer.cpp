// A stored book description from any text: read or refused with a `BookError`, and a record
// that is read is stored as text that reads back to the same text.

#include "business/home/main/base/model/BookError.h"
#include "business/home/main/base/model/BookInfoModel.h"

#include "FuzzSupport.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    try {
        const auto record = BookInfoModel::fromJsonText(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
        if (!record)
            return 0;
        const QByteArray stored = record->toJsonText();
        const auto again = BookInfoModel::fromJsonText(stored);
        fuzz_support::require(again && again->toJsonText() == stored, "a stored record reads back the same");
    } catch (const BookError &) {
    }
    return 0;
}
