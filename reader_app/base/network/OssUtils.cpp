#include "base/network/OssUtils.h"

namespace {

QString withQuery(const QString &url, const QString &query)
{
    if (url.isEmpty())
        return {};
    if (url.startsWith(QLatin1String("https")) && !url.contains(QLatin1String("x-oss-process")))
        return url + query;
    return url;
}

} // namespace

QString OssUtils::oss_360Pixels(const QString &url)
{
    return withQuery(url, QStringLiteral("?x-oss-process=image/resize,m_mfit,h_360,w_360/format,jpg/quality,Q_70"));
}

QString OssUtils::ossGifToWebP(const QString &url)
{
    return withQuery(url, QStringLiteral("?x-oss-process=style/fit-webp-360"));
}
