#pragma once

#include "framework/bind/BaseChangeNotifier.h"

#include <QList>

#include <memory>

class ParagraphDataModel;
class ReaderDoubleModeController;
class SentenceDataModel;

// Writes the reading and speech positions into the current book description and announces
// them. Application-wide: made at its first lookup and kept for the whole run. It reaches the
// book through its own delegator and never notifies listeners.
class ReaderProgressViewModel : public BaseChangeNotifier {
    Q_OBJECT

public:
    using ParagraphList = QList<std::shared_ptr<ParagraphDataModel>>;

    ReaderProgressViewModel();

    // Writes the position of `sentenceData` (by default the book's current paragraph's first
    // sentence) with its progress, tells the readers of the progress and has the description
    // saved. An unchanged position is written only with `force`. Nothing before the reader has
    // shown paragraphs, nor during a page-mode switch.
    void updateReadProgress(const QList<ParagraphList> &pages, const ReaderDoubleModeController &mode,
                            bool force = false, const SentenceDataModel *sentenceData = nullptr);
    // Writes the spoken sentence's position; it travels with the description's next save.
    void updateSpeechProgress(const ReaderDoubleModeController &mode, const SentenceDataModel *sentence);
};
