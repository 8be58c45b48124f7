#pragma once

#include <QCoroTask>

#include <functional>

class QQmlEngine;
class RouteTable;
class WorkerPool;

namespace host {
class UiTaskQueue;
}

// The start-up sequence: the framework, then the services (started, not awaited), then the
// providers and the window.
class Index {
public:
    // Runs the whole sequence; completes once the launch has been started.
    static QCoro::Task<void> main(QQmlEngine &engine);

    // The worker pool with its hand-back, the store's failure notice, the QML types.
    static QCoro::Task<void> prepareFramework();
    // Starts the injection without waiting and records the application start.
    static QCoro::Task<void> prepareBusiness();
    // Waits for the page manager, then hands its container to the view.
    static QCoro::Task<void> launchApp(RouteTable routes, QQmlEngine &engine);

    // Two threads for whole-book work (an import and an opening, a search and its index go side
    // by side). Made on the UI thread, at the start.
    static WorkerPool &workerPool();
    // Where that work hands its results back: run on the UI thread, in the order given. The
    // pool's threads are joined before it goes.
    static host::UiTaskQueue &uiTasks();
    // Starts `task` on the worker pool, or runs it here once the pool has gone at the end of
    // the run.
    static void startOnWorkers(std::function<void()> task);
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
