#include "business/route/Route.h"

#include "business/home/main/HomeMainPage.h"
#include "framework/core/BasePage.h"

RouteTable Route::globalRoutes()
{
    RouteTable routes;
    routes.add(QStringLiteral("/home/main"), [] { return new HomeMainPage(); });
    // The mini window page arrives with speech; nothing switches to it before then.
    routes.add(QStringLiteral("/home/float"), [] { return new BasePage(); });
    return routes;
}
