#pragma once

#include <QString>

// One cached audio URL of the cloud voices.
struct TTSUrlCacheModel {
    QString url;
    // Seconds of the steady clock from which the entry is stale.
    qint64 expireTime = 0;
};
