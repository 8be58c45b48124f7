#include "framework/core/GlobalContext.h"

#include "framework/core/BasePageState.h"

#include <QPointer>

namespace {

QPointer<BasePageState> &published()
{
    static QPointer<BasePageState> state;
    return state;
}

} // namespace

BasePageState *GlobalContext::get()
{
    return published().data();
}

void GlobalContext::publish(BasePageState *state)
{
    published() = state;
}
