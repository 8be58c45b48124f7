/*
 * Builds the app's global route table, mapping each of two paths to a factory that creates a new
 * page.
 */
#include "business/route/Route.h"

#include "business/home/float/HomeFloatPage.h"
#include "business/home/main/HomeMainPage.h"

RouteTable Route::globalRoutes()
{
    RouteTable routes;
    routes.add(QStringLiteral("/home/main"), [] { return new HomeMainPage(); });
    routes.add(QStringLiteral("/home/float"), [] { return new HomeFloatPage(); });
    return routes;
}
