/*
 * Checks the plugin registrar owned by a HostContext: plugins it holds are destroyed in reverse
 * order of addition, top-level window delegates receive fed power events until they are
 * unregistered, and handles map back to their objects. RecordingPlugin logs its name when
 * destroyed and may then run a callback, which lets a test act on the registrar from inside plugin
 * teardown.
 */
#include "embedding/HostContext.h"

#include <gtest/gtest.h>

#include <functional>

using host::HostContext;
using host::Plugin;
using host::WindowEvent;

namespace {

class RecordingPlugin : public Plugin {
public:
    RecordingPlugin(std::vector<std::string> &log, std::string name, std::function<void()> onDestroy = {})
        : _log(log), _name(std::move(name)), _onDestroy(std::move(onDestroy))
    {
    }
    // Logs before running the callback, so the log records the plugin even if the callback changes
    // the registrar.
    ~RecordingPlugin() override
    {
        _log.push_back(_name);
        if (_onDestroy)
            _onDestroy();
    }

private:
    std::vector<std::string> &_log;
    std::string _name;
    std::function<void()> _onDestroy;
};

TEST(RegistrarTest, PluginsAreDestroyedLastFirstWhenTheHostGoes)
{
    std::vector<std::string> destroyed;
    {
        HostContext context;
        context.registrar().addPlugin(std::make_unique<RecordingPlugin>(destroyed, "a"));
        context.registrar().addPlugin(std::make_unique<RecordingPlugin>(destroyed, "b"));
        EXPECT_EQ(context.registrar().pluginCount(), 2u);
        EXPECT_TRUE(destroyed.empty());
    }
    // b was added last, so it is destroyed first when context leaves the scope above.
    EXPECT_EQ(destroyed, (std::vector<std::string>{"b", "a"}));
}

TEST(RegistrarTest, PowerEventsReachTheDelegatesRegisteredAtThatMoment)
{
    HostContext context;
    host::PluginRegistrar &registrar = context.registrar();
    std::vector<std::string> heard;
    const int first = registrar.registerTopLevelWindowEventDelegate([&](const WindowEvent &e) {
        heard.push_back(e.type == WindowEvent::Type::Suspend ? "1:suspend" : "1:resume");
    });
    const int second = registrar.registerTopLevelWindowEventDelegate([&](const WindowEvent &e) {
        heard.push_back(e.type == WindowEvent::Type::Suspend ? "2:suspend" : "2:resume");
    });
    // The first id is positive and the two ids differ.
    EXPECT_GT(first, 0);
    EXPECT_NE(first, second);

    registrar.feedPowerEvent(WindowEvent::Type::Suspend);
    // From here only the second delegate hears events, so the resume reaches delegate 2 alone.
    registrar.unregisterTopLevelWindowEventDelegate(first);
    registrar.feedPowerEvent(WindowEvent::Type::Resume);
    registrar.unregisterTopLevelWindowEventDelegate(first); // unknown id: no effect
    EXPECT_EQ(heard, (std::vector<std::string>{"1:suspend", "2:suspend", "2:resume"}));
}

TEST(RegistrarTest, APluginMayUnregisterItsDelegateWhileBeingDestroyed)
{
    std::vector<std::string> destroyed;
    int heard = 0;
    HostContext context;
    host::PluginRegistrar &registrar = context.registrar();
    const int id = registrar.registerTopLevelWindowEventDelegate([&](const WindowEvent &) { ++heard; });
    registrar.addPlugin(std::make_unique<RecordingPlugin>(
        destroyed, "p", [&] { registrar.unregisterTopLevelWindowEventDelegate(id); }));
    registrar.destroyPlugins();
    registrar.feedPowerEvent(WindowEvent::Type::Suspend);
    EXPECT_EQ(heard, 0);
    EXPECT_EQ(destroyed.size(), 1u);
    EXPECT_EQ(registrar.pluginCount(), 0u);
}

TEST(RegistrarTest, HandleRoundTrips)
{
    HostContext context;
    // Converting an object to its handle and back yields the same object, for both the registrar
    // and the context.
    EXPECT_EQ(host::PluginRegistrar::fromHandle(context.registrar().handle()), &context.registrar());
    EXPECT_EQ(HostContext::fromHandle(context.handle()), &context);
}

} // namespace
