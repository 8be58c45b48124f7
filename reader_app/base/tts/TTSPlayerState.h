#pragma once

#include <QString>

// The state of speech as the engine reports it and the speech controller mirrors it.
// "Playing" in the other view models' sense means `playing` or `loading`.
enum class TTSPlayerState { stopped, loading, playing, paused, finished };

// "TTSPlayerState.playing" and so on, as written in log lines.
QString ttsPlayerStateText(TTSPlayerState state);

inline bool isSpeechPlaying(TTSPlayerState state)
{
    return state == TTSPlayerState::playing || state == TTSPlayerState::loading;
}
