#include "ChannelHarness.h"
#include "KeyboardHook.h"
#include "KeyboardPlugin.h"
#include "MousePlugin.h"

#include "embedding/HostContext.h"
#include "embedding/InputTaps.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWindow>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

using host::KeyTapEvent;
using host::Value;
using host::ValueList;
using host::ValueMap;

namespace {

using Codes = std::vector<std::int32_t>;

constexpr unsigned kShift = host::ShiftModifier, kCtrl = host::ControlModifier,
                   kAlt = host::AltModifier, kPad = host::KeypadModifier, kAltGr = host::AltGrModifier;

KeyTapEvent keyEvent(int qtKey, unsigned modifiers = 0, unsigned keysym = 0, unsigned scanCode = 0,
                     KeyTapEvent::Type type = KeyTapEvent::Type::Down)
{
    KeyTapEvent event;
    event.type = type;
    event.qtKey = qtKey;
    event.modifiers = modifiers;
    event.nativeVirtualKey = keysym;
    event.nativeScanCode = scanCode;
    return event;
}

} // namespace

TEST(KeyCodeTable, QtAndX11KeysBecomeWindowsVirtualKeys)
{
    struct Row {
        int qtKey;
        unsigned modifiers, keysym, scanCode;
        std::int32_t code;
    };
    const Row rows[] = {
        // Letters and digits are their own codes, whatever Shift does to them.
        {Qt::Key_A, 0, 0x61, 38, 65}, {Qt::Key_Z, kShift, 0x5a, 52, 90}, {Qt::Key_0, 0, 0, 0, 48},
        {Qt::Key_9, 0, 0, 0, 57},
        // Punctuation, shifted or not, is its unshifted US key.
        {Qt::Key_Exclam, kShift, 0, 0, '1'}, {Qt::Key_At, kShift, 0, 0, '2'},
        {Qt::Key_ParenRight, kShift, 0, 0, '0'}, {Qt::Key_Semicolon, 0, 0, 0, 0xBA},
        {Qt::Key_Colon, kShift, 0, 0, 0xBA}, {Qt::Key_Equal, 0, 0, 0, 0xBB},
        {Qt::Key_Plus, kShift, 0, 0, 0xBB}, {Qt::Key_Comma, 0, 0, 0, 0xBC},
        {Qt::Key_Less, kShift, 0, 0, 0xBC}, {Qt::Key_Minus, 0, 0, 0, 0xBD},
        {Qt::Key_Underscore, kShift, 0, 0, 0xBD}, {Qt::Key_Period, 0, 0, 0, 0xBE},
        {Qt::Key_Question, kShift, 0, 0, 0xBF}, {Qt::Key_QuoteLeft, 0, 0, 0, 0xC0},
        {Qt::Key_AsciiTilde, kShift, 0, 0, 0xC0}, {Qt::Key_BracketLeft, 0, 0, 0, 0xDB},
        {Qt::Key_Bar, kShift, 0, 0, 0xDC}, {Qt::Key_BraceRight, kShift, 0, 0, 0xDD},
        {Qt::Key_Apostrophe, 0, 0, 0, 0xDE}, {Qt::Key_QuoteDbl, kShift, 0, 0, 0xDE},
        {Qt::Key_Space, 0, 0, 0, 0x20},
        // Editing, movement and function keys.
        {Qt::Key_Escape, 0, 0, 0, 0x1B}, {Qt::Key_Return, 0, 0, 0, 0x0D}, {Qt::Key_Tab, 0, 0, 0, 0x09},
        {Qt::Key_Backtab, kShift, 0, 0, 0x09}, {Qt::Key_Backspace, 0, 0, 0, 0x08},
        {Qt::Key_Delete, 0, 0, 0, 0x2E}, {Qt::Key_Insert, 0, 0, 0, 0x2D}, {Qt::Key_Home, 0, 0, 0, 0x24},
        {Qt::Key_End, 0, 0, 0, 0x23}, {Qt::Key_PageUp, 0, 0, 0, 0x21}, {Qt::Key_PageDown, 0, 0, 0, 0x22},
        {Qt::Key_Left, 0, 0, 0, 0x25}, {Qt::Key_Up, 0, 0, 0, 0x26}, {Qt::Key_Right, 0, 0, 0, 0x27},
        {Qt::Key_Down, 0, 0, 0, 0x28}, {Qt::Key_F1, 0, 0, 0, 0x70}, {Qt::Key_F12, 0, 0, 0, 0x7B},
        {Qt::Key_F24, 0, 0, 0, 0x87}, {Qt::Key_Print, 0, 0, 0, 0x2C}, {Qt::Key_Pause, 0, 0, 0, 0x13},
        {Qt::Key_CapsLock, 0, 0, 0, 0x14}, {Qt::Key_NumLock, 0, 0, 0, 0x90},
        {Qt::Key_Menu, 0, 0, 0, 0x5D}, {Qt::Key_MediaTogglePlayPause, 0, 0, 0, 0xB3},
        // The keypad has codes of its own for digits and operators, not for movement.
        {Qt::Key_5, kPad, 0, 0, 0x65}, {Qt::Key_0, kPad, 0, 0, 0x60}, {Qt::Key_Asterisk, kPad, 0, 0, 0x6A},
        {Qt::Key_Plus, kPad, 0, 0, 0x6B}, {Qt::Key_Minus, kPad, 0, 0, 0x6D},
        {Qt::Key_Period, kPad, 0, 0, 0x6E}, {Qt::Key_Slash, kPad, 0, 0, 0x6F},
        {Qt::Key_Enter, kPad, 0, 0, 0x0D}, {Qt::Key_Home, kPad, 0, 0, 0x24},
        {Qt::Key_Clear, kPad, 0, 0, 0x0C},
        // Left and right modifiers, told apart by their keysyms.
        {Qt::Key_Shift, 0, 0xffe1, 50, 0xA0}, {Qt::Key_Shift, 0, 0xffe2, 62, 0xA1},
        {Qt::Key_Control, 0, 0xffe3, 37, 0xA2}, {Qt::Key_Control, 0, 0xffe4, 105, 0xA3},
        {Qt::Key_Alt, 0, 0xffe9, 64, 0xA4}, {Qt::Key_AltGr, 0, 0xfe03, 108, 0xA5},
        {Qt::Key_Super_L, 0, 0xffeb, 133, 0x5B},
        // Modifier keys by where they sit, whatever they give with others held: the left Alt key
        // gives Meta under Shift in Debian's keymap; the Windows keys stay Windows keys, also where
        // a keymap gives them Meta; a key made Control elsewhere is Control.
        {Qt::Key_Meta, kShift, 0xffe7, 64, 0xA4}, {Qt::Key_Meta, kShift, 0xffe8, 108, 0xA5},
        {Qt::Key_Meta, 0, 0xffeb, 133, 0x5B}, {Qt::Key_Meta, 0, 0xffe7, 133, 0x5B},
        {Qt::Key_Meta, 0, 0xffec, 134, 0x5C}, {Qt::Key_Control, 0, 0xffe3, 66, 0xA2},
        // Under AltGr a key is the key at its place, not the character of its third level.
        {Qt::Key_At, kAltGr, 0x40, 24, 'Q'}, {Qt::Key_BraceLeft, kAltGr, 0x7b, 16, '7'},
        {Qt::Key_F5, kAltGr, 0xffc2, 71, 0x74},
        // Characters of other layouts fall back to the US key at their place.
        {Qt::Key_Adiaeresis, 0, 0xe4, 48, 0xDE}, {Qt::Key_Udiaeresis, 0, 0xfc, 34, 0xDB},
        {0x0424 /* Cyrillic EF */, 0, 0x6c6, 38, 'A'}, {0x0419, 0, 0x6ea, 24, 'Q'},
        {Qt::Key_Less, 0, 0x3c, 94, 0xBC}, {0x00a7, 0, 0xa7, 94, 0xE2},
        // Dead keys and keys without a code give nothing.
        {Qt::Key_Dead_Circumflex, 0, 0xfe52, 34, 0}, {Qt::Key_Dead_Grave, kShift, 0xfe50, 21, 0},
        {0x00e9, 0, 0xfe51, 0, 0}, {Qt::Key_unknown, 0, 0, 0, 0}, {Qt::Key_Adiaeresis, 0, 0, 0, 0},
    };
    for (const Row &row : rows) {
        EXPECT_EQ(keyboard_plugin::virtualKeyFor(keyEvent(row.qtKey, row.modifiers, row.keysym, row.scanCode)),
                  row.code)
            << std::hex << "Qt key 0x" << row.qtKey << " keysym 0x" << row.keysym << std::dec
            << " keycode " << row.scanCode;
    }
}

