/*
 * Reads the chapter list out of a stored description without building a JSON tree of the whole
 * text. `cut` walks the top-level object with `Scanner`, which only finds where each value ends.
 * It keeps a view of the "chapterList" value and a copy of the text with null in that value's
 * place. `chapters` then walks the list with the same scanner. Each entry goes first to
 * `PlainChapter`, a fixed-form reader, and otherwise to QJsonDocument through `readByQt`. `_list`
 * is a view into the array given to `cut`, so that array must outlive the reader.
 */
#include "business/home/main/base/model/ChapterListReader.h"

#include "business/home/main/base/model/BookError.h"
#include "business/home/main/base/model/JsonFieldReader.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QUtf8StringView>

#include <cstring>

namespace {

const QString kChapterListKey = QStringLiteral("chapterList");

// The four whitespace bytes JSON allows between tokens.
bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Finds where JSON values end without reading them. Each call answers the position after what it
// passed, or -1 where the text is not what it looked for.
class Scanner {
public:
    explicit Scanner(QByteArrayView text) : _s(text.data()), _n(text.size()) {}

    // Returns the first non-space position, which is `_n` when only spaces remain.
    qsizetype space(qsizetype i) const
    {
        while (i < _n && isSpace(_s[i]))
            ++i;
        return i;
    }

    // `i` must be at the opening quote. A backslash skips the byte after it, so an escaped quote
    // does not end the string; escapes are not checked. An unterminated string gives -1.
    qsizetype string(qsizetype i) const
    {
        if (i >= _n || _s[i] != '"')
            return -1;
        for (++i; i < _n; ++i) {
            if (_s[i] == '"')
                return i + 1;
            if (_s[i] == '\\')
                ++i;
        }
        return -1;
    }

    // Any value, nested ones whole; what is inside is checked by whoever reads it.
    qsizetype value(qsizetype i) const
    {
        if (i >= _n)
            return -1;
        if (_s[i] == '"')
            return string(i);
        // Counts bracket depth and skips strings whole, so brackets inside strings do not count;
        // the bracket kinds are not matched. For `{"a":[1]}` at 0 the depth goes 1, 2, 1, 0 and
        // the scan answers 9.
        if (_s[i] == '{' || _s[i] == '[') {
            int depth = 0;
            for (; i < _n; ++i) {
                const char c = _s[i];
                if (c == '"') {
                    i = string(i);
                    if (i < 0)
                        return -1;
                    // Steps back one so the loop's increment lands just after the closing quote.
                    --i;
                } else if (c == '{' || c == '[') {
                    ++depth;
                } else if ((c == '}' || c == ']') && --depth == 0) {
                    return i + 1;
                }
            }
            return -1;
        }
        // A number, true, false or null is taken as the run of bytes up to a space, comma or
        // closing bracket, without checking what it spells; an empty run is -1.
        qsizetype j = i;
        while (j < _n && !isSpace(_s[j]) && _s[j] != ',' && _s[j] != '}' && _s[j] != ']')
            ++j;
        return j > i ? j : -1;
    }

    const char *at(qsizetype i) const { return _s + i; }
    qsizetype size() const { return _n; }

private:
    const char *_s;
    qsizetype _n;
};

// A chapter exactly as the book list writes it:
// {"index":1,"name":"第一章","locationStart":0,"locationEnd":9,"contentLength":10,"paragraphLength":2}
// with integers of at most 18 digits (no "-0") or null, and a name without escapes in valid UTF-8
// or null. Nothing for anything else.
class PlainChapter {
public:
    explicit PlainChapter(QByteArrayView text) : _s(text.data()), _n(text.size()) {}

