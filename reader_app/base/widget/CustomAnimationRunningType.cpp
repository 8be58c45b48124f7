/*
 * Builds a running type's text from Qt's meta-object names, so it follows the declared member
 * names.
 */
#include "base/widget/CustomAnimationRunningType.h"

#include <QMetaEnum>

QString customAnimationRunningTypeText(CustomAnimationRunningType type)
{
    const QMetaEnum names = QMetaEnum::fromType<CustomAnimationRunningType>();
    return QStringLiteral("CustomAnimationRunningType.") + QLatin1String(names.valueToKey(int(type)));
}
