#pragma once

#include <QString>

// One voice of the system synthesiser, as "getAvailableVoices" lists it.
struct TTSPluginVoice {
    QString identifier;
    QString language;
};
