// ECMAScript patterns over subjects: the first line is the pattern, the first byte picks the
// flags, the rest is the subject. Every match lies inside the subject and the walk moves on.

#include "framework/utils/EcmaRegExp.h"

#include "FuzzSupport.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 1)
        return 0;
    EcmaRegExpOptions options;
    options.multiline = data[0] & 1;
    options.ignoreCase = data[0] & 2;
    const QString input = QString::fromUtf8(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    const qsizetype newline = input.indexOf(QLatin1Char('\n'));
    const QString pattern = newline < 0 ? input : input.left(newline);
    const QString subject = newline < 0 ? QString() : input.mid(newline + 1);

    const EcmaRegExp expression(pattern, options);
    if (!expression.isValid()) {
        fuzz_support::require(!expression.errorString().isEmpty(), "a rejected pattern says why");
        return 0;
    }
    qsizetype lastStart = -1;
    expression.forEachMatch(
        subject,
        [&](const EcmaRegExp::Match &match) {
            fuzz_support::require(match.start >= 0 && match.length >= 0 && match.end() <= subject.size(),
                                  "a match lies inside the subject");
            fuzz_support::require(match.start > lastStart || (match.start == lastStart && match.length > 0),
                                  "the walk moves on");
            lastStart = match.start;
            return true;
        },
        1000);
    if (const auto first = expression.match(subject))
        fuzz_support::require(first->end() <= subject.size(), "the first match lies inside the subject");
    return 0;
}
