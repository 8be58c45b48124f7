/*
 * Computes and checks the record of a book's text: `of` takes the UTF-16 unit count and a 128-bit
 * XXH3 hash of the text with one leading U+FEFF dropped. `begins` hashes that many units at the
 * start of another text to see whether it opens with the recorded one. The JSON pair stores both
 * parts, each of which may be absent.
 */
#include "business/home/main/base/model/TextDigest.h"

#include "business/home/main/base/model/JsonFieldReader.h"

#include <QSysInfo>

#include <xxhash.h>

namespace {

// The stored digest is of the units as little-endian bytes, as they lie in memory here.
static_assert(QSysInfo::ByteOrder == QSysInfo::LittleEndian);

// Drops one leading U+FEFF, so a text decoded with its UTF-8 mark and the same text without it
// give the same count and digest.
QStringView withoutMark(QStringView text)
{
    return text.startsWith(QChar(0xFEFF)) ? text.sliced(1) : text;
}

QString digestOf(QStringView text)
{
    // Hashes the raw UTF-16 units at two bytes each, so a 10-unit text is hashed as 20 bytes.
    const XXH128_hash_t hash = XXH3_128bits(text.utf16(), size_t(text.size()) * sizeof(char16_t));
    XXH128_canonical_t canonical;
    // The canonical form is the hash as big-endian bytes, so the 16 bytes give the same 32 hex
    // digits whatever the machine.
    XXH128_canonicalFromHash(&canonical, hash);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(canonical.digest), sizeof canonical.digest).toHex());
}

} // namespace

TextDigest TextDigest::of(QStringView text)
{
    const QStringView body = withoutMark(text);
    return TextDigest{body.size(), digestOf(body)};
}

bool TextDigest::begins(QStringView text) const
{
    const QStringView body = withoutMark(text);
    // A missing part, a negative count or a count past the body means no match. For example, units
    // 500 against a 400-unit body is false without any hashing.
    if (!units || !xxh128 || *units < 0 || *units > body.size())
        return false;
    return digestOf(body.first(*units)) == *xxh128;
}

bool TextDigest::longerThan(QStringView text) const
{
    return units && *units > withoutMark(text).size();
}

JsonOrderedValue TextDigest::toJson() const
{
    JsonOrderedValue json = JsonOrderedValue::object();
    json.insert(QStringLiteral("units"), units ? JsonOrderedValue(*units) : JsonOrderedValue());
    json.insert(QStringLiteral("xxh128"), xxh128 ? JsonOrderedValue(*xxh128) : JsonOrderedValue());
    return json;
}

TextDigest TextDigest::fromJson(const QJsonObject &json)
{
    TextDigest digest;
    digest.units = JsonFieldReader::integer(json, QStringLiteral("units"));
    digest.xxh128 = JsonFieldReader::text(json, QStringLiteral("xxh128"));
    return digest;
}
