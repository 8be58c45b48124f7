#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace keyboard_plugin {

// Names of Windows virtual-key codes, as the shortcut settings show them. Names are ordered by
// their bytes; a code may have several names and the first in that order is the one shown.
class KeyNameTable {
public:
    KeyNameTable();

    // The table built when the library is loaded, before the plug-in registers.
    static const KeyNameTable &instance();

    using NameMap = std::map<std::string, std::int32_t, std::less<>>;

    const NameMap &names() const { return _codeOfName; }
    const std::map<std::int32_t, std::vector<std::string>> &codeIndex() const { return _namesOfCode; }

    std::optional<std::int32_t> codeOf(std::string_view name) const;
    // The name shown for `code`, or null when it has none (any code outside 0 to 255 included).
    const std::string *nameOf(std::int64_t code) const;
    // The names of the codes joined in order with no separator; unnamed codes add nothing.
    std::string displayText(std::span<const std::int64_t> codes) const;

private:
    NameMap _codeOfName;
    std::map<std::int32_t, std::vector<std::string>> _namesOfCode;
};

} // namespace keyboard_plugin
