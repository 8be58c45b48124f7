#include "KeyNameTable.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

using keyboard_plugin::KeyNameTable;

namespace {

const KeyNameTable &table()
{
    return KeyNameTable::instance();
}

std::string textOf(std::vector<std::int64_t> codes)
{
    return table().displayText(codes);
}

} // namespace

TEST(KeyNameTable, HoldsEveryNameOnceInByteOrder)
{
    const auto &names = table().names();
    EXPECT_EQ(names.size(), 228u);

    std::set<std::string> distinct;
    std::string previous;
    for (const auto &[name, code] : names) {
        EXPECT_TRUE(distinct.insert(name).second) << name;
        EXPECT_TRUE(previous.empty() || previous < name);
        previous = name;
        EXPECT_GE(code, 0x01);
        EXPECT_LE(code, 0xFE);
    }
    // Bytes, not characters: the arrows (UTF-8 lead byte 0xE2) sort after every ASCII name.
    EXPECT_EQ(names.rbegin()->first, "\u2193");
}

TEST(KeyNameTable, DisplayTextsOfCombinations)
{
    struct Case {
        std::vector<std::int64_t> codes;
        std::string text;
    };
    const Case cases[] = {
        {{17, 37}, "Control+\u2190"},
        {{16, 17, 18, 46}, "Shift+Control+Alt+Del"},
        {{17, 38}, "Control+\u2191"},
        {{17, 39}, "Control+\u2192"},
        {{17, 40}, "Control+\u2193"},
        {{32}, "Space"},
        {{186}, ";"},
        {{220}, "\\"},
        {{222}, "'"},
        {{27}, "Esc"},
        {{21}, "HANGEUL"},
        {{25}, "HANJA"},
        {{146}, "OEM_FJ_JISHO"},
        {{16}, "Shift+"},
        {{}, ""},
        {{17, 7}, "Control+"},
        {{7}, ""},
        {{16, 65}, "Shift+A"},
        {{18, 48}, "Alt+0"},
        {{0x2C}, "SNAPSHOT"},
        {{0xB3}, "MEDIA_PLAY_PAUSE"},
        {{-1, 256, 17, 0x100000041LL, 90}, "Control+Z"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(textOf(c.codes), c.text) << testing::PrintToString(c.codes);
}

TEST(KeyNameTable, EveryCodeIsNamedOrListedAsUnnamed)
{
    std::set<int> unnamed{0x00, 0x07, 0x0A, 0x0B, 0x0E, 0x0F, 0x16, 0x1A, 0x5E, 0xB8,
                          0xB9, 0xC1, 0xC2, 0xE0, 0xE8, 0xFF};
    for (int code = 0x3A; code <= 0x40; ++code)
        unnamed.insert(code);
    for (int code = 0x97; code <= 0x9F; ++code)
        unnamed.insert(code);

    for (int code = 0; code <= 255; ++code)
        EXPECT_EQ(table().nameOf(code) == nullptr, unnamed.count(code) == 1) << "code " << code;
    for (std::int64_t code : {-1LL, 256LL, 0x10000LL, 0x100000011LL})
        EXPECT_EQ(table().nameOf(code), nullptr) << "code " << code;

    // Looking up unnamed codes adds nothing to the index.
    EXPECT_EQ(table().codeIndex().size(), 256u - unnamed.size());
}

TEST(KeyNameTable, FirstNameInByteOrderIsShown)
{
    const auto &index = table().codeIndex();
    EXPECT_EQ(index.at(0x15), (std::vector<std::string>{"HANGEUL", "HANGUL", "KANA"}));
    EXPECT_EQ(index.at(0x19), (std::vector<std::string>{"HANJA", "KANJI"}));
    EXPECT_EQ(index.at(0x92), (std::vector<std::string>{"OEM_FJ_JISHO", "OEM_NEC_EQUAL"}));
    std::size_t shared = 0;
    for (const auto &[code, names] : index)
        shared += names.size() > 1;
    EXPECT_EQ(shared, 3u);
}

TEST(KeyNameTable, CodesOfTheModifierNames)
{
    const std::pair<const char *, std::int32_t> modifiers[] = {
        {"Shift+", 16},   {"Control+", 17}, {"Alt+", 18},     {"LSHIFT", 0xA0}, {"RSHIFT", 0xA1},
        {"LCONTROL", 0xA2}, {"RCONTROL", 0xA3}, {"LMENU", 0xA4}, {"RMENU", 0xA5},
    };
    for (const auto &[name, code] : modifiers)
        EXPECT_EQ(table().codeOf(name), code) << name;
    EXPECT_EQ(table().codeOf("SHIFT"), std::nullopt);
    EXPECT_EQ(table().codeOf("Shift"), std::nullopt);
}
