#pragma once

#include <QCoroTask>

class QQmlEngine;
class QThreadPool;
class RouteTable;

// The start-up sequence: the framework, then the services (started, not awaited), then the
// providers and the window.
class Index {
public:
    // Runs the whole sequence; completes once the launch has been started.
    static QCoro::Task<void> main(QQmlEngine &engine);

    // The worker pool of two threads for whole-book work.
    static QCoro::Task<void> prepareFramework();
    // Starts the injection without waiting and records the application start.
    static QCoro::Task<void> prepareBusiness();
    // Waits for the page manager, then hands its container to the view.
    static QCoro::Task<void> launchApp(RouteTable routes, QQmlEngine &engine);

    static QThreadPool &workerPool();
    // Makes the preference store tell the user, once, when the library cannot be saved.
    static void installStoreFailureNotice();
};

class Provider {
public:
    // Declares the application-wide providers and starts the launch without waiting.
    static void launch(RouteTable routes, QQmlEngine &engine);
    // The thirteen application-wide view models, in order; none is made here.
    static void declareProviders();
};
