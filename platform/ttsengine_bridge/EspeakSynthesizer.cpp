#include "EspeakSynthesizer.h"

#include "PluginFrame.h"
#include "Utf16Positions.h"

#include <espeak-ng/espeak_ng.h>

#include <algorithm>

namespace tts_plugin {

namespace {

// espeak-ng keeps its state in globals: two synthesisers in one process (tests make several
// in turn) take turns through this lock, and the library is loaded once.
std::mutex &libraryLock()
{
    static std::mutex lock;
    return lock;
}

bool g_libraryLoaded = false;
std::string g_selectedVoice;

// The job whose callbacks receive espeak-ng's output; set only under the library lock.
struct Running {
    EspeakSynthesizer::Job *job = nullptr;
    const Utf16Positions *positions = nullptr;
    const std::atomic<std::uint64_t> *cancelledUpTo = nullptr;
    int sampleRate = 0;
    std::int64_t produced = 0;
    std::function<void(std::int64_t produced)> holdBack;
};
Running g_running;

int onSynthesis(short *wav, int count, espeak_EVENT *events)
{
    Running &running = g_running;
    if (!running.job)
        return 1;
    if (running.job->id <= running.cancelledUpTo->load())
        return 1; // stops the synthesis
    SpeechChunk chunk;
    if (wav && count > 0)
        chunk.samples.assign(wav, wav + count);
    for (espeak_EVENT *event = events; event && event->type != espeakEVENT_LIST_TERMINATED; ++event) {
        if (event->type != espeakEVENT_WORD)
            continue;
        const Utf16Positions::Span span = running.positions->span(event->text_position, event->length);
        if (span.len <= 0)
            continue;
        const std::int64_t sample =
            std::int64_t(std::max(0, event->audio_position)) * running.sampleRate / 1000;
        chunk.words.push_back({sample, span.loc, span.len});
    }
    running.produced += std::int64_t(chunk.samples.size());
    if (!chunk.samples.empty() || !chunk.words.empty())
        running.job->onChunk(std::move(chunk));
    running.holdBack(running.produced);
    return running.job->id <= running.cancelledUpTo->load() ? 1 : 0;
}

std::string lastPathPart(const std::string &path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string firstLanguage(const char *languages)
{
    // A list of (priority byte, name, NUL) ended by an empty name.
    if (!languages || !languages[0])
        return {};
    return std::string(languages + 1);
}

} // namespace

EspeakSynthesizer::EspeakSynthesizer()
{
    _thread = std::thread([this] { run(); });
}

EspeakSynthesizer::~EspeakSynthesizer()
{
    {
        std::lock_guard<std::mutex> guard(_mutex);
        _quit = true;
        _jobs.clear();
    }
    _cancelledUpTo.store(UINT64_MAX);
    _changed.notify_all();
    _thread.join();
}

void EspeakSynthesizer::waitStarted()
{
    std::unique_lock<std::mutex> lock(_mutex);
    _changed.wait(lock, [this] { return _started; });
}

bool EspeakSynthesizer::available()
{
    waitStarted();
    std::lock_guard<std::mutex> guard(_mutex);
    return _available;
}

int EspeakSynthesizer::sampleRate()
{
    waitStarted();
    std::lock_guard<std::mutex> guard(_mutex);
    return _sampleRate;
}

std::vector<VoiceInfo> EspeakSynthesizer::voices()
{
    waitStarted();
    std::lock_guard<std::mutex> guard(_mutex);
    return _voices;
}

VoiceInfo EspeakSynthesizer::defaultVoice()
{
    const std::vector<VoiceInfo> all = voices();
    for (const VoiceInfo &voice : all) {
        if (voice.identifier == "cmn")
            return voice;
    }
    return all.empty() ? VoiceInfo{} : all.front();
}

void EspeakSynthesizer::synthesize(Job job)
{
    {
        std::lock_guard<std::mutex> guard(_mutex);
        _jobs.push_back(std::move(job));
    }
    _changed.notify_all();
}

void EspeakSynthesizer::cancelUpTo(std::uint64_t id)
{
    std::uint64_t seen = _cancelledUpTo.load();
    while (seen < id && !_cancelledUpTo.compare_exchange_weak(seen, id)) {
    }
    {
        std::lock_guard<std::mutex> guard(_mutex);
        std::erase_if(_jobs, [id](const Job &job) { return job.id <= id; });
    }
    _changed.notify_all();
}

void EspeakSynthesizer::reportHeard(std::uint64_t id, std::int64_t samples)
{
    {
        std::lock_guard<std::mutex> guard(_mutex);
        _heardJob = id;
        _heard = samples;
    }
    _changed.notify_all();
}

void EspeakSynthesizer::holdBack(const Job &job, std::int64_t produced)
{
    std::unique_lock<std::mutex> lock(_mutex);
    _changed.wait(lock, [&] {
        const std::int64_t heard = _heardJob == job.id ? _heard : 0;
        return _quit || job.id <= _cancelledUpTo.load() || produced - heard <= job.aheadLimit;
    });
}

void EspeakSynthesizer::run()
{
    startUp();
    for (;;) {
        Job job;
        {
            std::unique_lock<std::mutex> lock(_mutex);
            _changed.wait(lock, [this] { return _quit || !_jobs.empty(); });
            if (_quit)
                return;
            job = std::move(_jobs.front());
            _jobs.pop_front();
        }
        if (job.id > _cancelledUpTo.load())
            runJob(job);
    }
}

void EspeakSynthesizer::startUp()
{
    bool loaded = false;
    int rate = 0;
    std::vector<VoiceInfo> voices;
    {
        std::lock_guard<std::mutex> library(libraryLock());
        if (!g_libraryLoaded) {
            espeak_ng_InitializePath(nullptr);
            espeak_ng_ERROR_CONTEXT context = nullptr;
            espeak_ng_STATUS status = espeak_ng_Initialize(&context);
            if (status == ENS_OK)
                status = espeak_ng_InitializeOutput(ENOUTPUT_MODE_SYNCHRONOUS, 0, nullptr);
            if (status == ENS_OK) {
                g_libraryLoaded = true;
            } else {
                char message[512] = {};
                espeak_ng_GetStatusCodeMessage(status, message, sizeof message);
                plugin_frame::logLine(std::string("TTS-espeak-ng init failed: ") + message);
            }
            espeak_ng_ClearErrorContext(&context);
        }
        if (g_libraryLoaded) {
            loaded = true;
            rate = espeak_ng_GetSampleRate();
            for (const espeak_VOICE **voice = espeak_ListVoices(nullptr); voice && *voice; ++voice) {
                if (!(*voice)->identifier)
                    continue;
                VoiceInfo info;
                info.synthName = (*voice)->identifier;
                info.identifier = lastPathPart(info.synthName);
                info.language = firstLanguage((*voice)->languages);
                if (!info.identifier.empty() && !info.language.empty())
                    voices.push_back(std::move(info));
            }
        }
    }
    // The Mandarin voice first: it is the default.
    std::stable_partition(voices.begin(), voices.end(),
                          [](const VoiceInfo &voice) { return voice.identifier == "cmn"; });
    {
        std::lock_guard<std::mutex> guard(_mutex);
        _available = loaded && rate > 0;
        _sampleRate = rate;
        _voices = std::move(voices);
        _started = true;
    }
    _changed.notify_all();
}

void EspeakSynthesizer::runJob(Job &job)
{
    const Utf16Positions positions(job.text);
    const QByteArray utf8 = job.text.toUtf8();
    espeak_ng_STATUS status = ENS_OK;
    {
        std::lock_guard<std::mutex> library(libraryLock());
        if (!g_libraryLoaded) {
            status = ENS_NOT_SUPPORTED;
        } else {
            if (g_selectedVoice != job.voice) {
                status = espeak_ng_SetVoiceByName(job.voice.c_str());
                g_selectedVoice = status == ENS_OK ? job.voice : std::string();
            }
            if (status == ENS_OK) {
                status = espeak_ng_SetParameter(espeakRATE, job.wordsPerMinute, 0);
                espeak_SetSynthCallback(&onSynthesis);
                g_running = {&job, &positions, &_cancelledUpTo, espeak_ng_GetSampleRate(), 0,
                             [this, &job](std::int64_t produced) { holdBack(job, produced); }};
                status = espeak_ng_Synthesize(utf8.constData(), std::size_t(utf8.size()) + 1, 0,
                                              POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr, nullptr);
                g_running = {};
            }
        }
    }
    if (job.id <= _cancelledUpTo.load())
        return;
    if (status != ENS_OK) {
        char message[512] = {};
        espeak_ng_GetStatusCodeMessage(status, message, sizeof message);
        plugin_frame::logLine(std::string("TTS-synthesis failed: ") + message);
    }
    job.onDone(status == ENS_OK);
}

} // namespace tts_plugin
