#include "framework/core/AppHost.h"

#include "embedding/HostContext.h"

namespace {
host::HostContext *g_context = nullptr;
}

void AppHost::attach(host::HostContext *context)
{
    g_context = context;
}

host::HostContext *AppHost::context()
{
    return g_context;
}

host::BinaryMessenger *AppHost::messenger()
{
    return g_context ? &g_context->messenger() : nullptr;
}
