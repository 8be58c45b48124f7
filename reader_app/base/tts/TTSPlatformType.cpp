/*
 * Names a platform type for logs; any value other than the cloud one reads as system.
 */
#include "base/tts/TTSPlatformType.h"

QString ttsPlatformTypeText(TTSPlatformType type)
{
    return type == TTSPlatformType::aliYun ? QStringLiteral("TTSPlatformType.aliYun")
                                           : QStringLiteral("TTSPlatformType.system");
}