TEST(KeyDecision, KeyDownsAreReportedModifiersFirstAndSwallowedOnlyWhileRecording)
{
    using Type = KeyTapEvent::Type;
    struct Row {
        const char *what;
        bool inFront;
        Type type;
        int qtKey;
        unsigned modifiers, keysym;
        bool recording;
        std::optional<Codes> reported;
        bool swallowed;
    };
    const Row rows[] = {
        {"plain key", true, Type::Down, Qt::Key_Space, 0, 0x20, false, Codes{32}, false},
        {"plain key, recording", true, Type::Down, Qt::Key_Space, 0, 0x20, true, Codes{32}, true},
        {"Ctrl+Shift+A", true, Type::Down, Qt::Key_A, kCtrl | kShift, 0x41, false, Codes{16, 17, 65}, false},
        {"Alt+Q", true, Type::Down, Qt::Key_Q, kAlt, 0x71, false, Codes{18, 81}, false},
        {"all three, recording", true, Type::Down, Qt::Key_Right, kAlt | kCtrl | kShift, 0xff53, true,
         Codes{16, 17, 18, 39}, true},
        {"Shift+1 is the 1 key", true, Type::Down, Qt::Key_Exclam, kShift, 0x21, false, Codes{16, 49}, false},
        {"Meta is not a modifier of combinations", true, Type::Down, Qt::Key_B,
         host::MetaModifier, 0x62, false, Codes{66}, false},
        {"key-up", true, Type::Up, Qt::Key_Space, 0, 0x20, false, std::nullopt, false},
        {"key-up, recording", true, Type::Up, Qt::Key_A, kCtrl, 0x61, true, std::nullopt, false},
        {"Shift alone", true, Type::Down, Qt::Key_Shift, 0, 0xffe1, true, std::nullopt, false},
        {"right Control alone", true, Type::Down, Qt::Key_Control, kShift, 0xffe4, true, std::nullopt, false},
        {"Alt alone", true, Type::Down, Qt::Key_Alt, kAlt, 0xffe9, false, std::nullopt, false},
        {"AltGr alone", true, Type::Down, Qt::Key_AltGr, 0, 0xfe03, true, std::nullopt, false},
        {"dead circumflex", true, Type::Down, Qt::Key_Dead_Circumflex, 0, 0xfe52, true, std::nullopt, false},
        {"key without a code", true, Type::Down, Qt::Key_unknown, 0, 0, true, std::nullopt, false},
        {"not in front", false, Type::Down, Qt::Key_Space, 0, 0x20, true, std::nullopt, false},
        {"not in front, Ctrl+A", false, Type::Down, Qt::Key_A, kCtrl, 0x61, false, std::nullopt, false},
    };
    for (const Row &row : rows) {
        testing::internal::CaptureStdout();
        keyboard_plugin::KeyDecision decision = keyboard_plugin::decideKeyEvent(
            keyEvent(row.qtKey, row.modifiers, row.keysym, 0, row.type), row.inFront, row.recording);
        std::string log = testing::internal::GetCapturedStdout();
        EXPECT_EQ(decision.reported, row.reported) << row.what;
        EXPECT_EQ(decision.swallowed, row.swallowed) << row.what;
        EXPECT_EQ(log.rfind("KeyProc - start\n", 0), 0u) << row.what << ": " << log;
    }
}

