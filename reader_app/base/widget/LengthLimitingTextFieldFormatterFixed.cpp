/*
 * Enforces a text field's length limit counted in grapheme clusters. graphemeCount and truncate
 * walk grapheme boundaries with QTextBoundaryFinder, and formatEditUpdate uses them to pass,
 * refuse or cut each edit, then keeps the cut value's selection and composing range inside the
 * shorter text.
 */
#include "base/widget/LengthLimitingTextFieldFormatterFixed.h"

#include <QTextBoundaryFinder>

#include <algorithm>

int LengthLimitingTextFieldFormatterFixed::graphemeCount(const QString &text)
{
    if (text.isEmpty())
        return 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    // Each step lands on the end of one cluster and returns -1 past the last, so a letter followed
    // by a combining accent gives one step and counts 1.
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}

QString LengthLimitingTextFieldFormatterFixed::truncate(const QString &text, int count)
{
    if (count <= 0)
        return {};
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int end = 0;
    for (int kept = 0; kept < count; ++kept) {
        const qsizetype next = finder.toNextBoundary();
        // Text with fewer clusters than `count` comes back whole.
        if (next < 0)
            return text;
        end = int(next);
    }
    return text.left(end);
}

LengthLimitingTextFieldFormatterFixed::Result
LengthLimitingTextFieldFormatterFixed::formatEditUpdate(const TextEditingValue &oldValue,
                                                        const TextEditingValue &newValue) const
{
    if (!_maxLength || *_maxLength <= 0 || graphemeCount(newValue.text) <= *_maxLength)
        return {newValue, false};
    // Limit 5, old text 5 clusters, a paste making 8: the old value stands and is to be resent.
    if (graphemeCount(oldValue.text) == *_maxLength)
        return {oldValue, true};
    TextEditingValue cut = newValue;
    cut.text = truncate(newValue.text, *_maxLength);
    const int length = int(cut.text.size());
    // Positions are UTF-16 offsets; negative ones mean none and stay as they are.
    auto clamp = [length](int position) { return position < 0 ? position : std::min(position, length); };
    cut.selectionBase = clamp(cut.selectionBase);
    cut.selectionExtent = clamp(cut.selectionExtent);
    // A composing range starting at or past the cut end no longer exists, so both ends become -1.
    if (cut.composingBase >= length) {
        cut.composingBase = -1;
        cut.composingExtent = -1;
    } else {
        cut.composingExtent = clamp(cut.composingExtent);
    }
    return {cut, false};
}
