#include "framework/utils/Utf8.h"

#include <QChar>

namespace {

// `ascii(unit, out)` and `lone(unit, out)` write what those units become and answer the end.
template <typename Ascii, typename Lone>
uchar *encodeWith(QStringView text, uchar *o, Ascii ascii, Lone lone)
{
    const char16_t *in = text.utf16();
    const char16_t *const end = in + text.size();
    while (in < end) {
        const char16_t c = *in++;
        if (c < 0x80) {
            o = ascii(c, o);
            continue;
        }
        if (c < 0x800) {
            *o++ = uchar(0xC0 | c >> 6);
            *o++ = uchar(0x80 | (c & 0x3F));
            continue;
        }
        if (QChar::isSurrogate(c)) {
            if (QChar::isHighSurrogate(c) && in < end && QChar::isLowSurrogate(*in)) {
                const char32_t code = QChar::surrogateToUcs4(c, *in++);
                *o++ = uchar(0xF0 | code >> 18);
                *o++ = uchar(0x80 | (code >> 12 & 0x3F));
                *o++ = uchar(0x80 | (code >> 6 & 0x3F));
                *o++ = uchar(0x80 | (code & 0x3F));
            } else {
                o = lone(c, o);
            }
            continue;
        }
        *o++ = uchar(0xE0 | c >> 12);
        *o++ = uchar(0x80 | (c >> 6 & 0x3F));
        *o++ = uchar(0x80 | (c & 0x3F));
    }
    return o;
}

uchar *escaped(char16_t c, uchar *o)
{
    static constexpr char kHex[] = "0123456789abcdef";
    *o++ = '\\';
    *o++ = 'u';
    *o++ = uchar(kHex[c >> 12]);
    *o++ = uchar(kHex[c >> 8 & 0xF]);
    *o++ = uchar(kHex[c >> 4 & 0xF]);
    *o++ = uchar(kHex[c & 0xF]);
    return o;
}

} // namespace

char *Utf8::encode(QStringView text, char *out)
{
    uchar *end = encodeWith(
        text, reinterpret_cast<uchar *>(out),
        [](char16_t c, uchar *o) {
            *o++ = uchar(c);
            return o;
        },
        [](char16_t, uchar *o) {
            *o++ = 0xEF;
            *o++ = 0xBF;
            *o++ = 0xBD;
            return o;
        });
    return reinterpret_cast<char *>(end);
}

void Utf8::appendJsonString(QByteArray &json, QStringView text)
{
    const qsizetype at = json.size();
    // At most six bytes per unit (an escaped one), and the quotes.
    json.resize(at + 6 * text.size() + 2);
    auto *out = reinterpret_cast<uchar *>(json.data() + at);
    *out++ = '"';
    const auto ascii = [](char16_t c, uchar *o) {
        if (c >= 0x20 && c != u'"' && c != u'\\') {
            *o++ = uchar(c);
            return o;
        }
        char named = 0;
        switch (c) {
        case u'"': named = '"'; break;
        case u'\\': named = '\\'; break;
        case u'\b': named = 'b'; break;
        case u'\f': named = 'f'; break;
        case u'\n': named = 'n'; break;
        case u'\r': named = 'r'; break;
        case u'\t': named = 't'; break;
        default: return escaped(c, o);
        }
        *o++ = '\\';
        *o++ = uchar(named);
        return o;
    };
    out = encodeWith(text, out, ascii, escaped);
    *out++ = '"';
    json.truncate(reinterpret_cast<char *>(out) - json.constData());
}
