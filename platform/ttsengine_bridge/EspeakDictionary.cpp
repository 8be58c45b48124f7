#include "EspeakDictionary.h"

#include <cstddef>
#include <cstdint>

namespace tts_plugin {

namespace {

// The layout espeak-ng's loader reads: a word holding the number of word lists (1024), a word
// holding where the rules start, the word lists (entries that begin with their length, each list
// ended by a 0), then the rule groups, ended by a 0.
constexpr std::uint32_t kWordLists = 1024;
constexpr std::size_t kHeaderSize = 8;
// Bytes that open and close a rule group, and the groups read in a way of their own.
constexpr char kGroupStart = 6, kGroupEnd = 7, kLetterGroup = 18, kReplacements = 20;
// The loader's tables of groups named by two letters, and of groups named by a letter's offset.
constexpr int kTwoLetterGroups = 120;
constexpr unsigned kOffsetGroups = 128;

std::uint32_t wordAt(std::string_view contents, std::size_t at)
{
    std::uint32_t word = 0;
    for (int i = 3; i >= 0; --i)
        word = (word << 8) | static_cast<unsigned char>(contents[at + std::size_t(i)]);
    return word;
}

// Why the rule groups from `at` on are not read as the loader reads them, or empty.
std::string rulesDamage(std::string_view contents, std::size_t at)
{
    const std::size_t size = contents.size();
    const std::string pastEnd = "its rules run past its end";
    const auto damagedAt = [](std::size_t where) { return "its rules are damaged at byte " + std::to_string(where); };
    // A string's end, or npos when it runs past the file.
    const auto endOfString = [&](std::size_t from) {
        return from < size ? contents.find('\0', from) : std::string_view::npos;
    };
    if (contents[at] == kGroupEnd)
        return {}; // no rules
    int twoLetterGroups = 0;
    for (;;) {
        if (at >= size)
            return pastEnd;
        if (contents[at] == 0)
            return {};
        if (contents[at] != kGroupStart)
            return damagedAt(at);
        if (++at >= size)
            return pastEnd;
        if (contents[at] == kReplacements) {
            // Pairs of characters from the next word boundary on, ended by four zero bytes; the
            // group's end follows.
            std::size_t end = (at + 4) & ~std::size_t(3);
            while (end + 4 <= size && contents.substr(end, 4) != std::string_view("\0\0\0\0", 4))
                ++end;
            end = end + 4 <= size ? contents.find(kGroupEnd, end) : std::string_view::npos;
            if (end == std::string_view::npos)
                return pastEnd;
            at = end + 1;
            continue;
        }
        if (contents[at] == kLetterGroup) {
            at += 2;
        } else {
            const std::size_t end = endOfString(at);
            if (end == std::string_view::npos)
                return pastEnd;
            if (end - at >= 2) {
                const auto second = static_cast<unsigned char>(contents[at + 1]);
                if (contents[at] == 1 ? second > kOffsetGroups : ++twoLetterGroups > kTwoLetterGroups)
                    return damagedAt(at);
            }
            at = end + 1;
        }
        // The group's rules, strings up to its end.
        for (;;) {
            if (at >= size)
                return pastEnd;
            if (contents[at] == kGroupEnd)
                break;
            const std::size_t end = endOfString(at);
            if (end == std::string_view::npos)
                return pastEnd;
            at = end + 1;
        }
        ++at;
    }
}

} // namespace

std::string espeakDictionaryDamage(std::string_view contents)
{
    const std::size_t size = contents.size();
    if (size <= kHeaderSize + kWordLists)
        return "it is cut short: " + std::to_string(size) + " bytes";
    const std::uint32_t lists = wordAt(contents, 0);
    if (lists != kWordLists)
        return "it is of another espeak-ng version: " + std::to_string(lists) + " word lists where "
            + std::to_string(kWordLists) + " are read";
    const std::uint32_t rules = wordAt(contents, 4);
    if (rules >= size)
        return "its rules are said to start at byte " + std::to_string(rules) + ", past its end at "
            + std::to_string(size) + " bytes";
    std::size_t at = kHeaderSize;
    for (std::uint32_t list = 0; list < kWordLists; ++list) {
        while (at < rules && contents[at] != 0)
            at += static_cast<unsigned char>(contents[at]);
        if (at >= rules)
            return "its word lists run past the start of its rules at byte " + std::to_string(rules);
        ++at;
    }
    return rulesDamage(contents, rules);
}

} // namespace tts_plugin
