#include "base/tts/TTSTaskState.h"

QString ttsTaskStateText(TTSTaskState state)
{
    switch (state) {
    case TTSTaskState::none:
        return QStringLiteral("TTSTaskState.none");
    case TTSTaskState::preparing:
        return QStringLiteral("TTSTaskState.preparing");
    case TTSTaskState::ready:
        return QStringLiteral("TTSTaskState.ready");
    case TTSTaskState::waiting:
        return QStringLiteral("TTSTaskState.waiting");
    case TTSTaskState::speaking:
        return QStringLiteral("TTSTaskState.speaking");
    case TTSTaskState::error:
        return QStringLiteral("TTSTaskState.error");
    }
    return QStringLiteral("TTSTaskState.none");
}
