#pragma once

#include "business/home/main/base/model/SentenceDataModel.h"

#include <QList>

#include <memory>
#include <utility>

class ParagraphDataModel;

// The reading view's services to the other view models.
class ReaderViewModelInterface {
public:
    virtual ~ReaderViewModelInterface() = default;
    // Brings the paragraph to the top of the left page (a search result); not a reading move.
    virtual void scrollToParagraph(std::shared_ptr<ParagraphDataModel> paragraph) = 0;
    // The same for a sentence of it (its position in the paragraph), which is shown even when the
    // paragraph is taller than the page.
    virtual void scrollToSentence(std::shared_ptr<ParagraphDataModel> paragraph, int sentence)
    {
        (void)sentence;
        scrollToParagraph(std::move(paragraph));
    }
    virtual QList<SentenceDataModel> speakingSentences() const = 0;
    // Whether the sentence being spoken lies in a paragraph on screen.
    virtual bool isSpeakingSentenceVisible() const = 0;
};
