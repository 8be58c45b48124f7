#pragma once

#include <memory>

class QDBusConnection;

namespace host {

class PluginRegistrar;
class UiTaskQueue;

// Feeds the registrar's power events from logind on the system bus: a suspend when the
// computer is about to sleep, a resume when it woke. While it runs it holds a delay inhibitor,
// given back once a suspend has been handled on the UI thread, so what the plug-ins and the
// application do about it happens before the computer sleeps; it takes one again on resume.
class PowerSource {
public:
    PowerSource(PluginRegistrar &registrar, UiTaskQueue &queue);
    ~PowerSource();
    PowerSource(const PowerSource &) = delete;
    PowerSource &operator=(const PowerSource &) = delete;

    // Watches the system bus, or `bus` in its place. Without a bus this logs one line and
    // does nothing else. Only the first call counts.
    void start();
    void start(const QDBusConnection &bus);

private:
    class Watcher;
    PluginRegistrar &_registrar;
    UiTaskQueue &_queue;
    std::unique_ptr<Watcher> _watcher;
};

} // namespace host
