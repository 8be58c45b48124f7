/*
 * Turns the key events reported by the host's key tap into Windows virtual-key codes, decides for
 * each event whether it is reported and whether it is consumed, and provides the KeyboardHook that
 * listens on the tap. Events arrive described by Qt key values, X11 keysyms and X11 keycodes. The
 * tap calls the static hook procedure, which asks decideKeyEvent using the plug-in's process-wide
 * swallowing flag. decideKeyEvent uses virtualKeyFor and the key-name table to build the
 * combination. A reported combination goes out as "onKeyboardInput" on the plug-in's channel. The
 * lookup tables are built on first use and only read afterwards.
 */
#include "KeyboardHook.h"

#include "KeyNameTable.h"
#include "KeyboardPlugin.h"
#include "PluginFrame.h"

#include "embedding/InputTaps.h"
#include "embedding/PluginRegistrar.h"

#include <array>
#include <string>
#include <unordered_map>
#include <utility>

namespace keyboard_plugin {

namespace {

// Qt::Key values, spelled out so that this library needs no Qt headers.
namespace qt {
constexpr int Escape = 0x01000000, Tab = 0x01000001, Backtab = 0x01000002,
              Backspace = 0x01000003, Return = 0x01000004, Enter = 0x01000005,
              Insert = 0x01000006, Delete = 0x01000007, Pause = 0x01000008, Print = 0x01000009,
              SysReq = 0x0100000a, Clear = 0x0100000b, Home = 0x01000010, End = 0x01000011,
              Left = 0x01000012, Up = 0x01000013, Right = 0x01000014, Down = 0x01000015,
              PageUp = 0x01000016, PageDown = 0x01000017, Shift = 0x01000020,
              Control = 0x01000021, Meta = 0x01000022, Alt = 0x01000023, CapsLock = 0x01000024,
              NumLock = 0x01000025, ScrollLock = 0x01000026, F1 = 0x01000030, F24 = 0x01000047,
              SuperL = 0x01000053, SuperR = 0x01000054, Menu = 0x01000055, Help = 0x01000058,
              VolumeDown = 0x01000070, VolumeMute = 0x01000071, VolumeUp = 0x01000072,
              MediaPlay = 0x01000080, MediaStop = 0x01000081, MediaPrevious = 0x01000082,
              MediaNext = 0x01000083, MediaTogglePlayPause = 0x01000086, AltGr = 0x01001103,
              DeadFirst = 0x01001250, DeadLast = 0x0100129f;
}

// X11 keysyms that tell the right-hand modifiers and dead keys apart.
namespace keysym {
constexpr unsigned ShiftR = 0xffe2, ControlR = 0xffe4, AltR = 0xffea, MetaR = 0xffe8,
                   IsoLevel3Shift = 0xfe03, DeadFirst = 0xfe50, DeadLast = 0xfe93;
}

// Windows virtual-key codes (values of the system's VK_ constants).
namespace vk {
constexpr std::int32_t Back = 0x08, Tab = 0x09, Clear = 0x0C, Return = 0x0D, Shift = 0x10,
                       Control = 0x11, Menu = 0x12, Pause = 0x13, Capital = 0x14, Escape = 0x1B,
                       Space = 0x20, Prior = 0x21, Next = 0x22, End = 0x23, Home = 0x24,
                       Left = 0x25, Up = 0x26, Right = 0x27, Down = 0x28, Snapshot = 0x2C,
                       Insert = 0x2D, Delete = 0x2E, Help = 0x2F, LWin = 0x5B, RWin = 0x5C,
                       Apps = 0x5D, Numpad0 = 0x60, Multiply = 0x6A, Add = 0x6B, Subtract = 0x6D,
                       Decimal = 0x6E, Divide = 0x6F, F1 = 0x70, NumLock = 0x90, Scroll = 0x91,
                       LShift = 0xA0, RShift = 0xA1, LControl = 0xA2, RControl = 0xA3,
                       LMenu = 0xA4, RMenu = 0xA5, VolumeMute = 0xAD, VolumeDown = 0xAE,
                       VolumeUp = 0xAF, MediaNext = 0xB0, MediaPrev = 0xB1, MediaStop = 0xB2,
                       MediaPlayPause = 0xB3, Oem1 = 0xBA, OemPlus = 0xBB, OemComma = 0xBC,
                       OemMinus = 0xBD, OemPeriod = 0xBE, Oem2 = 0xBF, Oem3 = 0xC0, Oem4 = 0xDB,
                       Oem5 = 0xDC, Oem6 = 0xDD, Oem7 = 0xDE, Oem102 = 0xE2;
}

// Windows keyboard message numbers, used here only to label log lines: a press logs as 0x104 with
// Alt held and as 0x100 without.
constexpr int kKeyDown = 0x100, kKeyUp = 0x101, kSysKeyDown = 0x104, kSysKeyUp = 0x105;

// Printable keys as their unshifted US keys: "!" is the 1 key, ":" the ";" key.
const std::unordered_map<int, std::int32_t> &printableKeys()
{
    // Qt reports a letter as its upper-case key whatever the Shift state, so only 'A' to 'Z' are
    // listed. A shifted symbol such as '%' maps back to the key carrying it on a US layout, here
    // '5'.
    static const std::unordered_map<int, std::int32_t> table = [] {
        std::unordered_map<int, std::int32_t> t;
        for (int c = '0'; c <= '9'; ++c)
            t[c] = c;
        for (int c = 'A'; c <= 'Z'; ++c)
            t[c] = c;
        const std::pair<char, std::int32_t> symbols[] = {
            {' ', vk::Space},  {'!', '1'},          {'@', '2'},          {'#', '3'},
            {'$', '4'},        {'%', '5'},          {'^', '6'},          {'&', '7'},
            {'*', '8'},        {'(', '9'},          {')', '0'},          {'-', vk::OemMinus},
            {'_', vk::OemMinus}, {'=', vk::OemPlus}, {'+', vk::OemPlus},  {'[', vk::Oem4},
            {'{', vk::Oem4},   {']', vk::Oem6},     {'}', vk::Oem6},     {'\\', vk::Oem5},
            {'|', vk::Oem5},   {';', vk::Oem1},     {':', vk::Oem1},     {'\'', vk::Oem7},
            {'"', vk::Oem7},   {'`', vk::Oem3},     {'~', vk::Oem3},     {',', vk::OemComma},
            {'<', vk::OemComma}, {'.', vk::OemPeriod}, {'>', vk::OemPeriod}, {'/', vk::Oem2},
            {'?', vk::Oem2},
        };
        for (auto [c, code] : symbols)
            t[c] = code;
        return t;
    }();
    return table;
}

const std::unordered_map<int, std::int32_t> &specialKeys()
{
    static const std::unordered_map<int, std::int32_t> table = [] {
        // Qt reports Shift+Tab as Backtab, so it maps to Tab, and the keypad Enter shares Return's
        // code.
        std::unordered_map<int, std::int32_t> t = {
            {qt::Escape, vk::Escape},       {qt::Tab, vk::Tab},
            {qt::Backtab, vk::Tab},         {qt::Backspace, vk::Back},
            {qt::Return, vk::Return},       {qt::Enter, vk::Return},
            {qt::Insert, vk::Insert},       {qt::Delete, vk::Delete},
            {qt::Pause, vk::Pause},         {qt::Print, vk::Snapshot},
            {qt::SysReq, vk::Snapshot},     {qt::Clear, vk::Clear},
            {qt::Home, vk::Home},           {qt::End, vk::End},
            {qt::Left, vk::Left},           {qt::Up, vk::Up},
            {qt::Right, vk::Right},         {qt::Down, vk::Down},
            {qt::PageUp, vk::Prior},        {qt::PageDown, vk::Next},
            {qt::CapsLock, vk::Capital},    {qt::NumLock, vk::NumLock},
            {qt::ScrollLock, vk::Scroll},   {qt::Meta, vk::LWin},
            {qt::SuperL, vk::LWin},         {qt::SuperR, vk::RWin},
            {qt::Menu, vk::Apps},           {qt::Help, vk::Help},
            {qt::AltGr, vk::RMenu},         {qt::VolumeMute, vk::VolumeMute},
            {qt::VolumeDown, vk::VolumeDown}, {qt::VolumeUp, vk::VolumeUp},
            {qt::MediaNext, vk::MediaNext}, {qt::MediaPrevious, vk::MediaPrev},
            {qt::MediaStop, vk::MediaStop}, {qt::MediaPlay, vk::MediaPlayPause},
            {qt::MediaTogglePlayPause, vk::MediaPlayPause},
        };
        // Both ranges are consecutive: Qt F13 is F1 + 12, which becomes 0x70 + 12 = 0x7C.
        for (int f = qt::F1; f <= qt::F24; ++f)
            t[f] = vk::F1 + (f - qt::F1);
        return t;
    }();
    return table;
}

// Where a key sits on the keyboard (X11 keycode, evdev code + 8) as the US key there, for
// characters without a code of their own: "ä" of a German layout, every letter of a Cyrillic one.
std::int32_t keyAtPosition(unsigned x11Keycode)
{
    // Indexed by evdev code, with 0 where no key is mapped. The letter rows start at evdev 16, 30
    // and 44, so X11 keycode 38, which is evdev 30, is the 'A' key.
    static const std::array<std::int32_t, 62> byEvdev = [] {
        std::array<std::int32_t, 62> t{};
        const char *digits = "1234567890";
        for (int i = 0; i < 10; ++i)
            t[2 + i] = digits[i];
        t[12] = vk::OemMinus;
        t[13] = vk::OemPlus;
        const char *rows[] = {"QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM"};
        const int starts[] = {16, 30, 44};
        for (int r = 0; r < 3; ++r)
            for (int i = 0; rows[r][i]; ++i)
                t[starts[r] + i] = rows[r][i];
        t[26] = vk::Oem4;
        t[27] = vk::Oem6;
        t[39] = vk::Oem1;
        t[40] = vk::Oem7;
        t[41] = vk::Oem3;
        t[43] = vk::Oem5;
        t[51] = vk::OemComma;
        t[52] = vk::OemPeriod;
        t[53] = vk::Oem2;
        return t;
    }();
    // Keycodes below 8 have no evdev code, and checking first keeps the unsigned subtraction from
    // wrapping into a huge index.
    if (x11Keycode < 8)
        return 0;
    const unsigned evdev = x11Keycode - 8;
    // Evdev 86 lies beyond the 62-entry table, so that key is handled on its own. Any other code
    // past the table gives 0.
    if (evdev == 86)
        return vk::Oem102;
    return evdev < byEvdev.size() ? byEvdev[evdev] : 0;
}

// The modifier keys by where they sit (X11 keycode): what such a key gives while others are held
// is no guide, as Debian's keymap gives Meta at the left Alt key while Shift is held.
std::int32_t modifierAtPosition(unsigned x11Keycode)
{
    // Only these eight positions are known. A modifier on any other key, such as Caps Lock acting
    // as Control, gives 0 and is then named by its keysym.
    switch (x11Keycode) {
    case 50: return vk::LShift;
    case 62: return vk::RShift;
    case 37: return vk::LControl;
    case 105: return vk::RControl;
    case 64: return vk::LMenu;
    case 108: return vk::RMenu;
    case 133: return vk::LWin;
    case 134: return vk::RWin;
    default: return 0;
    }
}

std::int32_t keypadKey(int qtKey)
{
    // Example: keypad '7' gives 0x60 + 7 = 0x67. Both '.' and ',' give the decimal key, so either
    // separator is named the same.
    if (qtKey >= '0' && qtKey <= '9')
        return vk::Numpad0 + (qtKey - '0');
    switch (qtKey) {
    case '*': return vk::Multiply;
    case '+': return vk::Add;
    case '-': return vk::Subtract;
    case '.':
    case ',': return vk::Decimal;
    case '/': return vk::Divide;
    default: return 0;
    }
}

bool isDeadKey(const host::KeyTapEvent &event)
{
    // Either the Qt value or the keysym falling in its dead-key range is enough to make the key
    // dead.
    return (event.qtKey >= qt::DeadFirst && event.qtKey <= qt::DeadLast)
           || (event.nativeVirtualKey >= keysym::DeadFirst
               && event.nativeVirtualKey <= keysym::DeadLast);
}

std::string codeLine(std::int32_t code, int message, unsigned modifiers)
{
    // Example: code 0x41 pressed with Control and no Alt logs "KeyProc - code: 65 -- 256 --
    // -32768". The code is printed as unsigned.
    const int controlState = (modifiers & host::ControlModifier) ? -32768 : 0;
    return "KeyProc - code: " + std::to_string(static_cast<std::uint32_t>(code)) + " -- "
           + std::to_string(message) + " -- " + std::to_string(controlState);
}

class TapKeyboardHook final : public KeyboardHook {
public:
    explicit TapKeyboardHook(host::KeyTap &tap) : _tap(tap) {}
    // Removing the listener here stops the tap calling the procedure for this hook. The referenced
    // tap must outlive the hook.
    ~TapKeyboardHook() override { remove(); }

