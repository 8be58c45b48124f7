#include "business/injection/Injection.h"

#include "base/network/Request.h"

#include "business/injection/InjectionTargets.h"
#include "business/injection/ServerSettings.h"
#include "framework/core/Detached.h"
#include "framework/core/Preferences.h"
#include "framework/utils/Console.h"

#include <stdexcept>

namespace {

const QString kDevDomainKey = QStringLiteral("kDevDomain");

std::optional<ServerSet> &chosenSet()
{
    static std::optional<ServerSet> set;
    return set;
}

} // namespace

QCoro::Task<void> Injection::inject()
{
    co_await NetWorkInjection::inject();
    LaunchConfigInjection::inject();
    UserInfoInjection::inject();
    UserCenterInjection::inject();
}

void Injection::start()
{
    runDetached(inject(), QStringLiteral("[Injection] inject failed: "));
}

QCoro::Task<void> NetWorkInjection::inject()
{
    co_await _inject();
}

QCoro::Task<void> NetWorkInjection::_inject()
{
    InjectionTargets &targets = InjectionTargets::current();
    co_await targets.loadRequestAuth();

    const bool development = Preferences::instance().getBool(kDevDomainKey).value_or(false);
    Console::log(QStringLiteral("[Injection] is in dev domain:")
                 + (development ? QStringLiteral("true") : QStringLiteral("false")));

    const ServerSettings settings = ServerSettings::load();
    Request::setProxyAddress(ServerSettings::text(ServerSettings::defaultFiles(), {QStringLiteral("debugProxy")}));
    for (const QString &problem : settings.problems())
        Console::log(QStringLiteral("[Injection] settings: ") + problem);
    const ServerSet set = settings.set(development);
    if (!set.isConfigured()) {
        throw std::runtime_error(development ? "the development server set is not configured"
                                             : "the production server set is not configured");
    }
    chosenSet() = set;
    targets.applyServerSet(set, development);
    targets.serverSetReady();
}

void NetWorkInjection::setDevDomain(bool development)
{
    Preferences::instance().setBool(kDevDomainKey, development);
}

std::optional<ServerSet> NetWorkInjection::activeServerSet()
{
    return chosenSet();
}

void NetWorkInjection::reset()
{
    chosenSet().reset();
}

void LaunchConfigInjection::inject()
{
    InjectionTargets::current().setupOnlineVersion();
}

void UserInfoInjection::inject()
{
    InjectionTargets::current().setupUserInfo(kBusinessType);
}

void UserCenterInjection::inject()
{
    InjectionTargets::current().setFeedbackAppId();
}
