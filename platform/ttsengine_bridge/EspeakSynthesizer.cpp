/*
 * Runs espeak-ng on one worker thread: the constructor starts `run`, which first loads the library
 * and lists its voices in `startUp`, then takes queued jobs one at a time. Callers queue with
 * `synthesize`, drop with `cancelUpTo` and report playback with `reportHeard`; `_mutex` guards
 * that shared state and `_changed` wakes every waiter on it. For each job `runJob` checks and
 * selects the voice, sets the rate and synthesises synchronously, while espeak-ng hands audio and
 * word events to `onSynthesis` through `g_running`. `onSynthesis` turns them into chunks and calls
 * `holdBack`, which waits until playback catches up.
 */
#include "EspeakSynthesizer.h"

#include "EspeakDictionary.h"
#include "PluginFrame.h"
#include "Utf16Positions.h"

#include <espeak-ng/espeak_ng.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace tts_plugin {

namespace {

// espeak-ng keeps its state in globals: two synthesisers in one process (tests make several
// in turn) take turns through this lock, and the library is loaded once.
std::mutex &libraryLock()
{
    // A function-local static, made on first use and shared by every synthesiser in the process.
    static std::mutex lock;
    return lock;
}

// Set once initialisation and output set-up succeed and never cleared, so later synthesisers reuse
// the loaded library.
bool g_libraryLoaded = false;
// The voice espeak-ng has loaded; emptied after a failed selection so that the next job checks and
// loads its voice again.
std::string g_selectedVoice;
// The data folder the library was loaded from.
std::string g_dataPath;

// The job whose callbacks receive espeak-ng's output; set only under the library lock.
struct Running {
    // All fields point into `runJob`'s call and are valid only while `espeak_ng_Synthesize` runs;
    // `runJob` resets the whole struct afterwards.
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
    // No job means a callback outside a synthesis: returning 1 asks espeak-ng to stop.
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
        // espeak-ng reports character positions (POS_CHARACTER); the span maps them back to UTF-16
        // offsets of the job's text, and words without a span are dropped.
        const Utf16Positions::Span span = running.positions->span(event->text_position, event->length);
        if (span.len <= 0)
            continue;
        // audio_position is in milliseconds: 500 ms at 22050 Hz gives sample 500 * 22050 / 1000 =
        // 11025. Negative positions count as 0.
        const std::int64_t sample =
            std::int64_t(std::max(0, event->audio_position)) * running.sampleRate / 1000;
        chunk.words.push_back({sample, span.loc, span.len});
    }
    // Counts every sample of the job so far; `holdBack` blocks here until playback is within the
    // job's `aheadLimit`.
    running.produced += std::int64_t(chunk.samples.size());
    if (!chunk.samples.empty() || !chunk.words.empty())
        running.job->onChunk(std::move(chunk));
    running.holdBack(running.produced);
    // Checked again because a cancel may have arrived while `holdBack` waited.
    return running.job->id <= running.cancelledUpTo->load() ? 1 : 0;
}

std::string lastPathPart(const std::string &path)
{
    // "mb/mb-en1" gives "mb-en1"; a path without a slash is returned whole.
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// espeak-ng's own words for a status, with the file it concerns when the context names one.
std::string statusText(espeak_ng_STATUS status, espeak_ng_ERROR_CONTEXT context)
{
    char *text = nullptr;
    std::size_t size = 0;
    std::string said;
    // open_memstream collects what espeak-ng prints into a growing buffer; `size` excludes its
    // terminating NUL.
    if (FILE *stream = open_memstream(&text, &size)) {
        espeak_ng_PrintStatusCodeMessage(status, stream, context);
        std::fclose(stream);
        said.assign(text, size);
        std::free(text);
    }
    // Trailing newlines, full stops and spaces are cut so the text fits inside a longer sentence.
    while (!said.empty() && (said.back() == '\n' || said.back() == '.' || said.back() == ' '))
        said.pop_back();
    // Without printed text, the short message for the status alone is used.
    if (said.empty()) {
        char message[512] = {};
        espeak_ng_GetStatusCodeMessage(status, message, sizeof message);
        said = message;
    }
    return said;
}

// The dictionary file that espeak-ng reads when it loads the voice from its file: the one a
// "dictionary" line names, else that of the first language (up to a "-"), else English's; the
// last of these lines wins.
std::string dictionaryFileOf(const std::string &voice)
{
    // The voice file is looked for under voices/ first, then lang/; if neither opens, no line is
    // read and the name stays "en".
    std::ifstream file(g_dataPath + "/voices/" + voice);
    if (!file)
        file.open(g_dataPath + "/lang/" + voice);
    std::string name = "en";
    bool languageSeen = false;
    // Example: "language yue-hk" then "dictionary zhy" gives zhy_dict; a second "language" line is
    // ignored, and "language variant" never counts.
    for (std::string line; std::getline(file, line);) {
        std::istringstream words(line);
        std::string key;
        std::string value;
        if (!(words >> key >> value))
            continue;
        if (key == "dictionary") {
            name = value;
        } else if (key == "language" && value != "variant" && !languageSeen) {
            languageSeen = true;
            name = value.substr(0, value.find('-'));
        }
    }
    return g_dataPath + "/" + name + "_dict";
}

// Why the dictionary at `path` cannot serve, or empty: it cannot be read (missing, empty), which
// is no problem when `mayBeMissing`, or espeak-ng would read past its end.
std::string dictionaryProblem(const std::string &path, bool mayBeMissing)
{
    std::string why;
    std::string contents;
    // The whole file is read so its layout can be checked before espeak-ng trusts it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info {};
    if (fd < 0) {
        why = std::strerror(errno);
    } else if (::fstat(fd, &info) != 0) {
        why = std::strerror(errno);
    } else if (!S_ISREG(info.st_mode)) {
        why = "not a file";
    } else if (info.st_size <= 0) {
        why = "empty";
    } else {
        contents.resize(std::size_t(info.st_size));
        std::size_t done = 0;
        // Reads until the size fstat gave or end of file, retrying on EINTR; a file that shrank
        // leaves fewer bytes, and `contents` is cut to what arrived.
        while (done < contents.size()) {
            const ssize_t got = ::read(fd, contents.data() + done, contents.size() - done);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0) {
                why = std::strerror(errno);
                break;
            }
            if (got == 0)
                break;
            done += std::size_t(got);
        }
        contents.resize(done);
    }
    // Closed on every path once opened, including fstat and read failures.
    if (fd >= 0)
        ::close(fd);
    if (!why.empty())
        return mayBeMissing ? std::string() : "espeak-ng's dictionary " + path + " cannot be read (" + why + ")";
    const std::string damage = espeakDictionaryDamage(contents);
    return damage.empty() ? damage : "espeak-ng's dictionary " + path + " is damaged (" + damage + ")";
}

