/*
 * Keeps routes as name and builder pairs in the order they were added, each found by a linear
 * search on its name; add swaps in a new builder for an existing name, and build runs the builder
 * of the route it finds.
 */
#include "framework/core/RouteTable.h"

#include <algorithm>

void RouteTable::add(const QString &name, Builder builder)
{
    const auto it = std::find_if(_routes.begin(), _routes.end(),
                                 [&](const auto &route) { return route.first == name; });
    if (it != _routes.end())
        it->second = std::move(builder);
    else
        _routes.emplace_back(name, std::move(builder));
}

bool RouteTable::contains(const QString &name) const
{
    return std::any_of(_routes.begin(), _routes.end(),
                       [&](const auto &route) { return route.first == name; });
}

BasePage *RouteTable::build(const QString &name) const
{
    for (const auto &[routeName, builder] : _routes) {
        // A route added with an empty builder still counts for contains() but builds null, the
        // same as an unknown name.
        if (routeName == name)
            return builder ? builder() : nullptr;
    }
    return nullptr;
}

QStringList RouteTable::names() const
{
    QStringList names;
    for (const auto &route : _routes)
        names.append(route.first);
    return names;
}
