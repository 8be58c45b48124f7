#include "framework/bind/AppProviders.h"

#include "framework/bind/BaseChangeNotifier.h"

#include <QJSEngine>
#include <QPointer>

#include <unordered_map>
#include <vector>

namespace {

struct Registry {
    std::unordered_map<std::type_index, AppProviders::Factory> factories;
    std::unordered_map<std::type_index, QPointer<BaseChangeNotifier>> made;
    // Creation order, so that `reset` can undo it last made first.
    std::vector<QPointer<BaseChangeNotifier>> order;
};

Registry &registry()
{
    static Registry instance;
    return instance;
}

} // namespace

void AppProviders::declare(std::type_index type, Factory factory)
{
    registry().factories[type] = std::move(factory);
}

BaseChangeNotifier *AppProviders::lookup(std::type_index type)
{
    Registry &r = registry();
    if (const auto it = r.made.find(type); it != r.made.end() && it->second)
        return it->second.data();
    const auto factory = r.factories.find(type);
    if (factory == r.factories.end() || !factory->second)
        return nullptr;
    // The factory may look up other providers (the reader's view model does), so nothing of the
    // registry is held across the call.
    const Factory make = factory->second;
    BaseChangeNotifier *viewModel = make();
    if (!viewModel)
        return nullptr;
    // Kept for the run: a view handed it without a parent would otherwise let the script
    // engine's collector delete it once that view is gone (a page built anew finds a blank one).
    if (!viewModel->parent())
        QJSEngine::setObjectOwnership(viewModel, QJSEngine::CppOwnership);
    r.made[type] = viewModel;
    r.order.emplace_back(viewModel);
    return viewModel;
}

bool AppProviders::exists(std::type_index type)
{
    const Registry &r = registry();
    const auto it = r.made.find(type);
    return it != r.made.end() && it->second;
}

void AppProviders::reset()
{
    Registry &r = registry();
    std::vector<QPointer<BaseChangeNotifier>> order;
    order.swap(r.order);
    r.made.clear();
    r.factories.clear();
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        if (BaseChangeNotifier *viewModel = it->data()) {
            viewModel->dispose();
            delete viewModel;
        }
    }
}
