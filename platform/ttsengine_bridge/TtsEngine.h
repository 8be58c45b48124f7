#pragma once

#include "AudioOutput.h"
#include "EspeakSynthesizer.h"
#include "SpeechTypes.h"

#include "embedding/Value.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tts_plugin {

// One utterance at a time: synthesised on the synthesiser's thread, played through the
// output, and announced word by word as playback reaches each word. An output that is missing
// or lost is waited for, and the application told ("onOutputChanged"). UI thread only; results
// of the synthesis thread come back through `post`.
class TtsEngine {
public:
    using Post = std::function<void(std::function<void()>)>;
    using EventSink = std::function<void(host::ValueMap event)>;

    // The channel's rate scale runs from -10 to 10 with 0 as normal; each step of 10 doubles
    // or halves the speed: 175 × 2^(rate / 10) words per minute, so -10, 0 and 10 give 88,
    // 175 and 350. Rates outside the scale are held at its ends; the result stays inside
    // espeak-ng's 80 to 450.
    static int wordsPerMinute(double rate);

    TtsEngine(std::unique_ptr<AudioOutput> output, Post post, EventSink events);
    ~TtsEngine();
    TtsEngine(const TtsEngine &) = delete;
    TtsEngine &operator=(const TtsEngine &) = delete;

    // Each answers whether it took effect.
    bool play(const std::string &text);
    bool pause();
    bool resume();
    bool stop();
    // Applies to the next utterance.
    void setRate(double rate);
    // False when the voice is unknown; the default voice is then used.
    bool setVoice(const std::string &identifier);

    std::vector<VoiceInfo> voices();
    const std::string &voiceIdentifier() const { return _voice.identifier; }
    int currentWordsPerMinute() const { return _wordsPerMinute; }
    bool speaking() const { return _current.has_value(); }
    // How far synthesis may run ahead of playback; applies to the next utterance.
    void setAheadSeconds(int seconds) { _aheadSeconds = seconds; }
    bool paused() const { return _paused; }
    // The utterance being spoken has been synthesised to its end.
    bool synthesised() const { return _current && _current->synthesised; }

private:
    struct Utterance {
        std::uint64_t id = 0;
        std::string text;
        std::deque<WordMark> words;
        std::int64_t samples = 0;
        int lastLoc = 0;
        bool synthesised = false;
    };

    void onChunk(std::uint64_t id, SpeechChunk chunk);
    void onDone(std::uint64_t id, std::optional<std::string> failure);
    void onProgress();
    void onAvailability(bool available);
    void end(bool finished);
    void fail(const std::string &message);
    void sendWord(const WordMark &word);
    void ensureVoice();

    std::unique_ptr<AudioOutput> _output;
    Post _post;
    EventSink _events;
    EspeakSynthesizer _synthesizer;
    std::optional<Utterance> _current;
    std::uint64_t _lastId = 0;
    bool _paused = false;
    bool _voiceChosen = false;
    VoiceInfo _voice;
    int _wordsPerMinute = 175;
    int _aheadSeconds = 30;
    // Posted results check it, so none reaches a destroyed engine.
    std::shared_ptr<int> _alive = std::make_shared<int>(0);
};

} // namespace tts_plugin
