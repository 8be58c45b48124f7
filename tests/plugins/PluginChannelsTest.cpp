#include "AudiorouteBridge.h"
#include "EndpointTransitions.h"
#include "ChannelHarness.h"
#include "ConsoleLogsPlugin.h"
#include "KeyboardPlugin.h"
#include "LogPlugin.h"
#include "MousePlugin.h"
#include "PluginFrame.h"
#include "SystemPlugin.h"

#include "embedding/HostContext.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>

using channel_harness::call;
using channel_harness::callCapturing;
using channel_harness::describe;
using channel_harness::EventRecorder;
using host::MethodResponse;
using host::Value;
using host::ValueList;
using host::ValueMap;

namespace {

using Kind = MethodResponse::Kind;

// ---- Fakes for the facilities the plug-ins reach the system through -------------------------

struct HookLedger {
    int installs = 0;
    int removes = 0;
    bool failInstalls = false;
    std::set<int> live;
};

class FakeKeyboardHook final : public keyboard_plugin::KeyboardHook {
public:
    explicit FakeKeyboardHook(std::shared_ptr<HookLedger> ledger) : _ledger(std::move(ledger)) {}
    bool install() override
    {
        ++_ledger->installs;
        _installed = !_ledger->failInstalls;
        return _installed;
    }
    void remove() override
    {
        ++_ledger->removes;
        _installed = false;
    }
    bool installed() const override { return _installed; }

private:
    std::shared_ptr<HookLedger> _ledger;
    bool _installed = false;
};

class FakeMouseHooks final : public mouse_plugin::MouseHooks {
public:
    explicit FakeMouseHooks(std::shared_ptr<HookLedger> ledger) : _ledger(std::move(ledger)) {}
    std::optional<int> install() override
    {
        ++_ledger->installs;
        if (_ledger->failInstalls)
            return std::nullopt;
        _ledger->live.insert(++_lastId);
        return _lastId;
    }
    void remove(int id) override
    {
        ++_ledger->removes;
        EXPECT_EQ(_ledger->live.erase(id), 1u) << "hook " << id << " removed twice or unknown";
    }

private:
    std::shared_ptr<HookLedger> _ledger;
    int _lastId = 0;
};

class FakeSystemInfo final : public system_plugin::SystemInfo {
public:
    std::vector<std::string> fontFamilies() override
    {
        return {"Noto Sans", "@Noto Sans CJK SC", "A@B", "Noto Sans", "\xE5\xAE\x8B\xE4\xBD\x93"};
    }
    std::string osVersion() override { return "Debian GNU/Linux 12 (bookworm) / 6.1.0"; }
    std::string modelName() override { return "Acme / Box 7"; }
    std::string deviceId() override { return "0123456789abcdef0123456789abcdef"; }
};

class ThrowingSystemInfo final : public system_plugin::SystemInfo {
public:
    std::vector<std::string> fontFamilies() override { throw std::runtime_error("no fonts"); }
    std::string osVersion() override { throw std::runtime_error("no version"); }
    std::string modelName() override { throw std::runtime_error("no model"); }
    std::string deviceId() override { throw std::runtime_error("no id"); }
};

// The endpoint watcher's controls, shared with the test.
struct WatcherControl {
    std::mutex mutex;
    remote_command::EndpointWatcher::Listener listener;
    bool startSucceeds = true;
    int stops = 0;

    // Reports a change the way the system does, from whatever thread calls it.
    void notify(const remote_command::EndpointNotice &notice)
    {
        std::lock_guard lock(mutex);
        if (listener)
            listener(notice);
    }
    void report(std::uint32_t state)
    {
        notify({remote_command::EndpointNotice::Kind::StateChanged, state});
    }
};

class FakeWatcher final : public remote_command::EndpointWatcher {
public:
    explicit FakeWatcher(std::shared_ptr<WatcherControl> control) : _control(std::move(control)) {}
    bool start(Listener listener) override
    {
        std::lock_guard lock(_control->mutex);
        if (!_control->startSucceeds)
            return false;
        _control->listener = std::move(listener);
        return true;
    }
    void stop() override
    {
        std::lock_guard lock(_control->mutex);
        _control->listener = {};
        ++_control->stops;
    }

private:
    std::shared_ptr<WatcherControl> _control;
};

class FakeForeground final : public remote_command::ForegroundTest {
public:
    explicit FakeForeground(std::shared_ptr<std::atomic<bool>> inFront) : _inFront(std::move(inFront)) {}
    bool ourWindowInFront() const override { return *_inFront; }

private:
    std::shared_ptr<std::atomic<bool>> _inFront;
};

// ---- Fixture: all six plug-ins on one host, with fakes behind their facilities -------------

constexpr const char *kChannels[] = {"system_plugin",   "keyboard_plugin",     "mouse_plugin",
                                     "remote_command",  "console_logs_plugin", "log_plugin"};

class PluginChannelsTest : public testing::Test {
protected:
    PluginChannelsTest()
    {
        system_plugin::SystemPlugin::setSystemInfoFactory(
            [] { return std::make_unique<FakeSystemInfo>(); });
        keyboard_plugin::KeyboardPlugin::setHookFactory(
            [ledger = keyHooks](host::PluginRegistrar &) {
                return std::make_unique<FakeKeyboardHook>(ledger);
            });
        mouse_plugin::MousePlugin::setHooksFactory([ledger = mouseHooks](host::PluginRegistrar &) {
            return std::make_unique<FakeMouseHooks>(ledger);
        });
        remote_command::AudioFacilities audio;
        audio.createWatcher = [control = watcher] { return std::make_unique<FakeWatcher>(control); };
        audio.createForegroundTest = [inFront = inFront] {
            return std::make_unique<FakeForeground>(inFront);
        };
        remote_command::AudiorouteBridge::setFacilities(std::move(audio));
    }

