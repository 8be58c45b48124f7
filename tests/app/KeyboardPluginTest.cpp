#include "NativeChannelHarness.h"

#include "keyboard_plugin/KeyboardPlugin.h"
#include "keyboard_plugin/KeyboardPluginEventListener.h"

#include <gtest/gtest.h>

namespace {

using namespace native_channels;
using host::MethodResponse;
using host::Value;
using host::ValueList;
using host::ValueMap;

class RecordingKeyListener : public KeyboardPluginEventListener {
public:
    void onKeyboardInput(const QStringList &keyCodes) override { heard.append(keyCodes); }
    QList<QStringList> heard;
};

// The host comes first: the wrapper takes up the attached host when it is read.
class KeyboardPluginTest : public testing::Test {
protected:
    void SetUp() override { KeyboardPlugin::instance().setListener(&_listener); }
    void TearDown() override { KeyboardPlugin::instance().setListener(nullptr); }

    AttachedHost _host;
    RecordingKeyListener _listener;
};

TEST_F(KeyboardPluginTest, TheRealLibraryNamesCombinationsAndSwitchesTheHook)
{
    ASSERT_TRUE(_host.loadRealPlugins());
    KeyboardPlugin &plugin = KeyboardPlugin::instance();

    Outcome<QStringList> names =
        finish(plugin.getReadableString({{"17", "39"}, {"16", "18", "112"}, {}}));
    EXPECT_EQ(names.value, (QStringList{"Control+→", "Shift+Alt+F1", ""}));
    EXPECT_EQ(finish(plugin.getReadableString({})).value, QStringList());

    EXPECT_TRUE(finish(plugin.addListenKeyboardInput()).value);
    EXPECT_TRUE(finish(plugin.addListenKeyboardInput()).value);
    EXPECT_TRUE(finish(plugin.disableKeyDownResponseWithKeyCode({{"17", "65"}})).value);
    EXPECT_TRUE(finish(plugin.disableKeyDownResponseWithKeyCode({})).value);
    EXPECT_TRUE(finish(plugin.removeListenKeyboardInput()).value);
}

TEST_F(KeyboardPluginTest, SendsCombinationsAsIntegersAndRefusesOtherTexts)
{
    FakeNativeSide native(_host.context(), "keyboard_plugin");
    KeyboardPlugin &plugin = KeyboardPlugin::instance();

    finish(plugin.addListenKeyboardInput());
    finish(plugin.removeListenKeyboardInput());
    finish(plugin.disableKeyDownResponseWithKeyCode({}));
    finish(plugin.disableKeyDownResponseWithKeyCode({{"17", "65"}, {"112"}}));
    finish(plugin.getReadableString({{"16", "18", "37"}}));
    const std::vector<std::pair<std::string, Value>> expected = {
        {"addListenKeyboardInput", ValueMap{}},
        {"removeListenKeyboardInput", ValueMap{}},
        {"disableKeyDownResponseWithKeyCode", ValueMap{{"flagKeyCode", ValueList{}}}},
        {"disableKeyDownResponseWithKeyCode",
         ValueMap{{"flagKeyCode", ValueList{ValueList{std::int32_t(17), std::int32_t(65)},
                                            ValueList{std::int32_t(112)}}}}},
        {"getReadableString",
         ValueMap{{"flagKeyCode",
                   ValueList{Value(ValueList{std::int32_t(16), std::int32_t(18), std::int32_t(37)})}}}},
    };
    ASSERT_EQ(native.calls().size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(native.calls()[i].method, expected[i].first);
        EXPECT_EQ(native.calls()[i].arguments, expected[i].second)
            << native.calls()[i].arguments.debugString();
    }

    // A code that is not a decimal integer fails before anything is sent.
    for (const QString &bad : {QString("A"), QString(""), QString("0x41"), QString("17.0")}) {
        EXPECT_TRUE(finish(plugin.getReadableString({{"17", bad}}))
                        .failedWith(ChannelError::kFormatError))
            << bad.toStdString();
        EXPECT_TRUE(finish(plugin.disableKeyDownResponseWithKeyCode({{bad}}))
                        .failedWith(ChannelError::kFormatError))
            << bad.toStdString();
    }
    EXPECT_EQ(native.calls().size(), expected.size());
}

TEST_F(KeyboardPluginTest, ConvertsTheAnswers)
{
    FakeNativeSide native(_host.context(), "keyboard_plugin");
    struct Case {
        MethodResponse answer;
        std::optional<QStringList> names;
        std::string failure;
    };
    const Case cases[] = {
        {MethodResponse::success(ValueMap{{"value", ValueList{"Control+A", "F1"}}}),
         QStringList{"Control+A", "F1"}, ""},
        {MethodResponse::success(ValueMap{}), QStringList{}, ""},
        {MethodResponse::success(ValueMap{{"value", Value()}}), QStringList{}, ""},
        {MethodResponse::success(Value()), QStringList{}, ""},
        {MethodResponse::success(ValueMap{{"value", ValueList{std::int32_t(1)}}}), std::nullopt,
         ChannelError::kTypeError},
        {MethodResponse::success("Control+A"), std::nullopt, ChannelError::kTypeError},
        {MethodResponse::error("bad_argument", "unknown key"), std::nullopt, "bad_argument"},
    };
    for (const Case &c : cases) {
        native.answerWith([&](const host::MethodCall &) { return c.answer; });
        Outcome<QStringList> outcome =
            finish(KeyboardPlugin::instance().getReadableString({{"17", "65"}, {"112"}}));
        if (c.names)
            EXPECT_EQ(outcome.value, c.names) << describe(c.answer);
        else
            EXPECT_TRUE(outcome.failedWith(c.failure)) << describe(c.answer);
    }

    // The switches read no answer but still fail with the channel.
    native.answerWith([](const host::MethodCall &) { return MethodResponse::error("denied"); });
    EXPECT_TRUE(finish(KeyboardPlugin::instance().addListenKeyboardInput()).failedWith("denied"));
}

TEST_F(KeyboardPluginTest, HandsKeyDownsToTheOneListenerAsDecimalTexts)
{
    FakeNativeSide native(_host.context(), "keyboard_plugin");
    struct Case {
        std::string method;
        Value arguments;
        MethodResponse::Kind answer;
        std::optional<QStringList> heard;
    };
    const Case cases[] = {
        {"onEvent",
         ValueMap{{"eventName", "onKeyboardInput"},
                  {"inputValue", ValueList{std::int32_t(17), std::int32_t(65)}}},
         MethodResponse::Kind::Success, QStringList{"17", "65"}},
        {"onEvent",
         ValueMap{{"eventName", "onKeyboardInput"},
                  {"inputValue", ValueList{std::int32_t(16), std::int64_t(1LL << 40)}}},
         MethodResponse::Kind::Success, QStringList{"16", "1099511627776"}},
        {"onEvent",
         ValueMap{{"eventName", "onKeyboardInput"},
                  {"inputValue", Value::Int32Array{18, 115}}},
         MethodResponse::Kind::Success, QStringList{"18", "115"}},
        {"onEvent", ValueMap{{"eventName", "onKeyboardInput"}, {"inputValue", ValueList{}}},
         MethodResponse::Kind::Success, QStringList{}},
        {"onEvent",
         ValueMap{{"eventName", "onKeyUp"}, {"inputValue", ValueList{std::int32_t(65)}}},
         MethodResponse::Kind::Success, std::nullopt},
        {"onEvent", ValueMap{{"eventName", "onKeyboardInput"}}, MethodResponse::Kind::Error,
         std::nullopt},
        {"onEvent", ValueMap{{"eventName", "onKeyboardInput"}, {"inputValue", "65"}},
         MethodResponse::Kind::Error, std::nullopt},
        {"onEvent",
         ValueMap{{"eventName", "onKeyboardInput"}, {"inputValue", ValueList{"A"}}},
         MethodResponse::Kind::Error, std::nullopt},
        {"onEvent", ValueMap{{"inputValue", ValueList{std::int32_t(65)}}},
         MethodResponse::Kind::Error, std::nullopt},
        {"onEvent", Value(), MethodResponse::Kind::Error, std::nullopt},
        {"onKeyboardInput",
         ValueMap{{"eventName", "onKeyboardInput"}, {"inputValue", ValueList{std::int32_t(65)}}},
         MethodResponse::Kind::NotImplemented, std::nullopt},
    };
    for (const Case &c : cases) {
        _listener.heard.clear();
        MethodResponse answer = native.send(c.method, c.arguments);
        EXPECT_EQ(answer.kind, c.answer) << c.arguments.debugString() << " -> " << describe(answer);
        if (c.heard)
            EXPECT_EQ(_listener.heard, QList<QStringList>{*c.heard}) << c.arguments.debugString();
        else
            EXPECT_TRUE(_listener.heard.isEmpty()) << c.arguments.debugString();
    }
}

TEST_F(KeyboardPluginTest, ALaterListenerReplacesTheEarlierAndAGoneOneHearsNothing)
{
    FakeNativeSide native(_host.context(), "keyboard_plugin");
    const Value keyDown = ValueMap{{"eventName", "onKeyboardInput"},
                                   {"inputValue", ValueList{std::int32_t(32)}}};

    RecordingKeyListener later;
    KeyboardPlugin::instance().setListener(&later);
    EXPECT_EQ(native.sendEvent(keyDown).kind, MethodResponse::Kind::Success);
    EXPECT_TRUE(_listener.heard.isEmpty());
    EXPECT_EQ(later.heard, QList<QStringList>{{"32"}});

    {
        RecordingKeyListener gone;
        KeyboardPlugin::instance().setListener(&gone);
    }
    EXPECT_EQ(KeyboardPlugin::instance().listener(), nullptr);
    EXPECT_EQ(native.sendEvent(keyDown).kind, MethodResponse::Kind::Success);
    EXPECT_EQ(later.heard.size(), 1);
}

} // namespace
