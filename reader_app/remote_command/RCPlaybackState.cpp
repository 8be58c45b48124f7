/*
 * Maps each playback state to its lowercase channel text. A value outside the enum gives an empty
 * string.
 */
#include "remote_command/RCPlaybackState.h"

QString rcPlaybackStateText(RCPlaybackState state)
{
    switch (state) {
    case RCPlaybackState::stopped:
        return QStringLiteral("stopped");
    case RCPlaybackState::playing:
        return QStringLiteral("playing");
    case RCPlaybackState::paused:
        return QStringLiteral("paused");
    }
    return QString();
}
