#pragma once

#include "base/widget/TextEditingValue.h"

#include <QString>

#include <optional>

// The text fields' length limit, in user-perceived characters (grapheme clusters): an emoji
// sequence or a letter with its combining marks counts once.
class LengthLimitingTextFieldFormatterFixed {
public:
    struct Result {
        TextEditingValue value;
        // The field was already full: the old value is to be sent back to the text input.
        bool resendOld = false;
    };

    explicit LengthLimitingTextFieldFormatterFixed(std::optional<int> maxLength)
        : _maxLength(maxLength)
    {
    }

    Result formatEditUpdate(const TextEditingValue &oldValue, const TextEditingValue &newValue) const;

    static int graphemeCount(const QString &text);
    // The first `count` user-perceived characters of `text`.
    static QString truncate(const QString &text, int count);

private:
    std::optional<int> _maxLength;
};
