#include "business/home/main/base/theme/ThemeQmlTypes.h"

#include "business/home/main/base/theme/AppThemeViewModel.h"
#include "framework/bind/AppProviders.h"

#include <QCoreApplication>
#include <QJSEngine>
#include <QtQml/qqml.h>

void ThemeQmlTypes::registerTypes()
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    constexpr const char *kUri = "Quorvel.Theme";
    qmlRegisterUncreatableMetaObject(AppThemeStyles::staticMetaObject, kUri, 1, 0, "AppThemeStyles",
                                     QStringLiteral("an enumeration"));
    qmlRegisterUncreatableMetaObject(AppThemeColors::staticMetaObject, kUri, 1, 0, "AppThemeColors",
                                     QStringLiteral("an enumeration"));
    qmlRegisterSingletonType<AppThemeViewModel>(
        kUri, 1, 0, "AppTheme", [](QQmlEngine *, QJSEngine *) -> QObject * {
            AppThemeViewModel *theme = AppProviders::lookup<AppThemeViewModel>();
            // The providers own it for the whole run, not the engine.
            if (theme)
                QJSEngine::setObjectOwnership(theme, QJSEngine::CppOwnership);
            return theme;
        });
}

// Also at application start, so every engine of the process, the tests' included, knows the
// module before its first view is made.
static void registerThemeQmlTypes()
{
    ThemeQmlTypes::registerTypes();
}
Q_COREAPP_STARTUP_FUNCTION(registerThemeQmlTypes)
