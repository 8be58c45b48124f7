#pragma once

#include "business/injection/ServerSettings.h"

#include <QCoroTask>

// The services the start-up injection sets going. The backend client fills these in; until a
// service exists its step does nothing.
class InjectionTargets {
public:
    virtual ~InjectionTargets();

    // The client identity (system, version, device name, identifier and OS version); fails
    // (throws) when the system channel cannot answer.
    virtual QCoro::Task<void> loadRequestAuth() = 0;
    // The chosen server set, before anything may be sent to it.
    virtual void applyServerSet(const ServerSet &set, bool development) = 0;
    // From here on the server-time synchronisation and the resend of the tracking events saved
    // by the previous run may go out, once each.
    virtual void serverSetReady() = 0;
    virtual void setupOnlineVersion() = 0;
    virtual void setupUserInfo(int businessType) = 0;
    virtual void setFeedbackAppId() = 0;

    // The application's targets unless a test installed others (not owned).
    static InjectionTargets &current();
    static void install(InjectionTargets *targets);
};
