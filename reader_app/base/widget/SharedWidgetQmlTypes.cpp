/*
 * Puts three enumerations (animation running, palette and track types), the animation controller
 * type and two singletons into the QML module "Quorvel.Widgets" version 1.0. A startup hook runs
 * the registration once the core application exists, and it can also be called directly. A static
 * flag makes every call after the first return at once, so the hook and an explicit call never
 * register twice.
 */
#include "base/widget/SharedWidgetQmlTypes.h"

#include "base/image/EasyImageSupport.h"
#include "base/widget/CustomAnimationController.h"
#include "base/widget/CustomAnimationRunningType.h"
#include "base/widget/PaletteType.h"
#include "base/widget/TrackType.h"
#include "base/widget/WidgetSupport.h"

#include <QCoreApplication>
#include <QQmlEngine>
#include <QtQml/qqml.h>

void SharedWidgetQmlTypes::registerTypes()
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    constexpr const char *kUri = "Quorvel.Widgets";
    const QString enumeration = QStringLiteral("an enumeration");
    // Enumerations are uncreatable: QML reads their values but cannot instantiate them, and the
    // given text is the error shown if it tries.
    qmlRegisterUncreatableMetaObject(CustomAnimationRunningTypes::staticMetaObject, kUri, 1, 0,
                                     "CustomAnimationRunningTypes", enumeration);
    qmlRegisterUncreatableMetaObject(PaletteTypes::staticMetaObject, kUri, 1, 0, "PaletteTypes", enumeration);
    qmlRegisterUncreatableMetaObject(TrackTypes::staticMetaObject, kUri, 1, 0, "TrackTypes", enumeration);
    qmlRegisterType<CustomAnimationController>(kUri, 1, 0, "CustomAnimationController");
    // Each engine that first uses the singleton gets its own instance from this factory.
    qmlRegisterSingletonType<WidgetSupport>(kUri, 1, 0, "WidgetSupport",
                                            [](QQmlEngine *, QJSEngine *) -> QObject * { return new WidgetSupport(); });
    qmlRegisterSingletonType<EasyImageSupport>(
        kUri, 1, 0, "EasyImageSupport",
        [](QQmlEngine *engine, QJSEngine *) -> QObject * { return new EasyImageSupport(engine); });
}

// Also at start, for every engine of the process, as the theme module does.
static void registerSharedWidgetQmlTypes()
{
    SharedWidgetQmlTypes::registerTypes();
}
Q_COREAPP_STARTUP_FUNCTION(registerSharedWidgetQmlTypes)
