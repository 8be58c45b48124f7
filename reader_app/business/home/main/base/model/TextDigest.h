#pragma once

#include "business/home/main/base/model/JsonOrderedValue.h"

#include <QJsonObject>
#include <QString>
#include <QStringView>

#include <optional>

// What a book's text was when its chapters were made from it: its length in UTF-16 units and a
// 128-bit XXH3 digest of them, a byte-order mark at its start left out. A file put in the place
// of a copy that is gone is the book's own only when its text begins with that text (the same
// text, in UTF-8 or GBK, or with chapters appended since); a file of the same name and another
// text is another book. Taken at every import and division, so it is XXH3, a small part of the
// import's time where Qt's cryptographic digests take most of it again; nothing is secured by it.
class TextDigest {
public:
    std::optional<qint64> units;
    // 32 lowercase hexadecimal digits.
    std::optional<QString> xxh128;

    static TextDigest of(QStringView text);
    // Whether `text` begins with the text this was taken of; never for a digest that lacks a part.
    bool begins(QStringView text) const;
    // Whether the text this was taken of was longer than `text`.
    bool longerThan(QStringView text) const;

    JsonOrderedValue toJson() const;
    static TextDigest fromJson(const QJsonObject &json);

    bool operator==(const TextDigest &) const = default;
};
