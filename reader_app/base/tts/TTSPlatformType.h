#pragma once

#include <QString>

// Who synthesises a voice: the system synthesiser or the cloud.
enum class TTSPlatformType { system, aliYun };

// "TTSPlatformType.system" and so on, as written in log lines.
QString ttsPlatformTypeText(TTSPlatformType type);
