#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tts_plugin {

// A word of the utterance, located in UTF-16 code units of its text, and the sample (from the
// utterance's first) at which its audio begins.
struct WordMark {
    std::int64_t sample = 0;
    int loc = 0;
    int len = 0;
};

// What one synthesiser callback produced.
struct SpeechChunk {
    std::vector<std::int16_t> samples;
    std::vector<WordMark> words;
};

struct VoiceInfo {
    std::string identifier; // what "setVoice" takes
    std::string language;
    std::string synthName; // what the synthesiser selects the voice by
};

} // namespace tts_plugin
