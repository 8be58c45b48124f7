/*
 * Tests the SystemPlugin singleton, which forwards calls over the "system_plugin" method channel
 * and passes suspend events to registered listeners. Some tests load the real native library and
 * check its answers. Others put a scripted FakeNativeSide on the channel, which records the method
 * and arguments of each call and feeds back chosen answers, so conversion and failure codes can be
 * checked. A RecordingSleepListener writes its name into a shared log, so the order and number of
 * deliveries can be compared.
 */
#include "NativeChannelHarness.h"

#include "system_plugin/SystemPlugin.h"
#include "system_plugin/SystemPluginEventListener.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

using namespace native_channels;
using host::MethodResponse;
using host::Value;
using host::ValueList;
using host::ValueMap;

// Appends its name to the shared log on each willSleepNotification, so one log shows both the
// order and the count of deliveries across several listeners.
class RecordingSleepListener : public SystemPluginEventListener {
public:
    RecordingSleepListener(std::vector<std::string> *log, std::string name)
        : _log(log), _name(std::move(name))
    {
    }
    void willSleepNotification() override { _log->push_back(_name); }

private:
    // Not owned, and it must outlive the listener whenever an event can arrive. It is null only
    // where no event is sent.
    std::vector<std::string> *_log;
    std::string _name;
};

TEST(SystemPluginTest, TheRealLibraryAnswersTheMachineFacts)
{
    AttachedHost host;
    ASSERT_TRUE(host.loadRealPlugins());
    SystemPlugin &plugin = SystemPlugin::instance();

    Outcome<std::optional<QString>> model = finish(plugin.getModelName());
    ASSERT_TRUE(model.value && *model.value) << model.otherError;
    // The real library's answer holds " / " between two parts, and the OS version below follows
    // the same form.
    EXPECT_TRUE(model.value->value().contains(" / ")) << model.value->value().toStdString();

    Outcome<std::optional<QString>> os = finish(plugin.getOSVersion());
    ASSERT_TRUE(os.value && *os.value);
    EXPECT_TRUE(os.value->value().contains(" / ")) << os.value->value().toStdString();

    Outcome<std::optional<QString>> id = finish(plugin.getDeviceID());
    ASSERT_TRUE(id.value && *id.value);
    // The device ID must be exactly 32 lowercase hexadecimal characters.
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{32}$").match(id.value->value()).hasMatch())
        << id.value->value().toStdString();
    // A second call must return the same ID.
    EXPECT_EQ(finish(plugin.getDeviceID()).value, id.value);

    Outcome<QStringList> fonts = finish(plugin.getFontFamilyNames());
    ASSERT_TRUE(fonts.value) << fonts.otherError;
    for (const QString &name : *fonts.value)
        EXPECT_FALSE(name.startsWith('@')) << name.toStdString();
}

TEST(SystemPluginTest, ASuspendReachesEveryListedListenerInOrderOnceArmed)
{
    AttachedHost host;
    ASSERT_TRUE(host.loadRealPlugins());
    std::vector<std::string> heard;
    RecordingSleepListener first(&heard, "first");
    RecordingSleepListener second(&heard, "second");
    {
        // A listener that is gone is skipped, not called.
        RecordingSleepListener gone(&heard, "gone");
        // Registration succeeds, then the listener is destroyed when the block ends.
        EXPECT_TRUE(finish(SystemPlugin::instance().addListenerWillSleep(&gone)).value);
    }
    EXPECT_TRUE(finish(SystemPlugin::instance().addListenerWillSleep(&first)).value);
    EXPECT_TRUE(finish(SystemPlugin::instance().addListenerWillSleep(&second)).value);
    // Added twice, listed twice.
    EXPECT_TRUE(finish(SystemPlugin::instance().addListenerWillSleep(&first)).value);

    host.context().registrar().feedPowerEvent(host::WindowEvent::Type::Suspend);
    // Waiting for three entries alone could miss a fourth delivery arriving late.
    ASSERT_TRUE(test_support::spinUntil([&] { return heard.size() >= 3; }));
    // Channel messages keep their order, so an answer after the event comes after any repeat.
    finish(SystemPlugin::instance().getDeviceID());
    // first appears twice because it was registered twice, and the destroyed listener never
    // appears.
    EXPECT_EQ(heard, (std::vector<std::string>{"first", "second", "first"}));
}

TEST(SystemPluginTest, SendsTheArgumentsOfEachMethod)
{
    AttachedHost host;
    FakeNativeSide native(host.context(), "system_plugin");
    native.answerWith([](const host::MethodCall &call) {
        // Getters other than getFontFamilyNames get a plain string, while getFontFamilyNames and
        // willSleepNotification get an empty map.
        return call.method.starts_with("get") && call.method != "getFontFamilyNames"
            ? MethodResponse::success("text")
            : MethodResponse::success(ValueMap{});
    });
    SystemPlugin &plugin = SystemPlugin::instance();
    // The null log is never used here because no event is sent.
    RecordingSleepListener listener(nullptr, "unused");
    finish(plugin.getModelName());
    finish(plugin.getDeviceID());
    finish(plugin.getOSVersion());
    finish(plugin.getFontFamilyNames());
    finish(plugin.addListenerWillSleep(&listener));

    // The three text getters send a null argument, while the font query and listener registration
    // each send an empty map. Registering a listener is itself sent as a willSleepNotification
    // call.
    const std::vector<std::pair<std::string, Value>> expected = {
        {"getModelName", Value()},           {"getDeviceID", Value()},
        {"getOSVersion", Value()},           {"getFontFamilyNames", ValueMap{}},
        {"willSleepNotification", ValueMap{}},
    };
    ASSERT_EQ(native.calls().size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(native.calls()[i].method, expected[i].first);
        EXPECT_EQ(native.calls()[i].arguments, expected[i].second) << expected[i].first;
    }
}

