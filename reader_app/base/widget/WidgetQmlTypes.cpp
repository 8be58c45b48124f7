/*
 * Adds the menu, slider and scroll singletons, the slider direction enumeration and the text
 * field, slider controller and list adaptor types to "Quorvel.Widgets" 1.0, beside the types the
 * shared widget registration puts there. A startup hook runs it once the core application exists.
 * A static flag makes every later call do nothing.
 */
#include "base/widget/WidgetQmlTypes.h"

#include "base/widget/CustomSliderController.h"
#include "base/widget/MenuAlert.h"
#include "base/widget/PositionedListAdaptor.h"
#include "base/widget/ScrollGeometry.h"
#include "base/widget/SimpleTextFieldState.h"
#include "base/widget/SliderDirection.h"
#include "base/widget/SliderGeometry.h"

#include <QCoreApplication>
#include <QJSEngine>
#include <QtQml/qqml.h>

void WidgetQmlTypes::registerTypes()
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    constexpr const char *kUri = "Quorvel.Widgets";
    qmlRegisterSingletonType<MenuAlert>(kUri, 1, 0, "MenuAlert", [](QQmlEngine *, QJSEngine *) -> QObject * {
        // Every engine is given the one shared MenuAlert, marked C++-owned so that no engine
        // deletes it.
        MenuAlert *menu = &MenuAlert::instance();
        QJSEngine::setObjectOwnership(menu, QJSEngine::CppOwnership);
        return menu;
    });
    qmlRegisterSingletonType<SliderGeometry>(kUri, 1, 0, "SliderGeometry",
                                             [](QQmlEngine *, QJSEngine *) -> QObject * {
                                                 // Each engine gets a fresh instance and owns it; the
                                                 // methods are static, so the instances hold no
                                                 // state.
                                                 return new SliderGeometry();
                                             });
    qmlRegisterSingletonType<ScrollGeometry>(kUri, 1, 0, "ScrollGeometry",
                                             [](QQmlEngine *, QJSEngine *) -> QObject * {
                                                 return new ScrollGeometry();
                                             });
    qmlRegisterUncreatableMetaObject(SliderDirections::staticMetaObject, kUri, 1, 0, "SliderDirections",
                                     QStringLiteral("an enumeration"));
    qmlRegisterType<SimpleTextFieldState>(kUri, 1, 0, "SimpleTextFieldState");
    qmlRegisterType<CustomSliderController>(kUri, 1, 0, "CustomSliderController");
    qmlRegisterType<PositionedListAdaptor>(kUri, 1, 0, "PositionedListAdaptor");
}

static void registerWidgetQmlTypes()
{
    WidgetQmlTypes::registerTypes();
}
Q_COREAPP_STARTUP_FUNCTION(registerWidgetQmlTypes)
