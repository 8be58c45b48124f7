#pragma once

#include "framework/core/RouteTable.h"

class Route {
public:
    // "/home/main" and "/home/float", each building a new page at every call.
    static RouteTable globalRoutes();
};
