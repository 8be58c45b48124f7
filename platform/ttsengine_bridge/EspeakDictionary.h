#pragma once

#include <string>
#include <string_view>

namespace tts_plugin {

// Why espeak-ng cannot load `contents` as one of its compiled dictionaries ("cmn_dict") without
// reading outside it, or empty when it can. espeak-ng trusts a dictionary's header and offsets:
// a copy cut short, one of another version's layout or one whose offsets point past its end makes
// it read past the file, and the process ends.
std::string espeakDictionaryDamage(std::string_view contents);

} // namespace tts_plugin
