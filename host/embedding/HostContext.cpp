#include "embedding/HostContext.h"

namespace host {

HostContext::HostContext()
{
    BinaryMessenger::link(_appMessenger, _pluginMessenger);
}

HostContext::~HostContext()
{
    // Plug-ins go first; handlers they left installed hold pointers to them, so nothing may
    // reach those handlers afterwards.
    _registrar.destroyPlugins();
    _pluginMessenger.removeAllHandlers();
}

} // namespace host