TEST(SystemPluginTest, ConvertsTheAnswers)
{
    AttachedHost host;
    FakeNativeSide native(host.context(), "system_plugin");
    SystemPlugin &plugin = SystemPlugin::instance();

    struct TextCase {
        MethodResponse answer;
        std::optional<QString> expected;
        std::string failure;
    };
    // A null answer gives an empty optional rather than a failure, a non-string gives a type
    // error, a native error keeps its own code, and a missing handler maps to kNotImplemented.
    const TextCase textCases[] = {
        {MethodResponse::success("Acme / Model 7"), QString("Acme / Model 7"), ""},
        {MethodResponse::success(Value()), std::nullopt, ""},
        {MethodResponse::success(Value(std::int32_t(5))), std::nullopt, ChannelError::kTypeError},
        {MethodResponse::error("boom", "it broke"), std::nullopt, "boom"},
        {MethodResponse::notImplemented(), std::nullopt, ChannelError::kNotImplemented},
    };
    for (const TextCase &c : textCases) {
        native.answerWith([&](const host::MethodCall &) { return c.answer; });
        Outcome<std::optional<QString>> outcome = finish(plugin.getModelName());
        if (c.failure.empty()) {
            ASSERT_TRUE(outcome.value) << describe(c.answer);
            EXPECT_EQ(*outcome.value, c.expected);
        } else {
            EXPECT_TRUE(outcome.failedWith(c.failure)) << describe(c.answer);
        }
    }

    struct FontCase {
        Value answer;
        std::optional<QStringList> expected;
    };
    // The list sits under the "value" key, and duplicates are kept. An empty map, a null entry or
    // a null answer all give an empty list, while a bare string, a list with a non-string item or
    // an unwrapped list give a type error.
    const FontCase fontCases[] = {
        {ValueMap{{"value", ValueList{"Noto", "DejaVu", "Noto"}}},
         QStringList{"Noto", "DejaVu", "Noto"}},
        {ValueMap{}, QStringList{}},
        {ValueMap{{"value", Value()}}, QStringList{}},
        {Value(), QStringList{}},
        {ValueMap{{"value", "Noto"}}, std::nullopt},
        {ValueMap{{"value", ValueList{"Noto", std::int32_t(3)}}}, std::nullopt},
        {ValueList{"Noto"}, std::nullopt},
    };
    for (const FontCase &c : fontCases) {
        native.answerWith(c.answer);
        Outcome<QStringList> outcome = finish(plugin.getFontFamilyNames());
        if (c.expected)
            EXPECT_EQ(outcome.value, c.expected) << c.answer.debugString();
        else
            EXPECT_TRUE(outcome.failedWith(ChannelError::kTypeError)) << c.answer.debugString();
    }
}

TEST(SystemPluginTest, FailsWithoutANativeSideButKeepsTheListener)
{
    std::vector<std::string> heard;
    RecordingSleepListener listener(&heard, "listener");
    {
        // No host at all.
        EXPECT_TRUE(finish(SystemPlugin::instance().getDeviceID()).failedWith("no_host"));
        EXPECT_TRUE(
            finish(SystemPlugin::instance().addListenerWillSleep(&listener)).failedWith("no_host"));
    }
    AttachedHost host;
    // A host without the library: nobody implements the channel.
    EXPECT_TRUE(finish(SystemPlugin::instance().getOSVersion())
                    .failedWith(ChannelError::kNotImplemented));

    FakeNativeSide native(host.context(), "system_plugin");
    EXPECT_EQ(native.sendEvent(ValueMap{{"eventName", "willSleepNotification"}}).kind,
              MethodResponse::Kind::Success);
    // The failed registration still keeps the listener, so the event sent once a native side
    // exists reaches it.
    EXPECT_EQ(heard, std::vector<std::string>{"listener"});
}

TEST(SystemPluginTest, IgnoresOtherEventsAndRejectsMalformedCalls)
{
    AttachedHost host;
    FakeNativeSide native(host.context(), "system_plugin");
    std::vector<std::string> heard;
    RecordingSleepListener listener(&heard, "listener");
    finish(SystemPlugin::instance().addListenerWillSleep(&listener));

    struct Case {
        std::string method;
        Value arguments;
        MethodResponse::Kind answer;
    };
    // An unknown event name is accepted and ignored. A non-string name, a missing name or non-map
    // arguments are errors, and the plugin offers no handler for willSleepNotification called from
    // the native side.
    const Case cases[] = {
        {"onEvent", ValueMap{{"eventName", "somethingElse"}}, MethodResponse::Kind::Success},
        {"onEvent", ValueMap{{"eventName", std::int32_t(1)}}, MethodResponse::Kind::Error},
        {"onEvent", ValueMap{}, MethodResponse::Kind::Error},
        {"onEvent", Value("willSleepNotification"), MethodResponse::Kind::Error},
        {"willSleepNotification", ValueMap{{"eventName", "willSleepNotification"}},
         MethodResponse::Kind::NotImplemented},
    };
    for (const Case &c : cases) {
        MethodResponse answer = native.send(c.method, c.arguments);
        EXPECT_EQ(answer.kind, c.answer) << c.method << " " << c.arguments.debugString() << " -> "
                                         << describe(answer);
    }
    // None of the cases may reach the listener, including the call named willSleepNotification.
    EXPECT_TRUE(heard.empty());
}

} // namespace
