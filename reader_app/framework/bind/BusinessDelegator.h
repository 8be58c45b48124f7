#pragma once

#include <QList>
#include <QPointer>

#include <functional>
#include <memory>
#include <vector>

class BaseChangeNotifier;

// A page's registry of its view models, through which they reach each other: a broadcast asks
// for every member that is a T (an event interface), a lookup for the first (a service).
// Members are watched, not owned: a destroyed member is skipped, and the registry lives as long
// as a member still points to it.
class BusinessDelegator : public std::enable_shared_from_this<BusinessDelegator> {
public:
    static std::shared_ptr<BusinessDelegator> create();

    // Replaces the members by `members`, in order, and points each of them to this registry.
    void init(const QList<BaseChangeNotifier *> &members);

    // Every live member that is a T, in registration order; the caller invokes the callback.
    template <typename T>
    std::vector<T *> dispatchEvent() const
    {
        std::vector<T *> found;
        _walk([&found](BaseChangeNotifier *member) {
            if (T *match = dynamic_cast<T *>(member))
                found.push_back(match);
            return true;
        });
        return found;
    }

    // The first live member that is a T, or null.
    template <typename T>
    T *dispatchInterface() const
    {
        T *found = nullptr;
        _walk([&found](BaseChangeNotifier *member) {
            found = dynamic_cast<T *>(member);
            return found == nullptr;
        });
        return found;
    }

    // The live members in registration order.
    QList<BaseChangeNotifier *> members() const;

private:
    BusinessDelegator() = default;

    // Visits the live members in order until `visit` answers false.
    void _walk(const std::function<bool(BaseChangeNotifier *)> &visit) const;

    std::vector<QPointer<BaseChangeNotifier>> _members;
};