// Why the voice cannot speak for want of a dictionary, or empty. espeak-ng takes a voice whose
// dictionary it cannot read all the same and gives silence for every text, and ends the process
// over a damaged one. As it speaks a language other than English it also loads English's
// dictionary (for what it hands to English), and does without it when that one is missing.
std::string voiceDictionaryProblem(const std::string &voice)
{
    const std::string own = dictionaryFileOf(voice);
    const std::string english = g_dataPath + "/en_dict";
    // The voice's own dictionary must be readable; English's is checked only when it is a
    // different file, and may be absent.
    std::string problem = dictionaryProblem(own, false);
    if (problem.empty() && own != english)
        problem = dictionaryProblem(english, true);
    return problem;
}

std::string firstLanguage(const char *languages)
{
    // A list of (priority byte, name, NUL) ended by an empty name.
    if (!languages || !languages[0])
        return {};
    // Skips the priority byte and takes the first name up to its NUL.
    return std::string(languages + 1);
}

} // namespace

EspeakSynthesizer::EspeakSynthesizer()
{
    // Started last in the constructor, as `_thread` is the last member, so everything `run`
    // touches already exists.
    _thread = std::thread([this] { run(); });
}

EspeakSynthesizer::~EspeakSynthesizer()
{
    {
        std::lock_guard<std::mutex> guard(_mutex);
        _quit = true;
        // Queued jobs are dropped without their callbacks.
        _jobs.clear();
    }
    // Marks every job cancelled, so a running synthesis stops at its next callback and `holdBack`
    // stops waiting; only then is the thread joined.
    _cancelledUpTo.store(UINT64_MAX);
    _changed.notify_all();
    _thread.join();
}

void EspeakSynthesizer::waitStarted()
{
    std::unique_lock<std::mutex> lock(_mutex);
    // `startUp` sets `_started` and notifies; every accessor waits here first.
    _changed.wait(lock, [this] { return _started; });
}

bool EspeakSynthesizer::available()
{
    waitStarted();
    std::lock_guard<std::mutex> guard(_mutex);
    return _available;
}

std::string EspeakSynthesizer::startProblem()
{
    waitStarted();
    std::lock_guard<std::mutex> guard(_mutex);
    return _startProblem;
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
        // `startUp` already moved "cmn" voices to the front, so this usually finds the first
        // entry.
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
    // Raises `_cancelledUpTo` and never lowers it: a smaller id leaves it unchanged, and a failed
    // exchange reloads `seen` and tries again.
    std::uint64_t seen = _cancelledUpTo.load();
    while (seen < id && !_cancelledUpTo.compare_exchange_weak(seen, id)) {
    }
    {
        std::lock_guard<std::mutex> guard(_mutex);
        // Queued jobs are removed here; the running one is stopped by `onSynthesis` and
        // `holdBack`, which read the atomic.
        std::erase_if(_jobs, [id](const Job &job) { return job.id <= id; });
    }
    _changed.notify_all();
}

