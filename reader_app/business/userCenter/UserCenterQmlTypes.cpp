/*
 * Registers BannerViewModel with QML when the application object starts, so QML can create it from
 * the Quorvel.UserCenter 1.0 module.
 */
#include "business/userCenter/UserCenterQmlTypes.h"

#include "business/userCenter/banner/BannerViewModel.h"

#include <QCoreApplication>
#include <QtQml/qqml.h>

void UserCenterQmlTypes::registerTypes()
{
    // Guards against registering twice when registerTypes is called again.
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    qmlRegisterType<BannerViewModel>("Quorvel.UserCenter", 1, 0, "BannerViewModel");
}

static void registerUserCenterQmlTypes()
{
    UserCenterQmlTypes::registerTypes();
}
Q_COREAPP_STARTUP_FUNCTION(registerUserCenterQmlTypes)
