#pragma once

#include <QString>

// The object-storage image service's processing query for https image URLs.
class OssUtils {
public:
    static QString oss_360Pixels(const QString &url);
    static QString ossGifToWebP(const QString &url);
};
