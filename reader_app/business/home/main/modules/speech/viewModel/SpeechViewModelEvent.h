#pragma once

#include "base/tts/TTSPlayerState.h"
#include "business/home/main/base/model/SentenceDataModel.h"

#include <QList>
#include <QStringList>

// Sent by the speech controller to every registered view model that takes it on.
class SpeechViewModelEvent {
public:
    virtual ~SpeechViewModelEvent() = default;
    // The sentence being spoken: one text (its parsed text) and one sentence, or both empty after
    // a pause or stop.
    virtual void onSpeakingSentenceChanged(const QStringList &texts, const QList<SentenceDataModel> &sentences)
    {
        (void)texts;
        (void)sentences;
    }
    virtual void onSpeakingStateChanged(TTSPlayerState state) { (void)state; }
    // The current speaker's rate was stepped, or another speaker was chosen.
    virtual void onSpeakingRateChanged(double rate) { (void)rate; }
};