// Modifiers pressed one after another as a user (and xdotool) presses them, on Debian's keymap
// where the left Alt key gives Meta under Shift: only the last key is reported, with the modifiers
// held. A Windows key is a key of its own; AltGr is Control with Alt.
TEST(KeyDecision, ModifiersAreKnownByTheirKeysInAnyOrderAndAltGrIsControlAlt)
{
    constexpr unsigned kMeta = host::MetaModifier;
    struct Press {
        int qtKey;
        unsigned modifiers, keysym, keycode;
    };
    const Press shift{Qt::Key_Shift, 0, 0xffe1, 50}, control{Qt::Key_Control, 0, 0xffe3, 37},
        alt{Qt::Key_Alt, 0, 0xffe9, 64};
    const struct {
        const char *what;
        std::vector<Press> presses;
        std::vector<Codes> reported;
    } cases[] = {
        {"Shift, Alt, A", {shift, {Qt::Key_Meta, kShift, 0xffe7, 64}, {Qt::Key_A, kShift | kAlt, 0x41, 38}},
         {{16, 18, 65}}},
        {"Alt, Shift, A", {alt, {Qt::Key_Shift, kAlt, 0xffe1, 50}, {Qt::Key_A, kShift | kAlt, 0x41, 38}},
         {{16, 18, 65}}},
        {"Control, Shift, Alt, F12",
         {control, {Qt::Key_Shift, kCtrl, 0xffe1, 50}, {Qt::Key_Meta, kCtrl | kShift, 0xffe7, 64},
          {Qt::Key_F12, kCtrl | kShift | kAlt, 0xffc9, 96}},
         {{16, 17, 18, 123}}},
        {"Shift, right Alt, A", {shift, {Qt::Key_Meta, kShift, 0xffe8, 108}, {Qt::Key_A, kShift | kAlt, 0x41, 38}},
         {{16, 18, 65}}},
        {"Super, A", {{Qt::Key_Meta, kMeta, 0xffeb, 133}, {Qt::Key_A, kMeta, 0x61, 38}}, {{91}, {65}}},
        {"AltGr, Q (German keymap)", {{Qt::Key_AltGr, kAltGr, 0xfe03, 108}, {Qt::Key_At, kAltGr, 0x40, 24}},
         {{17, 18, 81}}},
        {"Control, Alt, Q (German keymap)",
         {control, {Qt::Key_Alt, kCtrl, 0xffe9, 64}, {Qt::Key_Q, kCtrl | kAlt, 0x71, 24}},
         {{17, 18, 81}}},
    };
    for (const auto &c : cases) {
        std::vector<Codes> reported;
        testing::internal::CaptureStdout();
        for (const Press &press : c.presses) {
            const keyboard_plugin::KeyDecision decision = keyboard_plugin::decideKeyEvent(
                keyEvent(press.qtKey, press.modifiers, press.keysym, press.keycode), true, true);
            if (decision.reported)
                reported.push_back(*decision.reported);
        }
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(reported, c.reported) << c.what;
    }
}

