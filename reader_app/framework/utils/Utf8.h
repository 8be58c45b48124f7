#pragma once

#include <QByteArray>
#include <QStringView>

// The one UTF-8 encoder of stored text: the book copies, the preference file and the book
// records. Written out by hand: it is the larger part of a large book's copy, a quarter faster
// than QStringEncoder on Chinese text.
namespace Utf8 {

constexpr qsizetype kMaxBytesPerUnit = 3;

// The UTF-8 form of `text` at `out`, which has room for `kMaxBytesPerUnit` bytes per unit;
// answers its end. A lone surrogate, which no decoded book holds, becomes U+FFFD, one unit as
// it was, so offsets into the text stay offsets into the decoded copy.
char *encode(QStringView text, char *out);

// `text` as a JSON string at the end of `json`: escaped only where JSON requires it, exactly as
// QJsonDocument escapes it (a lone surrogate as a \u escape, so that it reads back).
void appendJsonString(QByteArray &json, QStringView text);

} // namespace Utf8
