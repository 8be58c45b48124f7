#include "framework/bind/BusinessDelegator.h"

#include "framework/bind/BaseChangeNotifier.h"

std::shared_ptr<BusinessDelegator> BusinessDelegator::create()
{
    return std::shared_ptr<BusinessDelegator>(new BusinessDelegator());
}

void BusinessDelegator::init(const QList<BaseChangeNotifier *> &members)
{
    _members.clear();
    const std::shared_ptr<BusinessDelegator> self = shared_from_this();
    for (BaseChangeNotifier *member : members) {
        if (!member)
            continue;
        member->setDelegator(self);
        _members.emplace_back(member);
    }
    // Only now can each of them find all the others.
    for (const QPointer<BaseChangeNotifier> &member : std::vector(_members)) {
        if (member)
            member->registered();
    }
}

QList<BaseChangeNotifier *> BusinessDelegator::members() const
{
    QList<BaseChangeNotifier *> live;
    _walk([&live](BaseChangeNotifier *member) {
        live.append(member);
        return true;
    });
    return live;
}

void BusinessDelegator::_walk(const std::function<bool(BaseChangeNotifier *)> &visit) const
{
    // A copy, so a member registered or destroyed by a visit does not disturb the walk.
    const std::vector<QPointer<BaseChangeNotifier>> members = _members;
    for (const QPointer<BaseChangeNotifier> &member : members) {
        if (member && !visit(member.data()))
            return;
    }
}
