#include "TtsEngine.h"

#include "PluginFrame.h"

#include <QString>

#include <algorithm>
#include <cmath>

namespace tts_plugin {

namespace {

constexpr int kNormalWordsPerMinute = 175;
constexpr int kMinWordsPerMinute = 80;
constexpr int kMaxWordsPerMinute = 450;

} // namespace

int TtsEngine::wordsPerMinute(double rate)
{
    if (!std::isfinite(rate))
        rate = 0;
    rate = std::clamp(rate, -10.0, 10.0);
    const long wpm = std::lround(kNormalWordsPerMinute * std::exp2(rate / 10.0));
    return static_cast<int>(std::clamp<long>(wpm, kMinWordsPerMinute, kMaxWordsPerMinute));
}

TtsEngine::TtsEngine(std::unique_ptr<AudioOutput> output, Post post, EventSink events)
    : _output(std::move(output)), _post(std::move(post)), _events(std::move(events))
{
    _output->setProgressHandler([this] { onProgress(); });
    _output->setAvailabilityHandler([this](bool available) { onAvailability(available); });
}

TtsEngine::~TtsEngine()
{
    _synthesizer.cancelUpTo(_lastId);
    _output->setProgressHandler({});
    _output->setAvailabilityHandler({});
    _output->stop();
}

std::vector<VoiceInfo> TtsEngine::voices()
{
    return _synthesizer.voices();
}

void TtsEngine::ensureVoice()
{
    if (_voiceChosen)
        return;
    _voice = _synthesizer.defaultVoice();
    _voiceChosen = true;
}

bool TtsEngine::setVoice(const std::string &identifier)
{
    for (const VoiceInfo &voice : _synthesizer.voices()) {
        if (voice.identifier == identifier) {
            _voice = voice;
            _voiceChosen = true;
            return true;
        }
    }
    _voice = _synthesizer.defaultVoice();
    _voiceChosen = true;
    plugin_frame::logLine("TTS-setVoice: no voice \"" + identifier + "\", speaking with \"" +
                          _voice.identifier + "\"");
    return false;
}

void TtsEngine::setRate(double rate)
{
    _wordsPerMinute = wordsPerMinute(rate);
}

bool TtsEngine::play(const std::string &text)
{
    if (_current)
        end(false);
    Utterance utterance;
    utterance.id = ++_lastId;
    utterance.text = text;
    _current = std::move(utterance);
    _paused = false;

    if (!_synthesizer.available()) {
        fail(_synthesizer.startProblem());
        return false;
    }
    if (!_output->start(_synthesizer.sampleRate())) {
        fail("no audio output device");
        return false;
    }
    ensureVoice();
    // Synthesised all the same: the utterance is heard from its start once an output is found.
    if (!_output->available())
        onAvailability(false);

    EspeakSynthesizer::Job job;
    job.id = _lastId;
    job.text = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    job.voice = _voice.synthName;
    job.wordsPerMinute = _wordsPerMinute;
    job.aheadLimit = std::int64_t(_synthesizer.sampleRate()) * _aheadSeconds;
    const std::uint64_t id = job.id;
    const std::weak_ptr<int> alive = _alive;
    job.onChunk = [post = _post, alive, this, id](SpeechChunk chunk) {
        post([alive, this, id, chunk = std::move(chunk)]() mutable {
            if (alive.lock())
                onChunk(id, std::move(chunk));
        });
    };
    job.onDone = [post = _post, alive, this, id](std::optional<std::string> failure) {
        post([alive, this, id, failure = std::move(failure)]() mutable {
            if (alive.lock())
                onDone(id, std::move(failure));
        });
    };
    _synthesizer.synthesize(std::move(job));
    return true;
}

bool TtsEngine::pause()
{
    if (!_current || _paused)
        return false;
    _paused = true;
    _output->pause();
    return true;
}

bool TtsEngine::resume()
{
    if (!_current || !_paused)
        return false;
    _paused = false;
    _output->resume();
    onProgress();
    return true;
}

bool TtsEngine::stop()
{
    if (!_current)
        return false;
    end(false);
    return true;
}

void TtsEngine::onChunk(std::uint64_t id, SpeechChunk chunk)
{
    if (!_current || _current->id != id)
        return;
    // A word never moves back: the application follows the text forwards.
    for (WordMark &word : chunk.words) {
        if (word.loc < _current->lastLoc)
            continue;
        _current->lastLoc = word.loc;
        word.sample = std::max(word.sample, _current->words.empty() ? 0 : _current->words.back().sample);
        _current->words.push_back(word);
    }
    _current->samples += static_cast<std::int64_t>(chunk.samples.size());
    if (!chunk.samples.empty())
        _output->write(chunk.samples.data(), chunk.samples.size());
    onProgress();
}

void TtsEngine::onDone(std::uint64_t id, std::optional<std::string> failure)
{
    if (!_current || _current->id != id)
        return;
    if (failure) {
        fail(*failure);
        return;
    }
    _current->synthesised = true;
    onProgress();
}

void TtsEngine::onProgress()
{
    if (!_current)
        return;
    const std::int64_t played = _output->playedSamples();
    _synthesizer.reportHeard(_current->id, played);
    // A word is announced once the first sample of its audio has been heard.
    while (_current && !_current->words.empty() && _current->words.front().sample < played) {
        const WordMark word = _current->words.front();
        _current->words.pop_front();
        sendWord(word);
    }
    if (_current && _current->synthesised && played >= _current->samples) {
        while (!_current->words.empty()) {
            sendWord(_current->words.front());
            _current->words.pop_front();
        }
        end(true);
    }
}

void TtsEngine::onAvailability(bool available)
{
    if (_current)
        _events(host::ValueMap{{"eventName", "onOutputChanged"}, {"available", available ? 1 : 0}});
}

void TtsEngine::sendWord(const WordMark &word)
{
    _events(host::ValueMap{{"eventName", "willSpeakWord"},
                           {"loc", word.loc},
                           {"len", word.len},
                           {"string", _current->text}});
}

void TtsEngine::end(bool finished)
{
    if (!_current)
        return;
    _synthesizer.cancelUpTo(_current->id);
    _current.reset();
    _paused = false;
    _output->stop();
    _events(host::ValueMap{{"eventName", "onComplete"}, {"finished", finished ? 1 : 0}});
}

void TtsEngine::fail(const std::string &message)
{
    plugin_frame::logLine("TTS-" + message);
    _events(host::ValueMap{{"eventName", "onError"}, {"errMsg", message}});
    end(false);
}

} // namespace tts_plugin
