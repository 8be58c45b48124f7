#pragma once

#include <QString>

// none → preparing → ready → speaking; `waiting` is a task the scheduler reached while it was
// still preparing; `error` a failed load or playback.
enum class TTSTaskState { none, preparing, ready, waiting, speaking, error };

// "TTSTaskState.none" and so on, as written in log lines.
QString ttsTaskStateText(TTSTaskState state);
