#pragma once

#include "framework/bind/AppProviders.h"
#include "framework/bind/BaseChangeNotifier.h"

#include <functional>
#include <vector>

// The view models of the main page, in the order its registry answers broadcasts and lookups.
class HomeMainViewModels {
public:
    enum class Scope {
        // Made by the page's state with it, and disposed when the page leaves.
        page,
        // Application-wide: looked up through the providers, which make it on first lookup.
        application,
    };

    struct Entry {
        const char *name;
        Scope scope;
        // Page view models: the order in which the state makes them (from 1).
        int madeAt;
        bool registered;
        std::function<BaseChangeNotifier *()> get;
    };
    using Table = std::vector<Entry>;

    static const Table &table();

    template <typename T>
    static Entry page(int madeAt)
    {
        return {T::staticMetaObject.className(), Scope::page, madeAt, true,
                []() -> BaseChangeNotifier * { return new T(); }};
    }
    // A page view model that the page makes but does not register.
    template <typename T>
    static Entry pageOnly(int madeAt)
    {
        Entry entry = page<T>(madeAt);
        entry.registered = false;
        return entry;
    }
    template <typename T>
    static Entry application()
    {
        return {T::staticMetaObject.className(), Scope::application, 0, true,
                []() -> BaseChangeNotifier * { return AppProviders::lookup<T>(); }};
    }
};
