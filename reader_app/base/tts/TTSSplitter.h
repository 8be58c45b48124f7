#pragma once

#include "base/tts/TTSSplitText.h"

#include <QList>
#include <QString>

#include <memory>
#include <utility>

// Makes the pieces of one task: joins whole texts while they fit and cuts a text that is too
// long, preferably just after a comma-like mark. Lengths are UTF-16 code units; a cut never
// falls between the two halves of a surrogate pair.
class TTSSplitter {
public:
    using Result = std::pair<QList<std::shared_ptr<TTSSplitText>>, int>;

    // The pieces of the task that begins at `start`, and the index where the following task
    // begins. Advances the `offset` of a text it cuts and runs each text's `refresh`.
    static Result splitOrComposeText(const QList<std::shared_ptr<TTSSplitText>> &texts, int start,
                                     int maxLength, int padding);
    // The cut position in `s` (longer than `count`): just after the comma-like mark nearest to
    // `count` when it lies within `padding` of it, else `count`.
    static int _getLastCommaIndexIfExist(const QString &s, int count, int padding);
};