    bool install() override
    {
        // A second install while a listener is registered adds none, and install answers true in
        // every case.
        if (_listener == 0)
            _listener = _tap.addListener(&TapKeyboardHook::hookProcedure);
        return true;
    }

    void remove() override
    {
        // Id 0 marks that no listener is registered, so a remove with nothing installed, or a
        // second remove, does nothing.
        if (_listener != 0) {
            _tap.removeListener(_listener);
            _listener = 0;
        }
    }

    bool installed() const override { return _listener != 0; }

private:
    // The tap only sees events addressed to our windows, so one of them is in front. The
    // answer is whether the event is consumed.
    static bool hookProcedure(const host::KeyTapEvent &event)
    {
        // inFront is true because the tap delivers only events for our windows. The swallow flag
        // is read on each event, so a new list takes effect at the next key.
        KeyDecision decision = decideKeyEvent(event, true, KeyboardPlugin::swallowsKeyDowns());
        if (decision.reported) {
            // With no channel yet, the combination is dropped, but the event is still consumed if
            // the decision says so.
            if (host::MethodChannel *channel = KeyboardPlugin::channel()) {
                host::ValueList codes(decision.reported->begin(), decision.reported->end());
                plugin_frame::sendEvent(*channel, host::ValueMap{{"eventName", "onKeyboardInput"},
                                                                 {"inputValue", std::move(codes)}});
            }
        }
        return decision.swallowed;
    }