TEST(KeyDecision, LogLinesFollowTheHookProcedure)
{
    struct Row {
        KeyTapEvent event;
        bool recording;
        std::string log;
    };
    const Row rows[] = {
        {keyEvent(Qt::Key_Right, kCtrl, 0xff53), false,
         "KeyProc - start\nKeyProc - code: 39 -- 256 -- -32768\nKeyProc - check ignore \n"
         "KeyProc - on event succ\nKeyProc - return finally\n"},
        {keyEvent(Qt::Key_Q, kAlt, 0x71), true,
         "KeyProc - start\nKeyProc - code: 81 -- 260 -- 0\nKeyProc - check ignore \n"
         "KeyProc - on event succ\n"},
        {keyEvent(Qt::Key_Shift, 0, 0xffe1), false,
         "KeyProc - start\nKeyProc - code: 160 -- 256 -- 0\nKeyProc - check ignore \n"
         "KeyProc - find ignore: 160\nKeyProc - return finally\n"},
        {keyEvent(Qt::Key_A, 0, 0x61, 0, KeyTapEvent::Type::Up), false,
         "KeyProc - start\nKeyProc - code: 65 -- 257 -- 0\nKeyProc - return via not keydown: 256\n"},
        {keyEvent(Qt::Key_Dead_Acute, 0, 0xfe51), false,
         "KeyProc - start\nKeyProc - code: 0 -- 256 -- 0\nKeyProc - return via deadkey\n"},
    };
    for (const Row &row : rows) {
        testing::internal::CaptureStdout();
        keyboard_plugin::decideKeyEvent(row.event, true, row.recording);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), row.log);
    }
    testing::internal::CaptureStdout();
    keyboard_plugin::decideKeyEvent(keyEvent(Qt::Key_A), false, true);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "KeyProc - start\nKeyProc - return via not foreground\n");
}