void EspeakSynthesizer::reportHeard(std::uint64_t id, std::int64_t samples)
{
    {
        std::lock_guard<std::mutex> guard(_mutex);
        // Only one job's position is kept; for any other job `holdBack` counts nothing as heard.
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
        // Example: aheadLimit 22050, produced 30000, heard 5000: 25000 ahead, so it waits; after a
        // report of 8000, 22000 ahead, and it goes on. Quitting or cancelling ends the wait too.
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
            // Quitting wins over queued jobs.
            if (_quit)
                return;
            job = std::move(_jobs.front());
            _jobs.pop_front();
        }
        // A job cancelled after it was popped is skipped, and its `onDone` never runs.
        if (job.id > _cancelledUpTo.load())
            runJob(job);
    }
}

void EspeakSynthesizer::startUp()
{
    bool loaded = false;
    int rate = 0;
    std::string problem;
    std::vector<VoiceInfo> voices;
    {
        // Held for the whole start-up, so a second synthesiser waits and then reuses the loaded
        // library and its voice list.
        std::lock_guard<std::mutex> library(libraryLock());
        if (!g_libraryLoaded) {
            espeak_ng_InitializePath(nullptr);
            espeak_ng_ERROR_CONTEXT context = nullptr;
            espeak_ng_STATUS status = espeak_ng_Initialize(&context);
            if (status == ENS_OK)
                status = espeak_ng_InitializeOutput(ENOUTPUT_MODE_SYNCHRONOUS, 0, nullptr);
            if (status == ENS_OK) {
                g_libraryLoaded = true;
                const char *path = nullptr;
                espeak_Info(&path);
                // The data folder is kept for `dictionaryFileOf`, which reads voice files and
                // dictionaries from it.
                g_dataPath = path ? path : "";
            } else {
                const std::string said = statusText(status, context);
                problem = "the speech synthesiser cannot start: " + said;
                plugin_frame::logLine("TTS-espeak-ng init failed: " + said);
            }
            espeak_ng_ClearErrorContext(&context);
        }
        if (g_libraryLoaded) {
            loaded = true;
            rate = espeak_ng_GetSampleRate();
            for (const espeak_VOICE **voice = espeak_ListVoices(nullptr); voice && *voice; ++voice) {
                // Voices without an identifier, or with an empty identifier or language, are left
                // out.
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
        // A loaded library with no positive sample rate still counts as unavailable.
        _available = loaded && rate > 0;
        if (!_available && problem.empty())
            problem = "the speech synthesiser is not available";
        _startProblem = problem;
        _sampleRate = rate;
        _voices = std::move(voices);
        // Set last, under the mutex, so a woken `waitStarted` sees every field filled.
        _started = true;
    }
    _changed.notify_all();
}

void EspeakSynthesizer::runJob(Job &job)
{
    const Utf16Positions positions(job.text);
    const QByteArray utf8 = job.text.toUtf8();
    espeak_ng_STATUS status = ENS_OK;
    std::optional<std::string> failure;
    {
        std::lock_guard<std::mutex> library(libraryLock());
        if (!g_libraryLoaded) {
            status = ENS_NOT_SUPPORTED;
            failure = "the speech synthesiser is not available";
        } else {
            // The voice is checked and loaded only when it changes; a failure empties
            // `g_selectedVoice`, so the next job tries again.
            if (g_selectedVoice != job.voice) {
                // Checked as the voice is loaded, when espeak-ng reads its dictionary.
                const std::string problem = voiceDictionaryProblem(job.voice);
                if (!problem.empty()) {
                    status = ENS_NOT_SUPPORTED;
                    failure = "the voice \"" + lastPathPart(job.voice) + "\" cannot speak: " + problem;
                } else {
                    status = espeak_ng_SetVoiceByName(job.voice.c_str());
                    if (status != ENS_OK)
                        failure = "the voice \"" + lastPathPart(job.voice) + "\" cannot be loaded: "
                            + statusText(status, nullptr);
                }
                g_selectedVoice = status == ENS_OK ? job.voice : std::string();
            }
            if (status == ENS_OK) {
                status = espeak_ng_SetParameter(espeakRATE, job.wordsPerMinute, 0);
                espeak_SetSynthCallback(&onSynthesis);
                // `holdBack` is bound to this job, so `onSynthesis` can pause it without knowing
                // the synthesiser.
                g_running = {&job, &positions, &_cancelledUpTo, espeak_ng_GetSampleRate(), 0,
                             [this, &job](std::int64_t produced) { holdBack(job, produced); }};
                // The size counts the terminating NUL; in synchronous mode the call returns only
                // after every callback for the text has run.
                status = espeak_ng_Synthesize(utf8.constData(), std::size_t(utf8.size()) + 1, 0,
                                              POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr, nullptr);
                g_running = {};
                if (status != ENS_OK)
                    failure = "the speech synthesiser failed: " + statusText(status, nullptr);
            }
        }
    }
    // A cancelled job ends without `onDone`, even when it failed.
    if (job.id <= _cancelledUpTo.load())
        return;
    // The engine logs the failure as it ends the utterance.
    job.onDone(std::move(failure));
}

} // namespace tts_plugin
