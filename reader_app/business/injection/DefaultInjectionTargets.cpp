#include "business/injection/InjectionTargets.h"

#include "system_plugin/SystemPlugin.h"

namespace {

// Until the backend client lands: the client identity is read from the system channel, so a
// missing native side still ends the injection as it will then, and the server set is kept by
// the network step; nothing else exists to be set going.
class DefaultInjectionTargets : public InjectionTargets {
public:
    QCoro::Task<void> loadRequestAuth() override
    {
        // The request layer keeps these for its client headers; nothing sends requests yet.
        SystemPlugin &system = SystemPlugin::instance();
        co_await system.getModelName();
        co_await system.getDeviceID();
        co_await system.getOSVersion();
    }
    void applyServerSet(const ServerSet &, bool) override {}
    void serverSetReady() override {}
    void setupOnlineVersion() override {}
    void setupUserInfo(int) override {}
    void setFeedbackAppId() override {}
};

InjectionTargets *g_installed = nullptr;

} // namespace

InjectionTargets::~InjectionTargets() = default;

InjectionTargets &InjectionTargets::current()
{
    static DefaultInjectionTargets fallback;
    return g_installed ? *g_installed : fallback;
}

void InjectionTargets::install(InjectionTargets *targets)
{
    g_installed = targets;
}
