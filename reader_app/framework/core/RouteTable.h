#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <utility>
#include <vector>

class BasePage;

// Route names and the builders of their pages, in the order they were added.
class RouteTable {
public:
    // Makes a new page each time; the caller owns it.
    using Builder = std::function<BasePage *()>;

    // A second builder for a name replaces the first in its place.
    void add(const QString &name, Builder builder);
    bool contains(const QString &name) const;
    // A new page of that route, or null when the route is unknown.
    BasePage *build(const QString &name) const;
    QStringList names() const;

private:
    std::vector<std::pair<QString, Builder>> _routes;
};