    ~PluginChannelsTest() override
    {
        testing::internal::CaptureStdout(); // teardown log lines
        host.registrar().destroyPlugins();
        testing::internal::GetCapturedStdout();
        system_plugin::SystemPlugin::setSystemInfoFactory({});
        keyboard_plugin::KeyboardPlugin::setHookFactory({});
        mouse_plugin::MousePlugin::setHooksFactory({});
        remote_command::AudiorouteBridge::setFacilities({});
    }

    void registerAll()
    {
        testing::internal::CaptureStdout(); // registration log lines are checked elsewhere
        host::PluginRegistrar *registrar = &host.registrar();
        system_plugin::SystemPlugin::RegisterWithRegistrar(registrar);
        keyboard_plugin::KeyboardPlugin::RegisterWithRegistrar(registrar);
        mouse_plugin::MousePlugin::RegisterWithRegistrar(registrar);
        remote_command::AudiorouteBridge::RegisterWithRegistrar(registrar);
        console_logs_plugin::ConsoleLogsPlugin::RegisterWithRegistrar(registrar);
        log_plugin::LogPlugin::RegisterWithRegistrar(registrar);
        testing::internal::GetCapturedStdout();
    }

    MethodResponse callOn(const char *channel, const std::string &method, Value argument = {})
    {
        return call(host.messenger(), channel, method, std::move(argument));
    }

    std::string pumpCapturing(const std::function<void()> &action)
    {
        testing::internal::CaptureStdout();
        action();
        host.taskQueue().runUntilIdle();
        return testing::internal::GetCapturedStdout();
    }

