#pragma once

#include "base/tts/TTSPlayerState.h"

#include <QString>

// What a player tells the engine about the task it plays.
class TTSPlayerEventListener {
public:
    virtual ~TTSPlayerEventListener() = default;

    // Audible output of the current task has begun.
    virtual void onPlayerStart() = 0;
    // How far playback has got, as a fraction (0 to 1) of the task's text.
    virtual void onPlayerProgress(double progress) = 0;
    // The current task's audio has ended.
    virtual void onPlayerCompleted() = 0;
    virtual void onPlayerError(int code, const QString &message) = 0;
    virtual void onPlayerStateChanged(TTSPlayerState state) = 0;
    // Speech cannot be heard: there is no sound output. The player waits for one and goes on
    // by itself; told when the wait begins and when a resume finds it still missing.
    virtual void onPlayerOutputMissing() {}
};
