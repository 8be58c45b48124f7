/*
 * Builds, when the library loads, a two-way map between Windows virtual-key codes and the names
 * the shortcut settings show, and answers lookups in either direction. The constructor fills the
 * name-to-code map from the written-out rows plus generated digit and letter names, then inverts
 * it into a code-to-names index. Because the inversion walks the name map in byte order, each
 * code's name list comes out sorted, and its first entry is the one nameOf and displayText use.
 * Both maps are filled only in the constructor, and lookups use find, so they never add entries.
 */
#include "KeyNameTable.h"

#include <cstdint>
#include <iterator>

namespace keyboard_plugin {

namespace {

// One row of the written-out table. The name points at a string literal, and several rows may
// share one code.
struct NamedCode {
    const char *name;
    std::int32_t code;
};

// Each code is named after its virtual-key constant without the "VK_" prefix, except the
// modifiers, Esc, Space, the arrows, Del and the punctuation keys, which carry the text the
// settings show. The IME on/off codes (0x16, 0x1A) have no name.
constexpr NamedCode kWrittenOutNames[] = {
    {"LBUTTON", 0x01}, {"RBUTTON", 0x02}, {"CANCEL", 0x03}, {"MBUTTON", 0x04},
    {"XBUTTON1", 0x05}, {"XBUTTON2", 0x06},
    {"BACK", 0x08}, {"TAB", 0x09},
    {"CLEAR", 0x0C}, {"RETURN", 0x0D},
    {"Shift+", 0x10}, {"Control+", 0x11}, {"Alt+", 0x12}, {"PAUSE", 0x13}, {"CAPITAL", 0x14},
    {"HANGEUL", 0x15}, {"HANGUL", 0x15}, {"KANA", 0x15},
    {"JUNJA", 0x17}, {"FINAL", 0x18}, {"HANJA", 0x19}, {"KANJI", 0x19},
    {"Esc", 0x1B}, {"CONVERT", 0x1C}, {"NONCONVERT", 0x1D}, {"ACCEPT", 0x1E},
    {"MODECHANGE", 0x1F}, {"Space", 0x20}, {"PRIOR", 0x21}, {"NEXT", 0x22}, {"END", 0x23},
    {"HOME", 0x24}, {"\u2190", 0x25}, {"\u2191", 0x26}, {"\u2192", 0x27}, {"\u2193", 0x28},
    {"SELECT", 0x29}, {"PRINT", 0x2A}, {"EXECUTE", 0x2B}, {"SNAPSHOT", 0x2C}, {"INSERT", 0x2D},
    {"Del", 0x2E}, {"HELP", 0x2F},
    {"LWIN", 0x5B}, {"RWIN", 0x5C}, {"APPS", 0x5D}, {"SLEEP", 0x5F},
    {"NUMPAD0", 0x60}, {"NUMPAD1", 0x61}, {"NUMPAD2", 0x62}, {"NUMPAD3", 0x63},
    {"NUMPAD4", 0x64}, {"NUMPAD5", 0x65}, {"NUMPAD6", 0x66}, {"NUMPAD7", 0x67},
    {"NUMPAD8", 0x68}, {"NUMPAD9", 0x69},
    {"MULTIPLY", 0x6A}, {"ADD", 0x6B}, {"SEPARATOR", 0x6C}, {"SUBTRACT", 0x6D},
    {"DECIMAL", 0x6E}, {"DIVIDE", 0x6F},
    {"F1", 0x70}, {"F2", 0x71}, {"F3", 0x72}, {"F4", 0x73}, {"F5", 0x74}, {"F6", 0x75},
    {"F7", 0x76}, {"F8", 0x77}, {"F9", 0x78}, {"F10", 0x79}, {"F11", 0x7A}, {"F12", 0x7B},
    {"F13", 0x7C}, {"F14", 0x7D}, {"F15", 0x7E}, {"F16", 0x7F}, {"F17", 0x80}, {"F18", 0x81},
    {"F19", 0x82}, {"F20", 0x83}, {"F21", 0x84}, {"F22", 0x85}, {"F23", 0x86}, {"F24", 0x87},
    {"NAVIGATION_VIEW", 0x88}, {"NAVIGATION_MENU", 0x89}, {"NAVIGATION_UP", 0x8A},
    {"NAVIGATION_DOWN", 0x8B}, {"NAVIGATION_LEFT", 0x8C}, {"NAVIGATION_RIGHT", 0x8D},
    {"NAVIGATION_ACCEPT", 0x8E}, {"NAVIGATION_CANCEL", 0x8F},
    {"NUMLOCK", 0x90}, {"SCROLL", 0x91}, {"OEM_FJ_JISHO", 0x92}, {"OEM_NEC_EQUAL", 0x92},
    {"OEM_FJ_MASSHOU", 0x93}, {"OEM_FJ_TOUROKU", 0x94}, {"OEM_FJ_LOYA", 0x95},
    {"OEM_FJ_ROYA", 0x96},
    {"LSHIFT", 0xA0}, {"RSHIFT", 0xA1}, {"LCONTROL", 0xA2}, {"RCONTROL", 0xA3},
    {"LMENU", 0xA4}, {"RMENU", 0xA5},
    {"BROWSER_BACK", 0xA6}, {"BROWSER_FORWARD", 0xA7}, {"BROWSER_REFRESH", 0xA8},
    {"BROWSER_STOP", 0xA9}, {"BROWSER_SEARCH", 0xAA}, {"BROWSER_FAVORITES", 0xAB},
    {"BROWSER_HOME", 0xAC},
    {"VOLUME_MUTE", 0xAD}, {"VOLUME_DOWN", 0xAE}, {"VOLUME_UP", 0xAF},
    {"MEDIA_NEXT_TRACK", 0xB0}, {"MEDIA_PREV_TRACK", 0xB1}, {"MEDIA_STOP", 0xB2},
    {"MEDIA_PLAY_PAUSE", 0xB3}, {"LAUNCH_MAIL", 0xB4}, {"LAUNCH_MEDIA_SELECT", 0xB5},
    {"LAUNCH_APP1", 0xB6}, {"LAUNCH_APP2", 0xB7},
    {";", 0xBA}, {"+", 0xBB}, {",", 0xBC}, {"-", 0xBD}, {".", 0xBE}, {"?", 0xBF}, {"~", 0xC0},
    {"GAMEPAD_A", 0xC3}, {"GAMEPAD_B", 0xC4}, {"GAMEPAD_X", 0xC5}, {"GAMEPAD_Y", 0xC6},
    {"GAMEPAD_RIGHT_SHOULDER", 0xC7}, {"GAMEPAD_LEFT_SHOULDER", 0xC8},
    {"GAMEPAD_LEFT_TRIGGER", 0xC9}, {"GAMEPAD_RIGHT_TRIGGER", 0xCA},
    {"GAMEPAD_DPAD_UP", 0xCB}, {"GAMEPAD_DPAD_DOWN", 0xCC}, {"GAMEPAD_DPAD_LEFT", 0xCD},
    {"GAMEPAD_DPAD_RIGHT", 0xCE}, {"GAMEPAD_MENU", 0xCF}, {"GAMEPAD_VIEW", 0xD0},
    {"GAMEPAD_LEFT_THUMBSTICK_BUTTON", 0xD1}, {"GAMEPAD_RIGHT_THUMBSTICK_BUTTON", 0xD2},
    {"GAMEPAD_LEFT_THUMBSTICK_UP", 0xD3}, {"GAMEPAD_LEFT_THUMBSTICK_DOWN", 0xD4},
    {"GAMEPAD_LEFT_THUMBSTICK_RIGHT", 0xD5}, {"GAMEPAD_LEFT_THUMBSTICK_LEFT", 0xD6},
    {"GAMEPAD_RIGHT_THUMBSTICK_UP", 0xD7}, {"GAMEPAD_RIGHT_THUMBSTICK_DOWN", 0xD8},
    {"GAMEPAD_RIGHT_THUMBSTICK_RIGHT", 0xD9}, {"GAMEPAD_RIGHT_THUMBSTICK_LEFT", 0xDA},
    {"[", 0xDB}, {"\\", 0xDC}, {"]", 0xDD}, {"'", 0xDE}, {"OEM_8", 0xDF},
    {"OEM_AX", 0xE1}, {"OEM_102", 0xE2}, {"ICO_HELP", 0xE3}, {"ICO_00", 0xE4},
    {"PROCESSKEY", 0xE5}, {"ICO_CLEAR", 0xE6}, {"PACKET", 0xE7},
    {"OEM_RESET", 0xE9}, {"OEM_JUMP", 0xEA}, {"OEM_PA1", 0xEB}, {"OEM_PA2", 0xEC},
    {"OEM_PA3", 0xED}, {"OEM_WSCTRL", 0xEE}, {"OEM_CUSEL", 0xEF}, {"OEM_ATTN", 0xF0},
    {"OEM_FINISH", 0xF1}, {"OEM_COPY", 0xF2}, {"OEM_AUTO", 0xF3}, {"OEM_ENLW", 0xF4},
    {"OEM_BACKTAB", 0xF5},
    {"ATTN", 0xF6}, {"CRSEL", 0xF7}, {"EXSEL", 0xF8}, {"EREOF", 0xF9}, {"PLAY", 0xFA},
    {"ZOOM", 0xFB}, {"NONAME", 0xFC}, {"PA1", 0xFD}, {"OEM_CLEAR", 0xFE},
};

// Guards the row count, so a row added or dropped without updating this number fails to compile.
static_assert(std::size(kWrittenOutNames) == 192);

// Built at load, so that the hook and the channel never build it under a call.
const KeyNameTable kTable;

} // namespace

KeyNameTable::KeyNameTable()
{
    // emplace keeps the first code stored for a name, so a name repeated later, here or among the
    // generated names, would be ignored rather than overwrite it.
    for (const NamedCode &entry : kWrittenOutNames)
        _codeOfName.emplace(entry.name, entry.code);
    // Digits and letters are named by their own character, and their code equals its ASCII value:
    // '7' gives 0x37, and 'C' gives 0x41 + 2 = 0x43.
    for (char digit = '0'; digit <= '9'; ++digit)
        _codeOfName.emplace(std::string(1, digit), 0x30 + (digit - '0'));
    for (char letter = 'A'; letter <= 'Z'; ++letter)
        _codeOfName.emplace(std::string(1, letter), 0x41 + (letter - 'A'));
    // Walking the ordered name map gives byte order. So 0x15 collects HANGEUL, HANGUL and KANA in
    // that order and shows HANGEUL, and 0x19 shows HANJA before KANJI.
    for (const auto &[name, code] : _codeOfName)
        _namesOfCode[code].push_back(name);
}

const KeyNameTable &KeyNameTable::instance()
{
    return kTable;
}

// The transparent comparator lets find take the string_view directly, with no std::string built
// per call. Matching is exact and case-sensitive, so "shift+" is not found.
std::optional<std::int32_t> KeyNameTable::codeOf(std::string_view name) const
{
    auto it = _codeOfName.find(name);
    if (it == _codeOfName.end())
        return std::nullopt;
    return it->second;
}

// The range check keeps the narrowing cast from wrapping: without it, 0x100000041 would become
// 0x41 and be named "A".
const std::string *KeyNameTable::nameOf(std::int64_t code) const
{
    if (code < INT32_MIN || code > INT32_MAX)
        return nullptr;
    auto it = _namesOfCode.find(static_cast<std::int32_t>(code));
    if (it == _namesOfCode.end() || it->second.empty())
        return nullptr;
    return &it->second.front();
}

// Example: codes {0x11, 0x10, 0x41} give "Control+Shift+A", because the modifier names carry their
// own plus. A nameless code such as 0x16 adds nothing, and an empty span gives an empty string.
std::string KeyNameTable::displayText(std::span<const std::int64_t> codes) const
{
    std::string text;
    for (std::int64_t code : codes) {
        if (const std::string *name = nameOf(code))
            text += *name;
    }
    return text;
}

} // namespace keyboard_plugin
