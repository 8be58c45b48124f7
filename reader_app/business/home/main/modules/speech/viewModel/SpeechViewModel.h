#pragma once

#include "base/tts/TTSPlayerState.h"
#include "framework/bind/BaseChangeNotifier.h"

// Reads the current book aloud. Starts in the stopped state.
// Application-wide: made at its first lookup and kept for the whole run.
class SpeechViewModel : public BaseChangeNotifier {
    Q_OBJECT
    // Playing or loading: what the views show as "speech is on".
    Q_PROPERTY(bool playing READ isPlaying NOTIFY changed)

public:
    SpeechViewModel();

    TTSPlayerState state() const { return _state; }
    bool isPlaying() const { return isSpeechPlaying(_state); }

private:
    TTSPlayerState _state = TTSPlayerState::stopped;
};
