/*
 * Sorts an image source text into empty, network, asset or other. Network addresses are rewritten
 * through OssUtils: GIF addresses go through ossGifToWebP, and others without an x-oss-process
 * query go through oss_360Pixels.
 */
#include "base/image/EasyImageSource.h"

#include "base/network/OssUtils.h"

EasyImageSource EasyImageSource::classify(const QString &source)
{
    if (source.isEmpty())
        return {Kind::empty, {}};
    // Case-insensitive, and it matches https as well as http.
    if (source.startsWith(QLatin1String("http"), Qt::CaseInsensitive)) {
        QString url = source;
        if (url.contains(QLatin1String(".gif")))
            url = OssUtils::ossGifToWebP(url);
        else if (!url.contains(QLatin1String("x-oss-process")))
            url = OssUtils::oss_360Pixels(url);
        return {Kind::network, url};
    }
    if (source.startsWith(QLatin1String("assets")))
        return {Kind::asset, source};
    return {Kind::other, {}};
}
