#pragma once

#include <QString>

#include <functional>

class SentenceDataModel;

// One speakable text: a sentence of the chapter being spoken, or a piece the splitter cut from
// one. Shared (std::shared_ptr) so that the engine's list, its tasks and the spoken-piece
// callback all see the same object.
struct TTSSplitText {
    // Run on the text each time the splitter reads it (the controller takes over a changed
    // sentence text there); pieces made by the splitter have none.
    std::function<void(TTSSplitText &)> refresh;
    QString text;
    // How many leading UTF-16 code units of `text` earlier tasks have taken.
    int offset = 0;
    // The sentence of the book tree the text belongs to (not owned; the tree outlives speech).
    const SentenceDataModel *sentence = nullptr;
};