    std::shared_ptr<HookLedger> keyHooks = std::make_shared<HookLedger>();
    std::shared_ptr<HookLedger> mouseHooks = std::make_shared<HookLedger>();
    std::shared_ptr<WatcherControl> watcher = std::make_shared<WatcherControl>();
    std::shared_ptr<std::atomic<bool>> inFront = std::make_shared<std::atomic<bool>>(true);
    host::HostContext host;
};

// ---- The dispatch table of every channel ------------------------------------------------------

struct DispatchRow {
    const char *channel;
    const char *method;
    Value argument;
    Kind kind;
    Value value; // success only
};

TEST_F(PluginChannelsTest, EveryChannelDispatchesOnTheExactNameAndChecksArgumentKinds)
{
    registerAll();
    const Value empty(ValueMap{});
    const Value version(plugin_frame::platformVersion());
    auto flags = [](Value list) { return Value(ValueMap{{"flagKeyCode", std::move(list)}}); };
    auto texts = [](ValueList list) { return Value(ValueMap{{"value", std::move(list)}}); };

    std::vector<DispatchRow> rows;
    for (const char *channel : kChannels) {
        rows.push_back({channel, "getPlatformVersion", empty, Kind::Success, version});
        for (const char *near : {"getplatformversion", "GetPlatformVersion", "getPlatform",
                                 "getPlatformVersionX", "getPlatformVersion ", ""})
            rows.push_back({channel, near, empty, Kind::NotImplemented, {}});
    }
    const std::vector<DispatchRow> specific = {
        // system_plugin: nothing is read, every method answers; "@" variants are left out,
        // duplicates and order are kept.
        {"system_plugin", "getFontFamilyNames", empty, Kind::Success,
         texts({"Noto Sans", "A@B", "Noto Sans", "\xE5\xAE\x8B\xE4\xBD\x93"})},
        {"system_plugin", "getDeviceID", Value(), Kind::Success, "0123456789abcdef0123456789abcdef"},
        {"system_plugin", "getOSVersion", 5, Kind::Success, "Debian GNU/Linux 12 (bookworm) / 6.1.0"},
        {"system_plugin", "getModelName", Value(), Kind::Success, "Acme / Box 7"},
        {"system_plugin", "getDeviceId", Value(), Kind::NotImplemented, {}},
        {"system_plugin", "getModel", Value(), Kind::NotImplemented, {}},
        // keyboard_plugin
        {"keyboard_plugin", "getReadableString", flags(ValueList{ValueList{17, 39}, ValueList{}, ValueList{16, 65}}),
         Kind::Success, texts({"Control+\u2192", "", "Shift+A"})},
        {"keyboard_plugin", "getReadableString", flags(ValueList{Value::Int32Array{17, 37}}),
         Kind::Success, texts({"Control+\u2190"})},
        {"keyboard_plugin", "getReadableString", flags(ValueList{Value(ValueList{std::int64_t(18), 7, 81})}),
         Kind::Success, texts({"Alt+Q"})},
        {"keyboard_plugin", "getReadableString", flags(ValueList{}), Kind::Success, texts({})},
        {"keyboard_plugin", "getReadableString", Value(), Kind::Error, {}},
        {"keyboard_plugin", "getReadableString", empty, Kind::Error, {}},
        {"keyboard_plugin", "getReadableString", flags(5), Kind::Error, {}},
        {"keyboard_plugin", "getReadableString", flags(Value::Int32Array{17, 39}), Kind::Error, {}},
        {"keyboard_plugin", "getReadableString", flags(ValueList{17, 39}), Kind::Error, {}},
        {"keyboard_plugin", "getReadableString", flags(ValueList{Value(ValueList{17, "A"})}), Kind::Error, {}},
        {"keyboard_plugin", "getReadableString", flags(ValueList{Value(ValueList{17, 39.0})}), Kind::Error, {}},
        {"keyboard_plugin", "getReadableString", flags(ValueList{ValueList{17}, ValueList{Value()}}),
         Kind::Error, {}},
        {"keyboard_plugin", "getReadableString",
         flags(ValueList{Value(ValueList{std::int64_t(1) << 32})}), Kind::Error, {}},
        {"keyboard_plugin", "getReadableString", ValueMap{{"flagKeycode", ValueList{}}}, Kind::Error, {}},
        {"keyboard_plugin", "disableKeyDownResponseWithKeyCode", flags(ValueList{}), Kind::Success, empty},
        {"keyboard_plugin", "disableKeyDownResponseWithKeyCode", Value(), Kind::Error, {}},
        {"keyboard_plugin", "disableKeyDownResponseWithKeyCode", flags(ValueMap{}), Kind::Error, {}},
        {"keyboard_plugin", "addListenKeyboardInput", empty, Kind::Success, empty},
        {"keyboard_plugin", "removeListenKeyboardInput", empty, Kind::Success, empty},
        {"keyboard_plugin", "registerGlobalKey", empty, Kind::Success, empty},
        {"keyboard_plugin", "unregisterGlobalKey", Value(), Kind::Success, empty},
        {"keyboard_plugin", "unregisterAllGlobalKey", 3, Kind::Success, empty},
        {"keyboard_plugin", "getReadableStrings", flags(ValueList{}), Kind::NotImplemented, {}},
        {"keyboard_plugin", "addListenKeyboard", empty, Kind::NotImplemented, {}},
        // mouse_plugin
        {"mouse_plugin", "addListenMouseOperation", empty, Kind::Success, empty},
        {"mouse_plugin", "addListenMouseOperation", Value(), Kind::Success, empty},
        {"mouse_plugin", "addlistenmouseoperation", empty, Kind::NotImplemented, {}},
        {"mouse_plugin", "removeListenMouseOperation", empty, Kind::NotImplemented, {}},
        // remote_command: the playback state is accepted whatever it is
        {"remote_command", "setPlaybackState", ValueMap{{"playbackState", "playing"}}, Kind::Success, empty},
        {"remote_command", "setPlaybackState", Value(), Kind::Success, empty},
        {"remote_command", "setPlaybackState", 5, Kind::Success, empty},
        {"remote_command", "SetPlaybackState", Value(), Kind::NotImplemented, {}},
        {"remote_command", "setPlayback", Value(), Kind::NotImplemented, {}},
        // console_logs_plugin: a map is required before the name is looked at
        {"console_logs_plugin", "getPlatformVersion", Value(), Kind::Error, {}},
        {"console_logs_plugin", "log", ValueMap{{"content", 5}}, Kind::Error, {}},
        {"console_logs_plugin", "unknown", Value(), Kind::Error, {}},
        {"console_logs_plugin", "unknown", empty, Kind::NotImplemented, {}},
        // log_plugin
        {"log_plugin", "init", Value(), Kind::Success, empty},
        {"log_plugin", "log", 7, Kind::Success, empty},
        {"log_plugin", "flush", ValueList{}, Kind::Success, empty},
        {"log_plugin", "Flush", Value(), Kind::NotImplemented, {}},
    };
    rows.insert(rows.end(), specific.begin(), specific.end());

    testing::internal::CaptureStdout(); // log lines are checked by the tests of each library
    for (const DispatchRow &row : rows) {
        SCOPED_TRACE(std::string(row.channel) + " \"" + row.method + "\" " + row.argument.debugString());
        MethodResponse response = callOn(row.channel, row.method, row.argument);
        ASSERT_EQ(response.kind, row.kind) << describe(response);
        if (row.kind == Kind::Success) {
            EXPECT_EQ(response.value, row.value) << describe(response);
        }
        if (row.kind == Kind::Error) {
            EXPECT_EQ(response.code, "bad_argument");
        }
    }
    testing::internal::GetCapturedStdout();
}

TEST_F(PluginChannelsTest, FailuresInsideAMethodAnswerItsFallback)
{
    system_plugin::SystemPlugin::setSystemInfoFactory(
        [] { return std::make_unique<ThrowingSystemInfo>(); });
    registerAll();
    const std::pair<const char *, Value> rows[] = {
        {"getFontFamilyNames", ValueMap{{"value", ValueList{}}}},
        {"getOSVersion", "unknown / unknown"},
        {"getModelName", " / "},
        {"getDeviceID", "d41d8cd98f00b204e9800998ecf8427e"},
    };
    for (const auto &[method, fallback] : rows) {
        MethodResponse response = callOn("system_plugin", method, Value());
        EXPECT_TRUE(response.isSuccess()) << method << ": " << describe(response);
        EXPECT_EQ(response.value, fallback) << method;
    }
}

TEST_F(PluginChannelsTest, CallsAfterThePluginsAreGoneAreNotImplemented)
{
    registerAll();
    testing::internal::CaptureStdout();
    host.registrar().destroyPlugins();
    testing::internal::GetCapturedStdout();
    for (const char *channel : kChannels) {
        MethodResponse response = callOn(channel, "getPlatformVersion", ValueMap{});
        EXPECT_EQ(response.kind, Kind::NotImplemented) << channel << ": " << describe(response);
    }
}

// ---- keyboard_plugin ---------------------------------------------------------------------------

TEST_F(PluginChannelsTest, KeyboardDisableListIsReplacedWholeAndKeptOnABadCall)
{
    registerAll();
    using keyboard_plugin::KeyboardPlugin;
    const ValueList bound{ValueList{17, 65}, ValueList{16, 17, 83}};
    ASSERT_TRUE(callOn("keyboard_plugin", "disableKeyDownResponseWithKeyCode",
                       ValueMap{{"flagKeyCode", bound}}).isSuccess());
    EXPECT_EQ(KeyboardPlugin::disableList(), bound);

    for (const Value &bad : {Value(), Value(ValueMap{}), Value(ValueMap{{"flagKeyCode", 5}}),
                             Value(ValueMap{{"flagKeyCode", Value()}}),
                             Value(ValueMap{{"flagKeyCode", ValueMap{}}}), Value(bound)}) {
        MethodResponse response = callOn("keyboard_plugin", "disableKeyDownResponseWithKeyCode", bad);
        EXPECT_EQ(response.kind, Kind::Error) << bad.debugString();
        EXPECT_EQ(KeyboardPlugin::disableList(), bound) << bad.debugString();
    }

    // The contents are kept as received and never examined.
    const ValueList odd{Value("x"), ValueList{}, 3.5};
    ASSERT_TRUE(callOn("keyboard_plugin", "disableKeyDownResponseWithKeyCode",
                       ValueMap{{"flagKeyCode", odd}}).isSuccess());
    EXPECT_EQ(KeyboardPlugin::disableList(), odd);
    ASSERT_TRUE(callOn("keyboard_plugin", "disableKeyDownResponseWithKeyCode",
                       ValueMap{{"flagKeyCode", ValueList{}}}).isSuccess());
    EXPECT_TRUE(KeyboardPlugin::disableList().empty());
}

TEST_F(PluginChannelsTest, KeyboardHookIsInstalledOnceAndRemovedWithThePlugin)
{
    registerAll();
    struct Step {
        const char *method;
        std::string output;
        int installs;
        int removes;
    };
    const Step steps[] = {
        {"removeListenKeyboardInput", "", 0, 0},
        {"addListenKeyboardInput", "KeyProc - listen\n", 1, 0},
        {"addListenKeyboardInput", "", 1, 0},
        {"removeListenKeyboardInput", "KeyProc - unListen\n", 1, 1},
        {"removeListenKeyboardInput", "", 1, 1},
        {"addListenKeyboardInput", "KeyProc - listen\n", 2, 1},
    };
    for (const Step &step : steps) {
        channel_harness::Observed seen =
            callCapturing(host.messenger(), "keyboard_plugin", step.method, ValueMap{});
        EXPECT_TRUE(seen.response.isSuccess()) << step.method;
        EXPECT_EQ(seen.output, step.output) << step.method;
        EXPECT_EQ(keyHooks->installs, step.installs) << step.method;
        EXPECT_EQ(keyHooks->removes, step.removes) << step.method;
    }

    host.registrar().destroyPlugins();
    EXPECT_EQ(keyHooks->removes, 2);
}

TEST_F(PluginChannelsTest, KeyboardHookThatFailsIsTriedAgainAndStillLogged)
{
    keyHooks->failInstalls = true;
    registerAll();
    for (int attempt = 1; attempt <= 2; ++attempt) {
        channel_harness::Observed seen =
            callCapturing(host.messenger(), "keyboard_plugin", "addListenKeyboardInput", ValueMap{});
        EXPECT_TRUE(seen.response.isSuccess());
        EXPECT_EQ(seen.output, "KeyProc - listen\n");
        EXPECT_EQ(keyHooks->installs, attempt);
    }
    host.registrar().destroyPlugins();
    EXPECT_EQ(keyHooks->removes, 0);
}

// ---- mouse_plugin ------------------------------------------------------------------------------

TEST_F(PluginChannelsTest, EveryMouseHookInstalledIsRemovedWithThePlugin)
{
    registerAll();
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(callOn("mouse_plugin", "addListenMouseOperation", ValueMap{}).isSuccess());
    mouseHooks->failInstalls = true;
    ASSERT_TRUE(callOn("mouse_plugin", "addListenMouseOperation", ValueMap{}).isSuccess());
    EXPECT_EQ(mouseHooks->installs, 4);
    EXPECT_EQ(mouseHooks->live.size(), 3u);

    host.registrar().destroyPlugins();
    EXPECT_EQ(mouseHooks->removes, 3);
    EXPECT_TRUE(mouseHooks->live.empty());
}

TEST(MouseEventMapping, PointerEventsBecomeReportsInPhysicalPixels)
{
    using Type = host::PointerTapEvent::Type;
    using Button = host::PointerTapEvent::Button;
    struct Row {
        Type type;
        Button button;
        double x, y, ratio;
        int wheelX, wheelY;
        const char *name; // null: nothing is reported
        double px, py;
    };
    const Row rows[] = {
        {Type::Move, Button::None, 10, 20, 1, 0, 0, "mouseMove", 10, 20},
        {Type::Move, Button::Left, 10, 20, 1, 0, 0, "mouseMove", 10, 20},
        {Type::Move, Button::None, -3, -40, 1, 0, 0, "mouseMove", -3, -40},
        {Type::Press, Button::Left, 5, 6, 1, 0, 0, "leftMouseDown", 5, 6},
        {Type::Release, Button::Left, 5, 6, 1, 0, 0, "leftMouseUp", 5, 6},
        {Type::Press, Button::Right, 0, 0, 1, 0, 0, "rightMouseDown", 0, 0},
        {Type::Release, Button::Right, 0, 0, 1, 0, 0, "rightMouseUp", 0, 0},
        {Type::Wheel, Button::None, 7, 8, 1, 0, -120, "mouseWheelMove", 7, 8},
        {Type::Wheel, Button::None, 7, 8, 1, 30, 120, "mouseWheelMove", 7, 8},
        {Type::Wheel, Button::None, 7, 8, 1, 120, 0, nullptr, 0, 0},
        {Type::Press, Button::Middle, 1, 1, 1, 0, 0, nullptr, 0, 0},
        {Type::Release, Button::Middle, 1, 1, 1, 0, 0, nullptr, 0, 0},
        {Type::Press, Button::Other, 1, 1, 1, 0, 0, nullptr, 0, 0},
        {Type::Press, Button::None, 1, 1, 1, 0, 0, nullptr, 0, 0},
        // At 150 % a logical position is a physical one divided by 1.5.
        {Type::Move, Button::None, 10, 20, 1.5, 0, 0, "mouseMove", 15, 30},
        {Type::Press, Button::Right, 0, 0, 1.5, 0, 0, "rightMouseDown", 0, 0},
        {Type::Press, Button::Left, 151 / 1.5, 299 / 1.5, 1.5, 0, 0, "leftMouseDown", 151, 299},
        {Type::Move, Button::None, -7 / 1.5, -1 / 1.5, 1.5, 0, 0, "mouseMove", -7, -1},
    };
    for (const Row &row : rows) {
        host::PointerTapEvent event;
        event.type = row.type;
        event.button = row.button;
        event.x = row.x;
        event.y = row.y;
        event.devicePixelRatio = row.ratio;
        event.wheelDeltaX = row.wheelX;
        event.wheelDeltaY = row.wheelY;
        std::optional<ValueMap> report = mouse_plugin::mouseEventFor(event);
        SCOPED_TRACE(testing::Message() << "type " << int(row.type) << " button " << int(row.button)
                                        << " at " << row.x << "," << row.y << " x" << row.ratio);
        if (!row.name) {
            EXPECT_FALSE(report.has_value());
            continue;
        }
        ASSERT_TRUE(report.has_value());
        // Doubles, not integers: the application reads the location as floating point.
        EXPECT_EQ(Value(*report), Value(ValueMap{{"eventName", row.name},
                                                 {"location", ValueList{row.px, row.py}}}));
    }
}

// ---- system_plugin -----------------------------------------------------------------------------

TEST_F(PluginChannelsTest, FontFamiliesAreLoggedOneLineEach)
{
    registerAll();
    channel_harness::Observed seen =
        callCapturing(host.messenger(), "system_plugin", "getFontFamilyNames", ValueMap{});
    EXPECT_EQ(seen.output, "GetSystemFont: Noto Sans - Noto Sans\n"
                           "GetSystemFont: A@B - A@B\n"
                           "GetSystemFont: Noto Sans - Noto Sans\n"
                           "GetSystemFont: \xE5\xAE\x8B\xE4\xBD\x93 - \xE5\xAE\x8B\xE4\xBD\x93\n");
}

// The arming flag lives for the whole process, so this one test follows it from the start.
TEST_F(PluginChannelsTest, SuspendIsReportedOnlyOnceArmedAndOnlyWhileThePluginLives)
{
    const Value willSleep(ValueMap{{"eventName", "willSleepNotification"}});
    const std::string logged = "SystemPlugin:WM_POWERBROADCAST&&PBT_APMSUSPEND\n";
    host::PluginRegistrar &registrar = host.registrar();
    auto feed = [&](host::WindowEvent::Type type) {
        return pumpCapturing([&] { registrar.feedPowerEvent(type); });
    };
    auto registerSystemPlugin = [&] {
        system_plugin::SystemPlugin::RegisterWithRegistrar(&registrar);
    };

    registerSystemPlugin();
    {
        EventRecorder application(host.messenger(), "system_plugin");
        EXPECT_EQ(feed(host::WindowEvent::Type::Suspend), "");
        EXPECT_EQ(feed(host::WindowEvent::Type::Resume), "");
        EXPECT_TRUE(application.events().empty()) << "a suspend before arming sends nothing";
    }

    // The recorder took the channel over; a second registration brings the plug-in back.
    registrar.destroyPlugins();
    registerSystemPlugin();
    ASSERT_TRUE(callOn("system_plugin", "willSleepNotification", ValueMap{}).isSuccess());
    ASSERT_TRUE(callOn("system_plugin", "willSleepNotification", ValueMap{}).isSuccess());
    {
        EventRecorder application(host.messenger(), "system_plugin");
        EXPECT_EQ(feed(host::WindowEvent::Type::Suspend), logged);
        EXPECT_EQ(feed(host::WindowEvent::Type::Resume), "");
        EXPECT_EQ(feed(host::WindowEvent::Type::Suspend), logged);
        EXPECT_EQ(application.onEventArguments(), (std::vector<Value>{willSleep, willSleep}));

        registrar.destroyPlugins();
        EXPECT_EQ(feed(host::WindowEvent::Type::Suspend), "") << "the delegate goes with the plug-in";
        EXPECT_EQ(application.events().size(), 2u);
    }

    // Arming survives the plug-in and a new registration.
    registerSystemPlugin();
    EventRecorder application(host.messenger(), "system_plugin");
    EXPECT_EQ(feed(host::WindowEvent::Type::Suspend), logged);
    EXPECT_EQ(application.onEventArguments(), std::vector<Value>{willSleep});
}

// ---- remote_command ----------------------------------------------------------------------------

TEST(AudioEndpointMapping, StateChangesBecomeCommands)
{
    struct Row {
        std::uint32_t state;
        bool inFront;
        const char *log; // empty: no line
        const char *command; // null: nothing is sent
    };
    const Row rows[] = {
        {1, true, "RMDevice-OnDeviceStateChanged - DEVICE_STATE_ACTIVE", "play"},
        {1, false, "RMDevice-OnDeviceStateChanged - DEVICE_STATE_ACTIVE", nullptr},
        {2, true, "RMDevice-OnDeviceStateChanged - DEVICE_STATE_DISABLED", nullptr},
        {4, true, "RMDevice-OnDeviceStateChanged - DEVICE_STATE_NOTPRESENT", nullptr},
        {8, true, "RMDevice-OnDeviceStateChanged - DEVICE_STATE_UNPLUGGED", "pause"},
        {8, false, "RMDevice-OnDeviceStateChanged - DEVICE_STATE_UNPLUGGED", "pause"},
        {0, true, "", nullptr},
        {3, true, "", nullptr},
        {9, true, "", nullptr},
        {16, true, "", nullptr},
    };
    for (const Row &row : rows) {
        FakeForeground foreground(std::make_shared<std::atomic<bool>>(row.inFront));
        SCOPED_TRACE(testing::Message() << "state " << row.state << " in front " << row.inFront);
        EXPECT_EQ(remote_command::endpointStateLogLine(row.state), row.log);
        std::optional<std::string> command =
            remote_command::commandForEndpointState(row.state, foreground);
        EXPECT_EQ(command, row.command ? std::optional<std::string>(row.command) : std::nullopt);
    }
}

// What one report of a sink or source means: the sound server's view turned into the
// system's endpoint notices.
TEST(AudioEndpointMapping, SoundServerReportsBecomeEndpointNotices)
{
    using remote_command::EndpointRecord;
    using remote_command::PortAvailability;
    using Notice = remote_command::EndpointNotice;
    using Kind = Notice::Kind;
    constexpr auto Unknown = PortAvailability::Unknown;
    constexpr auto No = PortAvailability::No;
    constexpr auto Yes = PortAvailability::Yes;
    const Notice added{Kind::Added}, removed{Kind::Removed};
    const Notice active{Kind::StateChanged, remote_command::EndpointActive};
    const Notice unplugged{Kind::StateChanged, remote_command::EndpointUnplugged};
    // A laptop's analogue output: the speaker goes unavailable while headphones are in, and
    // back to unknown when they come out.
    auto analog = [](PortAvailability speaker, PortAvailability headphones) {
        return EndpointRecord{{{"analog-output-speaker", speaker}, {"analog-output-headphones", headphones}}};
    };
    struct Row {
        const char *what;
        std::optional<EndpointRecord> before;
        std::optional<EndpointRecord> after;
        std::vector<Notice> notices;
    };
    const Row rows[] = {
        {"a new sink or source", std::nullopt, EndpointRecord{}, {added, active}},
        {"a new one with ports", std::nullopt, analog(Unknown, No), {added, active}},
        {"one that goes", analog(Unknown, Yes), std::nullopt, {removed, unplugged}},
        {"nothing known, nothing there", std::nullopt, std::nullopt, {}},
        {"headphones plugged in", analog(Unknown, No), analog(No, Yes), {active}},
        {"headphones pulled out", analog(No, Yes), analog(Unknown, No), {unplugged}},
        {"no change (volume, state)", analog(No, Yes), analog(No, Yes), {}},
        {"no jack detection: unknown to available", analog(Unknown, Unknown), analog(Unknown, Yes), {}},
        {"available to unknown", analog(Unknown, Yes), analog(Unknown, Unknown), {}},
        {"unknown to unavailable", analog(Unknown, Unknown), analog(Unknown, No), {}},
        {"a port offered anew counts as unknown before",
         EndpointRecord{{{"hdmi", No}}}, EndpointRecord{{{"hdmi", No}, {"line", Yes}}}, {}},
        {"two jacks at once, in port order", analog(Yes, No), analog(No, Yes), {unplugged, active}},
        {"a port offered anew and available", EndpointRecord{}, EndpointRecord{{{"mic", Yes}}}, {}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(remote_command::endpointTransitions(row.before, row.after), row.notices);
    }
}

TEST(AudioEndpointMapping, EveryNoticeHasItsLogLine)
{
    using Notice = remote_command::EndpointNotice;
    using Kind = Notice::Kind;
    const std::pair<Notice, const char *> rows[] = {
        {{Kind::Added}, "RMDevice-OnDeviceAdded"},
        {{Kind::Removed}, "RMDevice-OnDeviceRemoved"},
        {{Kind::DefaultChanged}, "RMDevice-OnDefaultDeviceChanged"},
        {{Kind::StateChanged, 8}, "RMDevice-OnDeviceStateChanged - DEVICE_STATE_UNPLUGGED"},
        {{Kind::StateChanged, 3}, ""},
        {{Kind::ConnectionLost, 0, 500}, "RMDevice-sound server lost, reconnecting in 500 ms"},
        {{Kind::Reconnected}, "RMDevice-sound server reconnected"},
    };
    for (const auto &[notice, line] : rows)
        EXPECT_EQ(remote_command::endpointNoticeLogLine(notice), line) << line;
}

TEST_F(PluginChannelsTest, AudioRegistrationAndTeardownLogTheWatcher)
{
    struct Row {
        bool watcherExists;
        bool startSucceeds;
        std::string registration;
        std::string teardown;
    };
    const Row rows[] = {
        {true, true,
         "RMDevice-before com init\nRMDevice-com init succ\nRMDevice-client register succ\n",
         "RMDevice-client delloc uninit\n"},
        {true, false,
         "RMDevice-before com init\nRMDevice-com init succ\nRMDevice-client register fail\n",
         "RMDevice-client delloc uninit\n"},
        {false, false,
         "RMDevice-before com init\nRMDevice-com init fail\nRMDevice-client register fail\n", ""},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.registration);
        auto control = std::make_shared<WatcherControl>();
        control->startSucceeds = row.startSucceeds;
        remote_command::AudioFacilities audio;
        audio.createWatcher = [&]() -> std::unique_ptr<remote_command::EndpointWatcher> {
            if (!row.watcherExists)
                return nullptr;
            return std::make_unique<FakeWatcher>(control);
        };
        audio.createForegroundTest = [&] { return std::make_unique<FakeForeground>(inFront); };
        remote_command::AudiorouteBridge::setFacilities(audio);

        host::HostContext own;
        testing::internal::CaptureStdout();
        remote_command::AudiorouteBridge::RegisterWithRegistrar(&own.registrar());
        EXPECT_EQ(testing::internal::GetCapturedStdout(), row.registration);

        // Without notifications the channel still answers.
        channel_harness::Observed seen =
            callCapturing(own.messenger(), "remote_command", "setPlaybackState", Value());
        EXPECT_EQ(seen.response.value, Value(ValueMap{}));
        EXPECT_EQ(seen.output, "RMDevice-callMethod: setPlaybackState\n");

        testing::internal::CaptureStdout();
        own.registrar().destroyPlugins();
        EXPECT_EQ(testing::internal::GetCapturedStdout(), row.teardown);
        EXPECT_EQ(control->stops, row.watcherExists ? 1 : 0);
    }
}

TEST_F(PluginChannelsTest, AudioCommandsFromAnotherThreadArriveInOrderOnTheUiThread)
{
    using Notice = remote_command::EndpointNotice;
    registerAll();
    EventRecorder application(host.messenger(), "remote_command");
    const std::string output = pumpCapturing([&] {
        std::thread system([&] {
            watcher->report(remote_command::EndpointUnplugged);
            *inFront = true;
            watcher->notify({Notice::Kind::Added}); // logged only
            watcher->report(remote_command::EndpointActive);
            watcher->notify({Notice::Kind::DefaultChanged});
            watcher->report(remote_command::EndpointDisabled);
            watcher->notify({Notice::Kind::Removed});
            *inFront = false;
            watcher->report(remote_command::EndpointActive); // another application in front
            watcher->report(remote_command::EndpointNotPresent);
            watcher->report(remote_command::EndpointUnplugged);
            *inFront = true;
            watcher->report(remote_command::EndpointActive);
            // The foreground test was made on arrival; what is in front later does not matter.
            *inFront = false;
        });
        system.join();
    });
    const Value play(ValueMap{{"event", "play"}});
    const Value pause(ValueMap{{"event", "pause"}});
    EXPECT_EQ(application.onEventArguments(), (std::vector<Value>{pause, play, pause, play}));
    EXPECT_EQ(output, "RMDevice-OnDeviceStateChanged - DEVICE_STATE_UNPLUGGED\n"
                      "RMDevice-OnDeviceAdded\n"
                      "RMDevice-OnDeviceStateChanged - DEVICE_STATE_ACTIVE\n"
                      "RMDevice-OnDefaultDeviceChanged\n"
                      "RMDevice-OnDeviceStateChanged - DEVICE_STATE_DISABLED\n"
                      "RMDevice-OnDeviceRemoved\n"
                      "RMDevice-OnDeviceStateChanged - DEVICE_STATE_ACTIVE\n"
                      "RMDevice-OnDeviceStateChanged - DEVICE_STATE_NOTPRESENT\n"
                      "RMDevice-OnDeviceStateChanged - DEVICE_STATE_UNPLUGGED\n"
                      "RMDevice-OnDeviceStateChanged - DEVICE_STATE_ACTIVE\n");
}

TEST_F(PluginChannelsTest, AudioCommandsStillQueuedWhenThePluginGoesAreDropped)
{
    registerAll();
    EventRecorder application(host.messenger(), "remote_command");
    testing::internal::CaptureStdout();
    std::thread system([&] {
        watcher->report(remote_command::EndpointUnplugged);
        watcher->report(remote_command::EndpointActive);
    });
    system.join();
    host.registrar().destroyPlugins();
    watcher->report(remote_command::EndpointUnplugged); // after the watcher stopped
    host.taskQueue().runUntilIdle();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(watcher->stops, 1);
    EXPECT_TRUE(application.events().empty());
}

} // namespace