namespace {

// A window of ours that counts the input that reaches it.
class CountingWindow : public QWindow {
public:
    int keyPresses = 0;
    int keyReleases = 0;
    int mousePresses = 0;

protected:
    void keyPressEvent(QKeyEvent *) override { ++keyPresses; }
    void keyReleaseEvent(QKeyEvent *) override { ++keyReleases; }
    void mousePressEvent(QMouseEvent *) override { ++mousePresses; }
};

// The real libraries' cores on a real host, fed by the host's input filter.
class InputHooksTest : public testing::Test {
protected:
    InputHooksTest()
    {
        testing::internal::CaptureStdout();
        keyboard_plugin::KeyboardPlugin::RegisterWithRegistrar(&host.registrar());
        mouse_plugin::MousePlugin::RegisterWithRegistrar(&host.registrar());
        host.installInputFilter();
        testing::internal::GetCapturedStdout();
        window.resize(400, 300);
        window.show();
    }
    ~InputHooksTest() override
    {
        testing::internal::CaptureStdout();
        host.registrar().destroyPlugins();
        testing::internal::GetCapturedStdout();
    }

    host::MethodResponse keyboardCall(const std::string &method, Value argument = ValueMap{})
    {
        testing::internal::CaptureStdout();
        host::MethodResponse response =
            channel_harness::call(host.messenger(), "keyboard_plugin", method, std::move(argument));
        testing::internal::GetCapturedStdout();
        return response;
    }

    // Presses and releases a key in the window; answers what arrived on the channel.
    std::vector<Value> press(int key, Qt::KeyboardModifiers modifiers, quint32 keysym)
    {
        const std::size_t before = keyEvents.events().size();
        testing::internal::CaptureStdout();
        QKeyEvent down(QEvent::KeyPress, key, modifiers, 0, keysym, 0);
        QCoreApplication::sendEvent(&window, &down);
        QKeyEvent up(QEvent::KeyRelease, key, modifiers, 0, keysym, 0);
        QCoreApplication::sendEvent(&window, &up);
        host.taskQueue().runUntilIdle();
        QCoreApplication::processEvents();
        testing::internal::GetCapturedStdout();
        std::vector<Value> all = keyEvents.onEventArguments();
        return {all.begin() + static_cast<std::ptrdiff_t>(before), all.end()};
    }

    host::HostContext host;
    channel_harness::EventRecorder keyEvents{host.messenger(), "keyboard_plugin"};
    channel_harness::EventRecorder mouseEvents{host.messenger(), "mouse_plugin"};
    CountingWindow window;
};

Value keyboardInput(ValueList codes)
{
    return ValueMap{{"eventName", "onKeyboardInput"}, {"inputValue", std::move(codes)}};
}

} // namespace

