#pragma once

#include <functional>
#include <typeindex>
#include <typeinfo>

class BaseChangeNotifier;

// The application-wide view models: each declared once with a factory, made at its first
// lookup, and kept for the whole run (disposed only by `reset`, at shutdown and in tests).
class AppProviders {
public:
    using Factory = std::function<BaseChangeNotifier *()>;

    // Declares a provider; a second declaration of the same type replaces the first.
    static void declare(std::type_index type, Factory factory);
    template <typename T>
    static void declare(Factory factory)
    {
        declare(std::type_index(typeid(T)), std::move(factory));
    }

    // The view model of that type, made now if it does not exist yet; null when undeclared.
    static BaseChangeNotifier *lookup(std::type_index type);
    template <typename T>
    static T *lookup()
    {
        return dynamic_cast<T *>(lookup(std::type_index(typeid(T))));
    }

    // Whether the view model exists already (lookups make it; this does not).
    static bool exists(std::type_index type);

    // Disposes and forgets every view model made so far, last made first, and every declaration.
    static void reset();
};