    std::shared_ptr<ChapterInfoModel> read()
    {
        auto chapter = std::make_shared<ChapterInfoModel>();
        // Keys must come in exactly this order, with no spaces. Any mismatch returns null so the
        // entry falls back to QJsonDocument. `_i != _n` refuses bytes left after the closing
        // brace.
        if (!literal("{\"index\":") || !integer(chapter->index) || !literal(",\"name\":") || !name(chapter->name)
            || !literal(",\"locationStart\":") || !integer(chapter->locationStart) || !literal(",\"locationEnd\":")
            || !integer(chapter->locationEnd) || !literal(",\"contentLength\":") || !integer(chapter->contentLength)
            || !literal(",\"paragraphLength\":") || !integer(chapter->paragraphLength) || !literal("}") || _i != _n)
            return nullptr;
        return chapter;
    }

private:
    bool literal(const char *text)
    {
        const qsizetype length = qsizetype(std::strlen(text));
        // Checks the remaining length first, so memcmp never reads past the entry.
        if (_n - _i < length || std::memcmp(_s + _i, text, size_t(length)) != 0)
            return false;
        _i += length;
        return true;
    }

    bool null()
    {
        return literal("null");
    }

    // Worked example: at "-12," the sign is taken, two digits give 12, the next byte is a comma,
    // so `out` is -12 and `_i` stops at the comma.
    bool integer(std::optional<qint64> &out)
    {
        if (null()) {
            out.reset();
            return true;
        }
        const bool negative = _i < _n && _s[_i] == '-';
        qsizetype i = _i + (negative ? 1 : 0);
        const qsizetype first = i;
        qint64 value = 0;
        // At most 18 digits are summed, so the value stays below 10^18 and cannot overflow qint64.
        // A 19th digit stops the loop and is refused by the check below.
        while (i < _n && _s[i] >= '0' && _s[i] <= '9' && i - first < 18)
            value = value * 10 + (_s[i++] - '0');
        const qsizetype digits = i - first;
        // A longer number, a leading zero, "-0" and any fraction or exponent go to QJsonDocument.
        if (digits == 0 || (i < _n && _s[i] >= '0' && _s[i] <= '9') || (digits > 1 && _s[first] == '0')
            || (negative && value == 0) || (i < _n && (_s[i] == '.' || _s[i] == 'e' || _s[i] == 'E')))
            return false;
        out = negative ? -value : value;
        _i = i;
        return true;
    }

    // A backslash or a control byte sends the name to QJsonDocument: escapes would need decoding,
    // and raw control bytes are not valid in JSON. Non-ASCII bytes must form valid UTF-8;
    // otherwise QJsonDocument judges them.
    bool name(std::optional<QString> &out)
    {
        if (null()) {
            out.reset();
            return true;
        }
        if (_i >= _n || _s[_i] != '"')
            return false;
        const qsizetype start = _i + 1;
        qsizetype i = start;
        bool ascii = true;
        for (; i < _n && _s[i] != '"'; ++i) {
            const auto c = uchar(_s[i]);
            if (c == '\\' || c < 0x20)
                return false;
            ascii = ascii && c < 0x80;
        }
        if (i >= _n)
            return false;
        // The view covers only the bytes between the quotes.
        const QByteArrayView text(_s + start, i - start);
        if (!ascii && !QUtf8StringView(text).isValidUtf8())
            return false;
        out = QString::fromUtf8(text);
        _i = i + 1;
        return true;
    }

    const char *_s;
    qsizetype _n;
    qsizetype _i = 0;
};

// Reads one entry the fixed form did not match. fromRawData wraps the entry's bytes without
// copying them. A parse error becomes a typeError, the same kind a whole-text reading gives.
std::shared_ptr<ChapterInfoModel> readByQt(QByteArrayView entry)
{
    QJsonParseError error;
    const QJsonDocument document =
        QJsonDocument::fromJson(QByteArray::fromRawData(entry.data(), entry.size()), &error);
    if (error.error != QJsonParseError::NoError)
        throw BookError(BookError::Kind::typeError,
                        QStringLiteral("type error: not a JSON object: ") + error.errorString());
    // The parsed object is handed on with the list's key, so the chapter is read by the same
    // `ChapterInfoModel::fromJson` as a whole-text reading uses.
    return ChapterInfoModel::fromJson(JsonFieldReader::objectEntry(document.object(), kChapterListKey));
}

} // namespace

