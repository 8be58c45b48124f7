#pragma once

#include "base/tts/TTSPlayerState.h"

class SentenceDataModel;

// The speech controller's services; absent while no controller is registered, which callers
// take as speech not playing.
class SpeechViewModelInterface {
public:
    virtual ~SpeechViewModelInterface() = default;
    virtual TTSPlayerState state() const = 0;
    // Starts at that sentence, or at the current position when none is given.
    virtual void speech(const SentenceDataModel *fromSentence = nullptr) = 0;
    // The play/pause toggle.
    virtual void speechOrPause() = 0;
    // Holds speech that plays or is still loading (loading speech then waits for a resume);
    // nothing otherwise.
    virtual void pause() = 0;
    virtual void stop() = 0;
    // The book being read left the library without another taking its place yet (an import
    // replaces it), or was divided anew: nothing of its old text or division may be spoken on,
    // resumed or started from.
    virtual void bookRemoved() { stop(); }
    // The current speaker's rate, as the settings slider sets it.
    virtual void setRate(double rate) = 0;
};