TEST_F(InputHooksTest, KeysInOurWindowArriveAsCombinationsAndAreSwallowedOnlyWhileRecording)
{
    const auto ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;
    // No hook yet: nothing is reported.
    EXPECT_TRUE(press(Qt::Key_A, ctrlShift, 0x41).empty());
    ASSERT_TRUE(keyboardCall("addListenKeyboardInput").isSuccess());

    struct Step {
        const char *what;
        std::optional<ValueList> disableList; // sent before the press
        int key;
        Qt::KeyboardModifiers modifiers;
        quint32 keysym;
        std::vector<Value> reported;
        int reachesWindow; // key presses the window sees
    };
    const Step steps[] = {
        {"before any list, keys pass", std::nullopt, Qt::Key_A, ctrlShift, 0x41,
         {keyboardInput({16, 17, 65})}, 1},
        {"recording", ValueList{}, Qt::Key_Right, Qt::ControlModifier, 0xff53,
         {keyboardInput({17, 39})}, 0},
        {"modifier alone while recording", std::nullopt, Qt::Key_Shift, Qt::NoModifier, 0xffe1, {}, 1},
        {"bound combinations", ValueList{Value(ValueList{17, 39})}, Qt::Key_Right, Qt::ControlModifier,
         0xff53, {keyboardInput({17, 39})}, 1},
        {"nothing bound", ValueList{Value(ValueList{})}, Qt::Key_Space, Qt::NoModifier, 0x20,
         {keyboardInput({32})}, 1},
        {"dead key", ValueList{}, Qt::Key_Dead_Circumflex, Qt::NoModifier, 0xfe52, {}, 1},
    };
    for (const Step &step : steps) {
        if (step.disableList) {
            ASSERT_TRUE(keyboardCall("disableKeyDownResponseWithKeyCode",
                                     ValueMap{{"flagKeyCode", *step.disableList}}).isSuccess());
        }
        const int pressesBefore = window.keyPresses;
        const int releasesBefore = window.keyReleases;
        EXPECT_EQ(press(step.key, step.modifiers, step.keysym), step.reported) << step.what;
        EXPECT_EQ(window.keyPresses - pressesBefore, step.reachesWindow) << step.what;
        EXPECT_EQ(window.keyReleases - releasesBefore, 1) << step.what << ": key-ups always pass";
    }

    // Without the hook (a text field has the focus) keys neither arrive nor are swallowed.
    ASSERT_TRUE(keyboardCall("removeListenKeyboardInput").isSuccess());
    const int pressesBefore = window.keyPresses;
    EXPECT_TRUE(press(Qt::Key_A, Qt::NoModifier, 0x61).empty());
    EXPECT_EQ(window.keyPresses - pressesBefore, 1);
}

TEST_F(InputHooksTest, MouseButtonsInOurWindowArriveInPhysicalPixelsAndAlwaysReachTheWindow)
{
    auto click = [&](Qt::MouseButton button, QPointF at) {
        QMouseEvent down(QEvent::MouseButtonPress, at, window.mapToGlobal(at), button, button,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(&window, &down);
        host.taskQueue().runUntilIdle();
        QCoreApplication::processEvents();
    };
    click(Qt::RightButton, {10, 20});
    EXPECT_TRUE(mouseEvents.events().empty()) << "no hook yet";

    ASSERT_TRUE(channel_harness::call(host.messenger(), "mouse_plugin", "addListenMouseOperation",
                                      ValueMap{}).isSuccess());
    click(Qt::RightButton, {0, 0});
    click(Qt::MiddleButton, {5, 5});
    click(Qt::LeftButton, {120, 45});
    const double ratio = window.devicePixelRatio();
    EXPECT_EQ(mouseEvents.onEventArguments(),
              (std::vector<Value>{
                  ValueMap{{"eventName", "rightMouseDown"}, {"location", ValueList{0.0, 0.0}}},
                  ValueMap{{"eventName", "leftMouseDown"},
                           {"location", ValueList{std::round(120 * ratio), std::round(45 * ratio)}}}}));
    EXPECT_EQ(window.mousePresses, 4);

    // After teardown nothing more is sent.
    host.registrar().destroyPlugins();
    click(Qt::LeftButton, {1, 1});
    EXPECT_EQ(mouseEvents.events().size(), 2u);
}
