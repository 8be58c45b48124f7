/*
 * Gives enum values their text form from Qt's meta-enum key names.
 */
#include "business/userCenter/banner/BannerType.h"

#include <QMetaEnum>

QString BannerTypes::text(BannerType type)
{
    return QStringLiteral("BannerType.")
           + QString::fromLatin1(QMetaEnum::fromType<BannerType>().valueToKey(int(type)));
}
