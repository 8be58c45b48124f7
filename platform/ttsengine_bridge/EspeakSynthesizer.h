#pragma once

#include "SpeechTypes.h"

#include <QString>

#include <atomic>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tts_plugin {

// espeak-ng on a thread of its own. The library is not re-entrant, so every call into it runs
// on that thread, one utterance at a time. Synthesis runs far ahead of playback; results go to
// the job's callbacks on the synthesis thread, in order.
class EspeakSynthesizer {
public:
    struct Job {
        std::uint64_t id = 0;
        QString text;
        std::string voice; // a VoiceInfo::synthName
        int wordsPerMinute = 175;
        // Synthesis waits while it is this many samples ahead of what has been heard, so a
        // long text never piles up in memory.
        std::int64_t aheadLimit = INT64_MAX;
        std::function<void(SpeechChunk chunk)> onChunk;
        // Once per job, after its last chunk: none, or why the job could not be spoken. A
        // cancelled job may end without it.
        std::function<void(std::optional<std::string> failure)> onDone;
    };

    // Starts the thread, which loads the synthesiser and lists its voices.
    EspeakSynthesizer();
    // Cancels what runs and waits for the thread.
    ~EspeakSynthesizer();
    EspeakSynthesizer(const EspeakSynthesizer &) = delete;
    EspeakSynthesizer &operator=(const EspeakSynthesizer &) = delete;

    // These wait until the start-up has finished (a few milliseconds).
    bool available();
    // Why the synthesiser is not available (its data folder, mostly); empty when it is.
    std::string startProblem();
    int sampleRate();
    std::vector<VoiceInfo> voices();
    // The Mandarin voice, or the first voice when it is missing; empty without voices.
    VoiceInfo defaultVoice();

    void synthesize(Job job);
    // Jobs up to `id` are dropped or cut short; their callbacks may still run once more.
    void cancelUpTo(std::uint64_t id);
    // How far playback of job `id` has got, in samples.
    void reportHeard(std::uint64_t id, std::int64_t samples);

private:
    void run();
    void startUp();
    void runJob(Job &job);
    void waitStarted();
    // On the synthesis thread, after each chunk: waits while the job is too far ahead.
    void holdBack(const Job &job, std::int64_t produced);

    std::mutex _mutex;
    std::condition_variable _changed;
    std::deque<Job> _jobs;
    bool _quit = false;
    bool _started = false;
    bool _available = false;
    std::string _startProblem;
    int _sampleRate = 0;
    std::vector<VoiceInfo> _voices;
    std::atomic<std::uint64_t> _cancelledUpTo{0};
    std::uint64_t _heardJob = 0; // under _mutex
    std::int64_t _heard = 0;
    // Last: it starts once everything it touches exists.
    std::thread _thread;
};

} // namespace tts_plugin
