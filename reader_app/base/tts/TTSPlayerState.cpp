/*
 * Gives each player state its log name; the line after the switch covers a value outside the
 * enumeration, which reads as stopped.
 */
#include "base/tts/TTSPlayerState.h"

QString ttsPlayerStateText(TTSPlayerState state)
{
    switch (state) {
    case TTSPlayerState::stopped:
        return QStringLiteral("TTSPlayerState.stopped");
    case TTSPlayerState::loading:
        return QStringLiteral("TTSPlayerState.loading");
    case TTSPlayerState::playing:
        return QStringLiteral("TTSPlayerState.playing");
    case TTSPlayerState::paused:
        return QStringLiteral("TTSPlayerState.paused");
    case TTSPlayerState::finished:
        return QStringLiteral("TTSPlayerState.finished");
    }
    return QStringLiteral("TTSPlayerState.stopped");
}
