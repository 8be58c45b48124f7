#include "Utf16Positions.h"

#include <algorithm>

namespace tts_plugin {

Utf16Positions::Utf16Positions(const QString &text)
{
    _offsets.reserve(static_cast<std::size_t>(text.size()) + 1);
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        _offsets.push_back(static_cast<int>(i));
        if (text.at(i).isHighSurrogate() && i + 1 < size && text.at(i + 1).isLowSurrogate())
            ++i;
    }
    _offsets.push_back(static_cast<int>(size));
}

Utf16Positions::Span Utf16Positions::span(int position, int length) const
{
    const int count = characterCount();
    const int first = position - 1;
    if (first < 0 || first >= count || length <= 0)
        return {};
    const int last = std::min(count, first + length);
    return {_offsets[first], _offsets[last] - _offsets[first]};
}

} // namespace tts_plugin
