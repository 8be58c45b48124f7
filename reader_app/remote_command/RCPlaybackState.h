#pragma once

#include <QString>

// The playback state the application reports on "remote_command".
enum class RCPlaybackState { stopped, playing, paused };

// "stopped", "playing", "paused": the texts the channel carries.
QString rcPlaybackStateText(RCPlaybackState state);
