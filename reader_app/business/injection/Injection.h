#pragma once

#include <QCoroTask>

#include <optional>

struct ServerSet;

// Sets up the process-wide services at start-up. Nothing in the user interface waits for it.
class Injection {
public:
    // The network step, then the three service steps, each started without waiting. Fails when
    // the network step fails; the service steps are then not started.
    static QCoro::Task<void> inject();
    // Starts `inject` without waiting; a failure is logged, the application runs on without a
    // server set.
    static void start();
};

class NetWorkInjection {
public:
    static QCoro::Task<void> inject();
    // Takes effect at the next start.
    static void setDevDomain(bool development);
    // The server set chosen at this start, once the network step has chosen it.
    static std::optional<ServerSet> activeServerSet();
    // Forgets the chosen set (tests).
    static void reset();

private:
    static QCoro::Task<void> _inject();
};

class LaunchConfigInjection {
public:
    static void inject();
};

class UserInfoInjection {
public:
    static constexpr int kBusinessType = 31;
    static void inject();
};

class UserCenterInjection {
public:
    static void inject();
};