    host::KeyTap &_tap;
    int _listener = 0;
};

} // namespace

std::int32_t virtualKeyFor(const host::KeyTapEvent &event)
{
    const int key = event.qtKey;
    const unsigned sym = event.nativeVirtualKey;
    // Dead keys give 0 before any table is consulted, so a dead accent is never named by its
    // position.
    if (isDeadKey(event))
        return 0;
    switch (key) {
    case qt::Shift:
    case qt::Control:
    case qt::Alt:
    case qt::Meta:
    case qt::AltGr:
    case qt::SuperL:
    case qt::SuperR:
        // Position wins for modifiers, so the left Alt key stays LMENU even when a keymap gives
        // Meta there while Shift is held. AltGr and the Super keys at an unknown position skip the
        // switch below and reach specialKeys.
        if (std::int32_t code = modifierAtPosition(event.nativeScanCode))
            return code;
        break;
    default: break;
    }
    // Elsewhere (Caps Lock made Control) a modifier key is what it gives.
    switch (key) {
    case qt::Shift: return sym == keysym::ShiftR ? vk::RShift : vk::LShift;
    case qt::Control: return sym == keysym::ControlR ? vk::RControl : vk::LControl;
    // Alt whose keysym is the right Alt or the ISO level-3 shift counts as the right Alt key.
    case qt::Alt: return sym == keysym::AltR || sym == keysym::IsoLevel3Shift ? vk::RMenu : vk::LMenu;
    case qt::Meta: return sym == keysym::MetaR ? vk::RWin : vk::LWin;
    default: break;
    }
    // Under AltGr a key gives a character of its third level: it is the key at its place.
    if (event.modifiers & host::AltGrModifier) {
        // Example: AltGr+Q on a German layout gives '@', which printableKeys would turn into the 2
        // key. The position, X11 keycode 24 (evdev 16), gives 'Q' instead. A position with no
        // entry falls through to the checks below.
        if (std::int32_t code = keyAtPosition(event.nativeScanCode))
            return code;
    }
    // Keypad digits and operators get numpad codes before the general tables, which would name
    // keypad 7 as the top-row 7. A keypad key that keypadKey does not know, such as Enter, falls
    // through.
    if (event.modifiers & host::KeypadModifier) {
        if (std::int32_t code = keypadKey(key))
            return code;
    }
    if (auto it = specialKeys().find(key); it != specialKeys().end())
        return it->second;
    if (auto it = printableKeys().find(key); it != printableKeys().end())
        return it->second;
    // Last resort: a character with no code, such as the German 'ä', is named by its position. X11
    // keycode 48 is evdev 40, the ' key (0xDE). A position with no entry yields 0.
    return keyAtPosition(event.nativeScanCode);
}

KeyDecision decideKeyEvent(const host::KeyTapEvent &event, bool inFront, bool recording)
{
    using plugin_frame::logLine;
    logLine("KeyProc - start");
    // Nothing is reported and nothing is consumed.
    if (!inFront) {
        logLine("KeyProc - return via not foreground");
        return {};
    }
    const bool down = event.type == host::KeyTapEvent::Type::Down;
    // AltGr is Control with Alt, as Windows reports it.
    unsigned modifiers = event.modifiers;
    // Adding Control and Alt for AltGr makes the press log as a system key and puts Control+ and
    // Alt+ before the key in the combination.
    if (modifiers & host::AltGrModifier)
        modifiers |= host::ControlModifier | host::AltModifier;
    const bool alt = modifiers & host::AltModifier;
    const int message = down ? (alt ? kSysKeyDown : kKeyDown) : (alt ? kSysKeyUp : kKeyUp);
    const std::int32_t code = virtualKeyFor(event);
    logLine(codeLine(code, message, modifiers));
    // Dead keys are checked only after logging, so their events still appear in the log with code
    // 0.
    if (isDeadKey(event)) {
        logLine("KeyProc - return via deadkey");
        return {};
    }
    // Key-ups are never reported or consumed, so only a press can be swallowed.
    if (!down) {
        logLine("KeyProc - return via not keydown: " + std::to_string(kKeyDown));
        return {};
    }
    logLine("KeyProc - check ignore ");
    const KeyNameTable &names = KeyNameTable::instance();
    // A modifier pressed on its own reports nothing, because its code is one of 0xA0 to 0xA5 from
    // the name table. The Windows keys are not among these and are reported alone.
    for (const char *modifier : {"LSHIFT", "RSHIFT", "LCONTROL", "RCONTROL", "LMENU", "RMENU"}) {
        if (names.codeOf(modifier) == code) {
            logLine("KeyProc - find ignore: " + std::to_string(code));
            logLine("KeyProc - return finally");
            return {};
        }
    }
    // A key with no virtual-key code would reach the application as a bare 0.
    if (code == 0) {
        logLine("KeyProc - return finally");
        return {};
    }
    std::vector<std::int32_t> combination;
    // Held modifiers are added in the fixed order Shift, Control, Alt, as 0x10, 0x11 and 0x12, and
    // then the key. So Ctrl+Shift+A reports [0x10, 0x11, 0x41] and AltGr+Q reports [0x11, 0x12,
    // 0x51].
    const std::pair<unsigned, const char *> held[] = {
        {host::ShiftModifier, "Shift+"}, {host::ControlModifier, "Control+"}, {host::AltModifier, "Alt+"}};
    for (auto [flag, name] : held) {
        if (modifiers & flag)
            combination.push_back(names.codeOf(name).value_or(0));
    }
    combination.push_back(code);
    logLine("KeyProc - on event succ");
    // The key is consumed exactly while recording, so outside recording the application still
    // receives the key after it is reported.
    KeyDecision decision{std::move(combination), recording};
    if (!recording)
        logLine("KeyProc - return finally");
    return decision;
}

std::unique_ptr<KeyboardHook> createTapKeyboardHook(host::PluginRegistrar &registrar)
{
    // The hook keeps a reference to the registrar's key tap, which must stay alive as long as the
    // hook does.
    return std::make_unique<TapKeyboardHook>(registrar.keyTap());
}

} // namespace keyboard_plugin
