#pragma once

#include <QString>

// The size class of an image; it does not change what is shown.
enum class EasyImageSize { Small };

inline QString easyImageSizeText(EasyImageSize size)
{
    (void)size;
    return QStringLiteral("EasyImageSize.Small");
}