// Only the top level is walked, and each member's value is skipped by `Scanner`. Anything
// unexpected answers none, so the caller reads the text whole: a bad key, a missing colon, an
// unterminated value, or text after the closing brace.
std::optional<ChapterListReader> ChapterListReader::cut(const QByteArray &text)
{
    const Scanner scan(text);
    qsizetype i = scan.space(0);
    if (i >= scan.size() || *scan.at(i) != '{')
        return std::nullopt;
    i = scan.space(i + 1);
    qsizetype listStart = -1;
    qsizetype listEnd = -1;
    // An empty object has no chapter list to cut out.
    if (i < scan.size() && *scan.at(i) == '}')
        return std::nullopt;
    for (;;) {
        const qsizetype keyEnd = scan.string(i);
        if (keyEnd < 0)
            return std::nullopt;
        // The key's bytes between its quotes, quotes excluded.
        const QByteArrayView key(scan.at(i + 1), keyEnd - i - 2);
        // A key spelt with escapes could name the list too: that text is read whole.
        if (key.contains('\\'))
            return std::nullopt;
        i = scan.space(keyEnd);
        if (i >= scan.size() || *scan.at(i) != ':')
            return std::nullopt;
        const qsizetype valueStart = scan.space(i + 1);
        const qsizetype valueEnd = scan.value(valueStart);
        if (valueEnd < 0)
            return std::nullopt;
        if (key == "chapterList") {
            // A second "chapterList" member gives none, so the whole-text reading settles which
            // one counts.
            if (listStart >= 0)
                return std::nullopt;
            listStart = valueStart;
            listEnd = valueEnd;
        }
        i = scan.space(valueEnd);
        if (i < scan.size() && *scan.at(i) == ',') {
            i = scan.space(i + 1);
            continue;
        }
        // After the last member there must be a closing brace, followed by nothing but whitespace.
        if (i >= scan.size() || *scan.at(i) != '}' || scan.space(i + 1) != scan.size())
            return std::nullopt;
        break;
    }
    if (listStart < 0)
        return std::nullopt;
    ChapterListReader reader;
    // The list's bytes are replaced by null, so the rest is still valid JSON. For example,
    // `{"a":1,"chapterList":[…],"b":2}` becomes `{"a":1,"chapterList":null,"b":2}`.
    reader._rest = text.left(listStart) + "null" + text.mid(listEnd);
    reader._list = QByteArrayView(text).sliced(listStart, listEnd - listStart);
    return reader;
}

std::optional<QList<std::shared_ptr<ChapterInfoModel>>> ChapterListReader::chapters() const
{
    // A null list reads as no list, the same as the null left in `rest`.
    if (_list == "null")
        return std::nullopt;
    if (!_list.startsWith('['))
        JsonFieldReader::wrongType(kChapterListKey, "an array");
    const Scanner scan(_list);
    QList<std::shared_ptr<ChapterInfoModel>> list;
    // Chapters written by the book list take about 120 bytes each.
    list.reserve(_list.size() / 100);
    // Position 0 is the opening bracket.
    qsizetype i = scan.space(1);
    // An empty list is accepted only as "[]", with whitespace allowed inside.
    if (i < scan.size() && *scan.at(i) == ']') {
        if (scan.space(i + 1) != scan.size())
            throw BookError(BookError::Kind::typeError, QStringLiteral("type error: not a JSON object"));
        return list;
    }
    for (;;) {
        const qsizetype end = scan.value(i);
        if (end < 0)
            throw BookError(BookError::Kind::typeError, QStringLiteral("type error: not a JSON object"));
        const QByteArrayView entry(scan.at(i), end - i);
        // An entry that is not an object is reported before either reader sees it.
        if (!entry.startsWith('{'))
            JsonFieldReader::wrongType(kChapterListKey, "an array of objects");
        std::shared_ptr<ChapterInfoModel> chapter = PlainChapter(entry).read();
        // Entries in another form, such as with spaces, escapes or keys in another order, are read
        // by QJsonDocument.
        list.append(chapter ? std::move(chapter) : readByQt(entry));
        i = scan.space(end);
        if (i < scan.size() && *scan.at(i) == ',') {
            i = scan.space(i + 1);
            continue;
        }
        // `_list` ends where `Scanner::value` found the closing bracket, so that bracket must be
        // its last byte.
        if (i >= scan.size() || *scan.at(i) != ']' || i + 1 != scan.size())
            throw BookError(BookError::Kind::typeError, QStringLiteral("type error: not a JSON object"));
        return list;
    }
}
