#pragma once

#include <QString>

#include <vector>

namespace tts_plugin {

// Turns the synthesiser's word positions, counted in characters (code points) of the text
// from 1, into UTF-16 code units of the same text from 0. A character outside the BMP is one
// character to the synthesiser and two units to the application.
class Utf16Positions {
public:
    struct Span {
        int loc = 0;
        int len = 0;
    };

    explicit Utf16Positions(const QString &text);

    // The span of `length` characters starting at the 1-based `position`, clamped to the
    // text; empty when the position lies outside it.
    Span span(int position, int length) const;

    int characterCount() const { return static_cast<int>(_offsets.size()) - 1; }
    int utf16Length() const { return _offsets.back(); }

private:
    // The UTF-16 offset of each character, then the text's length.
    std::vector<int> _offsets;
};

} // namespace tts_plugin
