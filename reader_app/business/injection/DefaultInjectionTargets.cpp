#include "business/injection/InjectionTargets.h"

#include "base/launchConfig/OnlineVersionService.h"
#include "base/network/MakeUrl.h"
#include "base/network/RequestAuthUtil.h"
#include "base/track/EventTrackService.h"
#include "base/user/UserInfoService.h"
#include "base/widget/ToastUtils.h"
#include "business/feedback/FeedbackService.h"
#include "business/injection/ServerSettings.h"
#include "framework/core/Detached.h"

namespace {

// The backend client's services behind the start-up injection.
class DefaultInjectionTargets : public InjectionTargets {
public:
    QCoro::Task<void> loadRequestAuth() override
    {
        co_await RequestAuthUtil::instance().load();
    }

    void applyServerSet(const ServerSet &set, bool) override
    {
        RequestAuthUtil &auth = RequestAuthUtil::instance();
        auth.apiBaseUrl = set.apiBaseUrl;
        auth.dotBaseUrl = set.dotBaseUrl;
        auth.towerBaseUrl = set.towerBaseUrl;
        auth.webBaseUrl = set.webBaseUrl;
        auth.aid = set.aid;
        MakeUrl::setSigningKey(set.signingKey);
    }

    void serverSetReady() override
    {
        runDetached(RequestAuthUtil::_syncTime(), QStringLiteral("[Request]fetch server time fail/"));
        EventTrackService::serverSetReady();
    }

    void setupOnlineVersion() override
    {
        OnlineVersionService::setToast(
            [](const QString &text, const ToastOptions &options) { showToast(text, options); });
        OnlineVersionService::instance().setup();
    }

    void setupUserInfo(int businessType) override
    {
        UserInfoService &service = UserInfoService::instance();
        service.bizType = businessType;
        runDetached(service.setup(), QStringLiteral("[User]setup failed/"));
    }

    void setFeedbackAppId() override
    {
        FeedbackService::instance().setAppId(
            ServerSettings::text(ServerSettings::defaultFiles(), {QStringLiteral("appId")}).trimmed());
    }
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
