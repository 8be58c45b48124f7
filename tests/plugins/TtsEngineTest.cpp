/*
 * Tests the speech engine from real espeak-ng synthesis through to the events the application
 * receives. TtsEngineTest builds a TtsEngine over a NullAudioOutput whose clock the test moves,
 * posts the engine's tasks to a UiTaskQueue that the test drains, and records each event with the
 * output's played position at that moment. A typical test plays text, waits for synthesis,
 * advances the clock and drains the queue, then checks which words came and when. Other groups
 * check the rate mapping, UTF-16 spans, the dictionary check, damaged data folders (each in a
 * child process, through death tests) and the method channel with the host's codec.
 */
#include "ChannelHarness.h"
#include "EspeakData.h"
#include "EspeakDictionary.h"
#include "NullAudioOutput.h"
#include "TtsEngine.h"
#include "TtsengineBridge.h"
#include "Utf16Positions.h"

#include "base/tts/TTSTask.h"
#include "business/home/main/base/model/SentenceDataModel.h"
#include "embedding/HostContext.h"
#include "embedding/UiTaskQueue.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <QtEndian>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

using channel_harness::call;
using channel_harness::describe;
using channel_harness::entryNumber;
using channel_harness::entryText;
using channel_harness::EventRecorder;
using host::MethodResponse;
using host::Value;
using host::ValueMap;
using tts_plugin::NullAudioOutput;
using tts_plugin::TtsEngine;

namespace {

using Kind = MethodResponse::Kind;

// Checks below expect its first heard word to be 你 and its last 好, two UTF-16 units before the
// end, where the final ！ stands.
const char kChinese[] = "你好，世界。今天天气很好！";

// A word event as the application reads it: the located part of the utterance in UTF-16.
struct Word {
    int loc;
    int len;
    QString utterance;
    // Taken from the heardAt vector at the same index as the event.
    std::int64_t heardAt; // the played position when it was announced
    QString word() const { return utterance.mid(loc, len); }
};

// Root mean square of the samples; an empty vector answers 0 rather than dividing by zero, so it
// counts as silent.
double rms(const std::vector<std::int16_t> &samples)
{
    double sum = 0;
    for (std::int16_t sample : samples)
        sum += double(sample) * sample;
    return samples.empty() ? 0 : std::sqrt(sum / double(samples.size()));
}

// The engine with real espeak-ng synthesis into an output whose clock the test moves.
class TtsEngineTest : public testing::Test {
protected:
    // In manual mode the output plays nothing until advance is called, so every word timing
    // follows the test's steps.
    void SetUp() override { make(NullAudioOutput::Mode::Manual); }

    void make(NullAudioOutput::Mode mode)
    {
        // The old engine goes first; `output` then points into the output that the new engine owns
        // and stays valid only while that engine lives.
        engine.reset();
        auto audio = std::make_unique<NullAudioOutput>(mode);
        output = audio.get();
        events.clear();
        engine = std::make_unique<TtsEngine>(
            std::move(audio), [this](std::function<void()> task) { queue.post(std::move(task)); },
            [this](ValueMap event) {
                // Each event is pushed together with the current played position, so events and
                // heardAt share indexes.
                events.push_back(event);
                heardAt.push_back(output->playedSamples());
            });
    }

    void TearDown() override
    {
        // Whatever the engine prints while being destroyed is captured and dropped.
        testing::internal::CaptureStdout();
        engine.reset();
        testing::internal::GetCapturedStdout();
    }

    bool waitSynthesised()
    {
        return test_support::spinUntil([&] {
            // The queue must be drained here because synthesis progress reaches the engine through
            // posted tasks. Ending also when speech stops keeps an empty or failed utterance from
            // waiting the full 20 s.
            queue.runUntilIdle();
            return engine->synthesised() || !engine->speaking();
        }, 20000);
    }

    // Moves the clock in steps until the utterance ends; answers whether it did.
    bool playToEnd(std::int64_t step = 441)
    {
        // Each round drains the queue, then plays `step` samples. While synthesis is still running
        // it yields 1 ms so more audio can be written. The default 441 samples is 20 ms at 22050
        // Hz, so the 200000-round bound covers 4000 s of audio.
        for (int i = 0; i < 200000 && engine->speaking(); ++i) {
            queue.runUntilIdle();
            output->advance(step);
            if (!engine->synthesised())
                test_support::spinUntil([] { return false; }, 1);
        }
        queue.runUntilIdle();
        return !engine->speaking();
    }

    std::vector<Word> words() const
    {
        std::vector<Word> found;
        // The index i ties each willSpeakWord event to its played position in heardAt.
        for (std::size_t i = 0; i < events.size(); ++i) {
            if (entryText(events[i], "eventName") == "willSpeakWord")
                found.push_back({entryNumber(events[i], "loc"), entryNumber(events[i], "len"),
                                 QString::fromStdString(entryText(events[i], "string")), heardAt[i]});
        }
        return found;
    }

    std::vector<std::string> names() const
    {
        std::vector<std::string> found;
        for (const ValueMap &event : events)
            found.push_back(entryText(event, "eventName"));
        return found;
    }

    // Speaks `utterance` to its end and answers the samples written.
    std::int64_t spokenLength(const std::string &utterance)
    {
        EXPECT_TRUE(engine->play(utterance));
        EXPECT_TRUE(waitSynthesised());
        // Measured before playback, since the output forgets its samples when the utterance ends;
        // one step of length + 1 samples then plays everything.
        const std::int64_t length = std::int64_t(output->written().size());
        EXPECT_TRUE(playToEnd(length + 1));
        return length;
    }

    host::UiTaskQueue queue;
    NullAudioOutput *output = nullptr;
    std::vector<ValueMap> events;
    std::vector<std::int64_t> heardAt;
    std::unique_ptr<TtsEngine> engine;
};

TEST_F(TtsEngineTest, AChineseSentenceIsHeardWordByWordInsideItsText)
{
    ASSERT_TRUE(engine->play(kChinese));
    ASSERT_TRUE(waitSynthesised());
    // 22050 Hz is the rate the engine opens its output with.
    EXPECT_EQ(output->sampleRate(), 22050);
    EXPECT_GT(rms(output->written()), 500.0) << "the speech is silent";
    // Nothing is heard yet, so nothing is announced.
    EXPECT_TRUE(events.empty());

    const std::int64_t total = std::int64_t(output->written().size());
    // Half the audio played: some words must have come, but not all.
    output->advance(total / 2);
    queue.runUntilIdle();
    const std::size_t halfWay = words().size();
    EXPECT_GT(halfWay, 0u);
    ASSERT_TRUE(playToEnd());
    EXPECT_GT(words().size(), halfWay) << "every word came at once";

    const QString utterance = QString::fromUtf8(kChinese);
    const std::vector<Word> heard = words();
    ASSERT_GE(heard.size(), 9u);
    int lastLoc = 0;
    // Each word must lie inside the utterance, be non-empty, not go backwards and not include the
    // full-width comma.
    for (const Word &word : heard) {
        EXPECT_EQ(word.utterance, utterance);
        EXPECT_GE(word.loc, lastLoc);
        EXPECT_GT(word.len, 0);
        EXPECT_LE(word.loc + word.len, utterance.size());
        EXPECT_FALSE(word.word().contains(QStringLiteral("，"))) << word.word().toStdString();
        lastLoc = word.loc;
    }
    EXPECT_EQ(heard.front().word(), QStringLiteral("你"));
    EXPECT_EQ(heard.back().word(), QStringLiteral("好"));
    EXPECT_EQ(heard.back().loc, utterance.size() - 2);
    EXPECT_EQ(names().back(), "onComplete");
    EXPECT_EQ(entryNumber(events.back(), "finished"), 1);
}

TEST_F(TtsEngineTest, WordPositionsCountUtf16UnitsAlsoBeyondTheBmp)
{
    struct Row {
        const char *text;
        std::vector<QString> words;
    };
    // Rows show that an emoji gives no word, a character outside the BMP counts as two UTF-16
    // units and still forms a word, and tabs and newlines separate words.
    const Row rows[] = {
        {"好😀好𠀀字。", {"好", "好", "𠀀", "字"}},
        {"Go 😀 now", {"Go", "now"}},
        {"a\tb\nc d", {"a", "b", "c", "d"}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.text);
        events.clear();
        heardAt.clear();
        spokenLength(row.text);
        std::vector<QString> found;
        for (const Word &word : words())
            found.push_back(word.word());
        EXPECT_EQ(found, row.words);
    }
}

TEST_F(TtsEngineTest, WordsAreAnnouncedOnlyOnceTheirAudioIsHeard)
{
    ASSERT_TRUE(engine->play(kChinese));
    ASSERT_TRUE(waitSynthesised());
    // Sample by sample near each word: no word comes before playback has passed its start.
    ASSERT_TRUE(playToEnd(97));
    const std::vector<Word> heard = words();
    ASSERT_FALSE(heard.empty());
    std::int64_t previous = 0;
    for (const Word &word : heard) {
        EXPECT_GE(word.heardAt, previous);
        previous = word.heardAt;
    }
    // 22050 samples is one second of playback between the first and last word.
    EXPECT_GT(heard.back().heardAt, heard.front().heardAt + 22050) << "the words of several seconds of speech came together";
}

TEST_F(TtsEngineTest, TheFastestRateSpeaksInAboutHalfTheTime)
{
    // Written sample counts measure duration: rate 0 is normal, 10 the fastest and -10 the
    // slowest.
    engine->setRate(0);
    const std::int64_t normal = spokenLength(kChinese);
    engine->setRate(10);
    const std::int64_t fast = spokenLength(kChinese);
    engine->setRate(-10);
    const std::int64_t slow = spokenLength(kChinese);
    EXPECT_LT(double(fast), 0.7 * double(normal));
    EXPECT_GT(double(slow), 1.4 * double(normal));
}

TEST(TtsRateMapping, DoublesPerTenStepsInsideTheSynthesisersRange)
{
    // The mapping is 175 × 2^(rate/10), rounded: rate 5 gives 247.49 → 247, and -4 gives 132.6 →
    // 133. Rates beyond ±10 are clamped to 88 and 350, and NaN gives the normal 175.
    const std::pair<double, int> rows[] = {
        {-10, 88}, {-4, 133}, {0, 175}, {5, 247}, {10, 350}, {-25, 88}, {40, 350},
        {std::numeric_limits<double>::quiet_NaN(), 175},
    };
    for (const auto &[rate, wpm] : rows)
        EXPECT_EQ(TtsEngine::wordsPerMinute(rate), wpm) << rate;
}

TEST_F(TtsEngineTest, StopEndsUnfinishedAndNothingFollows)
{
    // Stopped half-way through playback, and stopped before synthesis is over.
    for (bool waitForSynthesis : {true, false}) {
        SCOPED_TRACE(waitForSynthesis);
        events.clear();
        heardAt.clear();
        ASSERT_TRUE(engine->play(kChinese));
        if (waitForSynthesis) {
            ASSERT_TRUE(waitSynthesised());
            output->advance(std::int64_t(output->written().size()) / 2);
            queue.runUntilIdle();
        }
        ASSERT_TRUE(engine->stop());
        // A second stop answers false, since nothing is speaking any more.
        EXPECT_FALSE(engine->stop());
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(names().back(), "onComplete");
        EXPECT_EQ(entryNumber(events.back(), "finished"), 0);
        const std::size_t count = events.size();
        // After the stop, waiting, draining the queue and playing a million samples must add no
        // event, and the output must be closed.
        test_support::spinUntil([] { return false; }, 100);
        queue.runUntilIdle();
        output->advance(1000000);
        queue.runUntilIdle();
        EXPECT_EQ(events.size(), count);
        EXPECT_FALSE(output->started());
    }
}

TEST_F(TtsEngineTest, ALongTextIsSynthesisedOnlyAsFarAheadAsAllowed)
{
    std::string chapter;
    for (int i = 0; i < 200; ++i)
        chapter += "今天天气很好，";
    engine->setAheadSeconds(2);
    ASSERT_TRUE(engine->play(chapter));
    const auto written = [&] { return std::int64_t(output->written().size()); };
    // The condition is always false, so this waits 300 ms while draining the queue and lets
    // synthesis run as far ahead as it may.
    test_support::spinUntil([&] { queue.runUntilIdle(); return false; }, 300);
    const std::int64_t rate = output->sampleRate();
    EXPECT_GT(written(), rate);
    // With two seconds allowed ahead, between one and three seconds of audio may be written before
    // anything plays.
    EXPECT_LE(written(), 3 * rate) << "synthesis ran ahead of playback without bound";
    EXPECT_FALSE(engine->synthesised());

    const std::int64_t before = written();
    // Playing one second frees room, so synthesis must write more, yet stay within four seconds in
    // all.
    output->advance(rate);
    EXPECT_TRUE(test_support::spinUntil([&] { queue.runUntilIdle(); return written() > before; }));
    EXPECT_LE(written(), 4 * rate);
    ASSERT_TRUE(engine->stop());
}

TEST_F(TtsEngineTest, PauseHoldsTheWordsAndResumeGoesOnToTheEnd)
{
    // A full run first gives the word count and length used as the reference.
    const std::int64_t length = spokenLength(kChinese);
    const std::size_t uninterrupted = words().size();
    events.clear();
    heardAt.clear();

    ASSERT_TRUE(engine->play(kChinese));
    ASSERT_TRUE(waitSynthesised());
    output->advance(length / 3);
    queue.runUntilIdle();
    ASSERT_TRUE(engine->pause());
    EXPECT_FALSE(engine->pause());
    const std::size_t held = events.size();
    // While paused, advance plays nothing and answers 0 samples.
    EXPECT_EQ(output->advance(length), 0);
    queue.runUntilIdle();
    EXPECT_EQ(events.size(), held);

    ASSERT_TRUE(engine->resume());
    EXPECT_FALSE(engine->resume());
    ASSERT_TRUE(playToEnd());
    EXPECT_EQ(words().size(), uninterrupted);
    EXPECT_EQ(entryNumber(events.back(), "finished"), 1);
}

TEST_F(TtsEngineTest, AnUnknownVoiceSpeaksWithTheMandarinVoice)
{
    testing::internal::CaptureStdout();
    // An unknown voice is refused and named in the log, and the engine keeps speaking with cmn.
    EXPECT_FALSE(engine->setVoice("tingting"));
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("tingting"), std::string::npos) << log;
    EXPECT_EQ(engine->voiceIdentifier(), "cmn");
    spokenLength(kChinese);
    EXPECT_FALSE(words().empty());
    EXPECT_EQ(entryNumber(events.back(), "finished"), 1);

    EXPECT_TRUE(engine->setVoice("en-US"));
    EXPECT_EQ(engine->voiceIdentifier(), "en-US");
}

// The longest run of near-silent samples in [from, to).
std::int64_t longestSilence(const std::vector<std::int16_t> &samples, std::int64_t from, std::int64_t to)
{
    // A sample counts as near silent when its absolute value is below 200. The range is clamped to
    // the samples, and a loud sample resets the run: {0, 0, 500, 0} over [0, 4) gives 2.
    std::int64_t longest = 0;
    std::int64_t run = 0;
    for (std::int64_t i = std::max<std::int64_t>(0, from); i < std::min<std::int64_t>(to, std::int64_t(samples.size())); ++i) {
        run = std::abs(samples[std::size_t(i)]) < 200 ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return longest;
}

// Sentences joined into one speech task as the reader's engine joins them: each word stays inside
// its sentence, no sentence runs into the next (no punctuation read out as a word of its own),
// and the listener hears a pause between sentences and a longer one after a heading or at a new
// paragraph.
TEST_F(TtsEngineTest, SentencesOfOneTaskAreHeardApartAndEachWordStaysInItsSentence)
{
    struct Sentence {
        int paragraph;
        QString text;
    };
    struct Row {
        const char *voice;
        std::vector<Sentence> sentences;
    };
    const Row rows[] = {
        {"en-US", {{0, "Loomings."}, {1, "Chapter 2."}, {1, "Call me Ishmael."}}},
        {"cmn", {{0, "第一回 宴桃园豪杰三结义 斩黄巾英雄首立功"}, {1, "滚滚长江东逝水。"}, {1, "浪花淘尽英雄。"}}},
    };
    const auto chapter = std::make_shared<ChapterInfoModel>();
    const double samplesPerMs = 22050 / 1000.0;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.voice);
        events.clear();
        heardAt.clear();
        ASSERT_TRUE(engine->setVoice(row.voice));
        std::vector<SentenceDataModel> models;
        for (const Sentence &sentence : row.sentences)
            models.emplace_back(chapter, sentence.paragraph, sentence.paragraph, int(models.size()), sentence.text);
        QList<std::shared_ptr<TTSSplitText>> pieces;
        for (const SentenceDataModel &model : models) {
            auto piece = std::make_shared<TTSSplitText>();
            piece->text = model.content();
            piece->sentence = &model;
            pieces.append(piece);
        }
        // TTSTask joins the pieces into spokenText and records in pieceLengths how much of that
        // text each piece takes.
        const TTSTask task(pieces, int(pieces.size()));
        const QString spoken = task.spokenText();
        // Heard in steps of 20 ms, so each word is announced about where its audio begins.
        ASSERT_TRUE(engine->play(spoken.toStdString()));
        ASSERT_TRUE(waitSynthesised());
        // The output forgets its samples when the utterance ends.
        const std::vector<std::int16_t> samples = output->written();
        ASSERT_TRUE(playToEnd());

        // Where each sentence lies in the spoken text, from the lengths the engine maps with.
        std::vector<int> starts;
        int start = 0;
        for (int length : task.pieceLengths) {
            starts.push_back(start);
            start += length;
        }
        // The piece lengths must cover the spoken text exactly, or the word-to-sentence mapping
        // below would be off.
        ASSERT_EQ(start, spoken.size());
        std::vector<std::vector<Word>> heardIn(models.size());
        for (const Word &word : words()) {
            ASSERT_EQ(word.utterance, spoken);
            std::size_t piece = 0;
            // A word belongs to the last piece whose start is at or before its loc.
            while (piece + 1 < starts.size() && starts[piece + 1] <= word.loc)
                ++piece;
            const int end = starts[piece] + int(models[piece].content().size());
            EXPECT_LE(word.loc + word.len, end) << "the word '" << word.word().toStdString() << "' runs out of '"
                                                << models[piece].content().toStdString() << "'";
            const QString heard = word.word();
            // A word made only of punctuation would have no letter or digit.
            EXPECT_TRUE(std::any_of(heard.begin(), heard.end(), [](QChar c) { return c.isLetterOrNumber(); }))
                << "punctuation read as a word: '" << word.word().toStdString() << "' in " << spoken.toStdString();
            heardIn[piece].push_back(word);
        }
        for (std::size_t i = 0; i < models.size(); ++i)
            ASSERT_FALSE(heardIn[i].empty()) << "no word heard of " << models[i].content().toStdString();
        for (std::size_t i = 0; i + 1 < models.size(); ++i) {
            const bool newParagraph = row.sentences[i].paragraph != row.sentences[i + 1].paragraph;
            // The clock counts from before this utterance; its first word is heard at its start.
            const std::int64_t origin = heardIn.front().front().heardAt;
            // The silence is searched from the last word of one sentence to the first of the next,
            // with 441 samples (one 20 ms step) added, because a word is announced up to a step
            // after its audio begins. At 22.05 samples per ms, 250 ms is 5512 samples and 450 ms
            // is 9922.
            const std::int64_t pause = longestSilence(samples, heardIn[i].back().heardAt - origin,
                                                      heardIn[i + 1].front().heardAt - origin + 441);
            EXPECT_GE(pause, std::int64_t((newParagraph ? 450 : 250) * samplesPerMs))
                << "between '" << models[i].content().toStdString() << "' and '"
                << models[i + 1].content().toStdString() << "' only " << pause / samplesPerMs << " ms of silence";
        }
    }
}

TEST_F(TtsEngineTest, TheVoiceListHasMandarinFirstAndUniqueIdentifiers)
{
    // Identifiers must be unique across the list and each voice must name a language; cmn comes
    // first.
    const std::vector<tts_plugin::VoiceInfo> voices = engine->voices();
    ASSERT_GT(voices.size(), 10u);
    EXPECT_EQ(voices.front().identifier, "cmn");
    EXPECT_EQ(voices.front().language, "cmn");
    std::set<std::string> seen;
    for (const tts_plugin::VoiceInfo &voice : voices) {
        EXPECT_FALSE(voice.language.empty());
        EXPECT_TRUE(seen.insert(voice.identifier).second) << voice.identifier;
    }
}

TEST_F(TtsEngineTest, ANewUtteranceEndsTheOneBeforeAndAnEmptyOneCompletes)
{
    ASSERT_TRUE(engine->play(kChinese));
    ASSERT_TRUE(engine->play("再见"));
    // The second play ends the first at once, before the queue runs, so its onComplete with
    // finished 0 is the only event so far.
    ASSERT_EQ(names(), std::vector<std::string>{"onComplete"});
    EXPECT_EQ(entryNumber(events.back(), "finished"), 0);
    ASSERT_TRUE(waitSynthesised());
    ASSERT_TRUE(playToEnd());
    for (const Word &word : words())
        EXPECT_EQ(word.utterance, QStringLiteral("再见"));
    EXPECT_EQ(entryNumber(events.back(), "finished"), 1);

    events.clear();
    // Empty text still completes, finished, once the clock is moved.
    ASSERT_TRUE(engine->play(""));
    ASSERT_TRUE(waitSynthesised());
    ASSERT_TRUE(playToEnd());
    ASSERT_EQ(names(), std::vector<std::string>{"onComplete"});
    EXPECT_EQ(entryNumber(events.back(), "finished"), 1);
}

// Text with nothing to speak gives silence and no word: with its data whole the voice has spoken
// it all, and the utterance is heard to its end, as an empty one is. (A voice without its
// dictionary gives the same silence for any text, and fails: below.)
TEST_F(TtsEngineTest, TextWithNothingToSpeakIsHeardToItsEndWithoutAWord)
{
    // Punctuation, blanks and an emoji each give pure silence (RMS 0) and only onComplete,
    // finished.
    for (const char *text : {"。，……", "  ", "😀"}) {
        SCOPED_TRACE(text);
        events.clear();
        ASSERT_TRUE(engine->play(text));
        ASSERT_TRUE(waitSynthesised());
        EXPECT_EQ(rms(output->written()), 0.0);
        ASSERT_TRUE(playToEnd());
        ASSERT_EQ(names(), std::vector<std::string>{"onComplete"});
        EXPECT_EQ(entryNumber(events.back(), "finished"), 1);
    }
}

// Without a sound output, at the start or from the middle on, the utterance waits for one: the
// application hears that the output went and came back, no word is announced meanwhile, and once
// it is back the words go on where they were, in order, to the end.
TEST_F(TtsEngineTest, AnUtteranceWaitsForAMissingOutputAndGoesOnWhereItWas)
{
    const std::int64_t length = spokenLength(kChinese);
    std::vector<int> uninterrupted;
    for (const Word &word : words())
        uninterrupted.push_back(word.loc);
    // The events as one line: "w" a word, "o0"/"o1" the output gone/back, "c0"/"c1" the end.
    const auto trace = [&] {
        std::string line;
        for (const ValueMap &event : events) {
            const std::string name = entryText(event, "eventName");
            if (name == "willSpeakWord")
                line += line.ends_with('w') ? "" : "w";
            else if (name == "onOutputChanged")
                line += " o" + std::to_string(entryNumber(event, "available")) + " ";
            else if (name == "onComplete")
                line += " c" + std::to_string(entryNumber(event, "finished"));
            else
                line += " " + name + " ";
        }
        return line;
    };
    const struct {
        const char *name;
        bool missingAtStart;
        const char *trace;
    } cases[] = {{"missing at the start", true, " o0  o1 w c1"}, {"lost midway", false, "w o0  o1 w c1"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        events.clear();
        heardAt.clear();
        // An unavailable output does not stop play from answering true.
        output->setAvailable(!c.missingAtStart);
        ASSERT_TRUE(engine->play(kChinese)) << "refused for want of an output";
        ASSERT_TRUE(waitSynthesised());
        if (!c.missingAtStart) {
            output->advance(length / 3);
            queue.runUntilIdle();
            output->setAvailable(false);
        }
        // While the output is gone, advance plays nothing and answers 0.
        EXPECT_EQ(output->advance(length), 0) << "played without an output";
        queue.runUntilIdle();
        EXPECT_TRUE(engine->speaking());
        output->setAvailable(true);
        ASSERT_TRUE(playToEnd());
        EXPECT_EQ(trace(), c.trace);
        std::vector<int> heard;
        for (const Word &word : words())
            heard.push_back(word.loc);
        // The words heard after the gap are exactly those of an uninterrupted run, in the same
        // order.
        EXPECT_EQ(heard, uninterrupted);
        EXPECT_EQ(entryNumber(events.back(), "finished"), 1);
    }

    // Stopped while it waits: it ends unfinished, and an output that comes later says nothing.
    events.clear();
    // Stopped while waiting gives " o0  c0", with no "o1" after the output returns.
    output->setAvailable(false);
    ASSERT_TRUE(engine->play(kChinese));
    ASSERT_TRUE(engine->stop());
    output->setAvailable(true);
    queue.runUntilIdle();
    EXPECT_EQ(trace(), " o0  c0");
}

TEST_F(TtsEngineTest, WhereNoOutputCanBeOpenedTheUtteranceFailsAtOnce)
{
    // With the output unable to start, play answers false and sends onError then onComplete with
    // finished 0.
    output->setFailStart(true);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(engine->play(kChinese));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(names(), (std::vector<std::string>{"onError", "onComplete"}));
    EXPECT_EQ(entryNumber(events.back(), "finished"), 0);
    EXPECT_FALSE(engine->speaking());
}

// ---- A data folder that lacks what a voice needs ---------------------------------------------

struct Utterance {
    const char *voice;
    std::string text;
    // What the channel said of it: "words" for any word events, then each other event.
    std::string heard;
};

// In this process, which is a fresh one (espeak-ng reads its data folder once a process): speaks
// each utterance over the channel with the data folder `folder` and exits 0 when each was heard
// as expected, else 1; stderr says what was heard.
[[noreturn]] void speakWithDataIn(const QString &folder, const std::vector<Utterance> &utterances)
{
    ::setenv("ESPEAK_DATA_PATH", folder.toLocal8Bit().constData(), 1);
    tts_plugin::TtsengineBridge::setOutputFactory(
        [] { return std::make_unique<NullAudioOutput>(NullAudioOutput::Mode::Immediate); });
    host::HostContext host;
    tts_plugin::TtsengineBridge::RegisterWithRegistrar(&host.registrar());
    EventRecorder recorder(host.messenger(), "tts_plugin");
    bool asExpected = true;
    for (const Utterance &utterance : utterances) {
        const std::size_t before = recorder.events().size();
        call(host.messenger(), "tts_plugin", "setVoice", ValueMap{{"identifier", utterance.voice}});
        const MethodResponse played = call(host.messenger(), "tts_plugin", "play", ValueMap{{"text", utterance.text}});
        // An utterance has ended once an event after `before` is onComplete.
        const bool ended = test_support::spinUntil([&] {
            const auto &seen = recorder.events();
            return seen.size() > before && entryText(*seen.back().call.arguments.asMap(), "eventName") == "onComplete";
        }, 20000);
        std::string heard = "play " + describe(played) + ":";
        bool words = false;
        for (std::size_t i = before; i < recorder.events().size(); ++i) {
            const ValueMap &event = *recorder.events()[i].call.arguments.asMap();
            const std::string name = entryText(event, "eventName");
            if (name == "willSpeakWord") {
                // Word events collapse into a single " words".
                heard += words ? "" : " words";
                words = true;
            } else if (name == "onError") {
                heard += " onError(" + entryText(event, "errMsg") + ")";
            } else if (name == "onComplete") {
                heard += " onComplete(" + std::to_string(entryNumber(event, "finished")) + ")";
            } else {
                heard += " " + name;
            }
        }
        const bool same = ended && heard == utterance.heard;
        asExpected = asExpected && same;
        std::fprintf(stderr, "%s %s %s\n  heard:    %s\n  expected: %s\n", same ? "as expected" : "NOT AS EXPECTED",
                     utterance.voice, utterance.text.c_str(), heard.c_str(), utterance.heard.c_str());
    }
    std::fflush(stderr);
    // _Exit skips destructors and atexit handlers; only the exit code, which EXPECT_EXIT checks,
    // leaves this process.
    std::_Exit(asExpected ? 0 : 1);
}

// espeak-ng takes a voice whose dictionary it cannot read (missing, as after a partial install,
// or empty) and gives silence for every text, which would be heard to its end in no time: the
// utterance fails instead and names what is missing, while the voices whose data is there speak.
// A data folder without the synthesiser's own data fails every utterance and says so.
TEST(TtsMissingDataTest, AVoiceWithoutItsDataFailsItsUtterancesAndSaysWhatIsMissing)
{
    // The threadsafe style runs the child in a freshly started process, so espeak-ng there reads
    // the changed data folder.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Play still answers success 1 here; the failure comes afterwards as onError, then onComplete
    // with finished 0.
    const std::string failed = "play success 1: onError(";
    const std::string unfinished = ") onComplete(0)";
    {
        SCOPED_TRACE("the Mandarin dictionary missing");
        const espeak_data::PartialCopy data({"cmn_dict"});
        ASSERT_TRUE(data.isValid()) << espeak_data::PartialCopy::problem().toStdString();
        const std::string dictionary = data.path().toStdString() + "/cmn_dict";
        const std::string cannotSpeak = failed + "the voice \"cmn\" cannot speak: espeak-ng's dictionary " + dictionary
            + " cannot be read (No such file or directory)" + unfinished;
        // English between two Mandarin utterances shows that a failing voice leaves the others
        // speaking, and that cmn fails again on its next utterance.
        EXPECT_EXIT(speakWithDataIn(data.path(), {{"cmn", "今天天气很好。", cannotSpeak},
                                                  {"en-US", "Hello there.", "play success 1: words onComplete(1)"},
                                                  {"cmn", "你好。", cannotSpeak}}),
                    testing::ExitedWithCode(0), "");
    }
    {
        SCOPED_TRACE("the Mandarin dictionary empty");
        // As the expected message shows, cmn_dict is present here but empty.
        const espeak_data::PartialCopy data({}, {"cmn_dict"});
        ASSERT_TRUE(data.isValid()) << espeak_data::PartialCopy::problem().toStdString();
        EXPECT_EXIT(speakWithDataIn(data.path(), {{"cmn", "你好。",
                                                   failed + "the voice \"cmn\" cannot speak: espeak-ng's dictionary "
                                                       + data.path().toStdString() + "/cmn_dict cannot be read (empty)"
                                                       + unfinished}}),
                    testing::ExitedWithCode(0), "");
    }
    {
        SCOPED_TRACE("the data folder empty");
        QTemporaryDir empty;
        ASSERT_TRUE(empty.isValid());
        // Without the synthesiser's own data, play answers 0 and the error names the file that
        // could not be read.
        EXPECT_EXIT(speakWithDataIn(empty.path(), {{"cmn", "你好。",
                                                    "play success 0: onError(the speech synthesiser cannot start: "
                                                    "Error processing file '" + empty.path().toStdString()
                                                        + "/phontab': No such file or directory" + unfinished}}),
                    testing::ExitedWithCode(0), "");
    }
}

QByteArray installedDataFile(const QString &name)
{
    QFile file(QDir(espeak_data::installedFolder()).filePath(name));
    // An empty array when the file cannot be opened, which the size checks below then catch.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray withWordAt(QByteArray bytes, int at, quint32 word)
{
    // `bytes` is taken by value, so only the copy gets the 32-bit little-endian word at `at`.
    qToLittleEndian(word, bytes.data() + at);
    return bytes;
}

// espeak-ng trusts a dictionary's header and offsets and ends the process over a damaged one (a
// copy cut short, one of another version, offsets past its end; also English's, which it loads
// while it speaks Mandarin): the utterance fails naming the file and the damage before espeak-ng
// reads it, and the voices whose data is whole go on speaking.
TEST(TtsMissingDataTest, AVoiceWithADamagedDictionaryFailsItsUtterancesAndTheOthersSpeak)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const QByteArray mandarin = installedDataFile(QStringLiteral("cmn_dict"));
    const QByteArray english = installedDataFile(QStringLiteral("en_dict"));
    ASSERT_GT(mandarin.size(), 4000) << espeak_data::PartialCopy::problem().toStdString();
    ASSERT_GT(english.size(), 4000) << espeak_data::PartialCopy::problem().toStdString();
    // Bytes 4–7 hold where the rules start, as dictionaryOf below lays them out; the expected
    // messages quote that offset.
    const std::string rulesAt = std::to_string(qFromLittleEndian<quint32>(mandarin.constData() + 4));
    const std::string englishRulesAt = std::to_string(qFromLittleEndian<quint32>(english.constData() + 4));
    const std::string mandarinSize = std::to_string(mandarin.size());
    const std::string speaks = "play success 1: words onComplete(1)";
    const struct {
        const char *what;
        const char *file;
        QByteArray contents;
        std::string damage;
        bool englishSpeaks;
    } cases[] = {
        {"cut to 2000 bytes", "cmn_dict", mandarin.left(2000),
         "its rules are said to start at byte " + rulesAt + ", past its end at 2000 bytes", true},
        {"of another version", "cmn_dict", withWordAt(mandarin, 0, 999),
         "it is of another espeak-ng version: 999 word lists where 1024 are read", true},
        {"its rules past its end", "cmn_dict", withWordAt(mandarin, 4, quint32(mandarin.size()) + 100000),
         "its rules are said to start at byte " + std::to_string(mandarin.size() + 100000) + ", past its end at "
             + mandarinSize + " bytes",
         true},
        {"cut within its rules", "cmn_dict", mandarin.left(mandarin.size() - 40), "its rules run past its end", true},
        {"English's cut to 2000 bytes", "en_dict", english.left(2000),
         "its rules are said to start at byte " + englishRulesAt + ", past its end at 2000 bytes", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // A new copy for each case, so one damaged file never carries into the next.
        const espeak_data::PartialCopy data({});
        ASSERT_TRUE(data.isValid()) << espeak_data::PartialCopy::problem().toStdString();
        ASSERT_TRUE(data.write(QString::fromLatin1(c.file), c.contents));
        const auto cannotSpeak = [&](const std::string &voice) {
            return "play success 1: onError(the voice \"" + voice + "\" cannot speak: espeak-ng's dictionary "
                + data.path().toStdString() + "/" + c.file + " is damaged (" + c.damage + ")) onComplete(0)";
        };
        // When English's dictionary is the damaged one, the Mandarin messages name en_dict
        // (c.file), and en-US fails too.
        const std::string english = c.englishSpeaks ? speaks : cannotSpeak("en-US");
        EXPECT_EXIT(speakWithDataIn(data.path(), {{"cmn", "今天天气很好。", cannotSpeak("cmn")},
                                                  {"en-US", "Hello there.", english},
                                                  {"cmn", "你好。", cannotSpeak("cmn")}}),
                    testing::ExitedWithCode(0), "");
    }
}

// A dictionary of the layout espeak-ng reads: its header, 1024 word lists (the first holding
// `firstList`, the others empty) and its rule groups.
QByteArray dictionaryOf(const QByteArray &rules, const QByteArray &firstList = {})
{
    // With an empty firstList each of the 1024 lists is one zero byte. The header's first word is
    // the list count and its second the rules' start: 8 + 1024 = 1032. Every offset in the cases
    // below counts from there.
    QByteArray lists = firstList + QByteArray(1024, '\0');
    QByteArray bytes(8, '\0');
    qToLittleEndian(quint32(1024), bytes.data());
    qToLittleEndian(quint32(8 + lists.size()), bytes.data() + 4);
    return bytes + lists + rules;
}

// Every installed dictionary is taken; a damaged one is refused with the damage espeak-ng would
// read past: the rule groups as its loader sets them up, also the tables they index.
TEST(TtsDictionaryCheck, InstalledDictionariesAreTakenAndDamagedLayoutsRefused)
{
    const QDir installed(espeak_data::installedFolder());
    const QStringList names = installed.entryList({QStringLiteral("*_dict")}, QDir::Files);
    ASSERT_GT(names.size(), 50) << espeak_data::PartialCopy::problem().toStdString();
    for (const QString &name : names)
        EXPECT_EQ(tts_plugin::espeakDictionaryDamage(installedDataFile(name).toStdString()), "") << name.toStdString();

    QByteArray twoLetterGroups;
    // Each group is 7 bytes, so the 120 groups take 840 bytes. In the 121-group case the damage is
    // reported at 1032 + 840 + 1, one byte into the extra group.
    for (int i = 0; i < 120; ++i)
        twoLetterGroups += QByteArray("\x06") + char('a' + i / 26) + char('a' + i % 26) + QByteArray("\0r\0\x07", 4);
    const QByteArray end("\0", 1);
    const struct {
        const char *what;
        QByteArray contents;
        std::string damage;
    } cases[] = {
        {"a group", dictionaryOf(QByteArray("\x06" "a\0rule\0\x07\0", 10)), ""},
        {"no rules", dictionaryOf(QByteArray("\x07", 1)), ""},
        {"replacements and a letter group",
         dictionaryOf(QByteArray("\x06\x14\0\0a\0b\0\0\0\0\0\x07\x06\x12" "Aab\0\x07\0", 21)), ""},
        {"120 groups of two letters", dictionaryOf(twoLetterGroups + end), ""},
        {"121 groups of two letters", dictionaryOf(twoLetterGroups + QByteArray("\x06zz\0r\0\x07\0", 8)),
         "its rules are damaged at byte " + std::to_string(1032 + twoLetterGroups.size() + 1)},
        {"a letter's offset past its table", dictionaryOf(QByteArray("\x06\x01\xc8\0\x07\0", 6)),
         "its rules are damaged at byte 1033"},
        {"a rule without its end", dictionaryOf(QByteArray("\x06" "a\0rule", 7)), "its rules run past its end"},
        {"a group without its end", dictionaryOf(QByteArray("\x06" "a\0rule\0", 8)), "its rules run past its end"},
        {"replacements without their end", dictionaryOf(QByteArray("\x06\x14\0\0a\0b\0\0\0\0\0", 12)),
         "its rules run past its end"},
        {"no group at its rules", dictionaryOf(QByteArray("\x05" "a\0\x07\0", 5)), "its rules are damaged at byte 1032"},
        {"a word list into its rules", dictionaryOf(QByteArray("\x07", 1), QByteArray(1, '\x20')),
         "its word lists run past the start of its rules at byte 1033"},
        {"its header alone", dictionaryOf({}).left(1032), "it is cut short: 1032 bytes"},
    };
    // An empty string means no damage. Other offsets: 1032 is the first rules byte, 1033 the next,
    // and a one-byte first list moves the rules' start to 1033.
    for (const auto &c : cases)
        EXPECT_EQ(tts_plugin::espeakDictionaryDamage(c.contents.toStdString()), c.damage) << c.what;
}

TEST(TtsUtf16Positions, CharactersFromOneBecomeUnitsFromZero)
{
    // span takes a 1-based character position and count and answers 0-based UTF-16 loc and len.
    // Position 2 with length 3 covers 😀, b and 𠀀: loc 1, len 2 + 1 + 2 = 5.
    const tts_plugin::Utf16Positions positions(QStringLiteral("a😀b𠀀"));
    EXPECT_EQ(positions.characterCount(), 4);
    EXPECT_EQ(positions.utf16Length(), 6);
    struct Row {
        int position, length, loc, len;
    };
    const Row rows[] = {
        {1, 1, 0, 1}, {2, 1, 1, 2}, {3, 1, 3, 1}, {4, 1, 4, 2}, {2, 3, 1, 5},
        {4, 9, 4, 2}, // clamped to the text
        {5, 1, 0, 0}, {0, 1, 0, 0}, {1, 0, 0, 0}, // outside, or empty
    };
    for (const Row &row : rows) {
        const auto span = positions.span(row.position, row.length);
        EXPECT_EQ(span.loc, row.loc) << row.position << "," << row.length;
        EXPECT_EQ(span.len, row.len) << row.position << "," << row.length;
    }
}

// ---- Through the channel, with the host's codec and queue ------------------------------------

class TtsChannelTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The factory is set before registering, so the bridge's engine plays into an
        // immediate-mode output.
        tts_plugin::TtsengineBridge::setOutputFactory([] {
            return std::make_unique<NullAudioOutput>(NullAudioOutput::Mode::Immediate);
        });
        host = std::make_unique<host::HostContext>();
        tts_plugin::TtsengineBridge::RegisterWithRegistrar(&host->registrar());
        recorder = std::make_unique<EventRecorder>(host->messenger(), "tts_plugin");
    }

    void TearDown() override
    {
        testing::internal::CaptureStdout();
        // The host goes before the factory is cleared, and clearing it keeps later tests from
        // inheriting it.
        host.reset();
        testing::internal::GetCapturedStdout();
        tts_plugin::TtsengineBridge::setOutputFactory({});
    }

    MethodResponse callTts(const std::string &method, Value argument = {})
    {
        // Whatever the plugin prints during a call is captured and dropped.
        testing::internal::CaptureStdout();
        MethodResponse response = call(host->messenger(), "tts_plugin", method, std::move(argument));
        testing::internal::GetCapturedStdout();
        return response;
    }

    std::unique_ptr<host::HostContext> host;
    std::unique_ptr<EventRecorder> recorder;
};

TEST_F(TtsChannelTest, MethodsAnswerIntegersAndOtherNamesAreNotImplemented)
{
    struct Row {
        const char *method;
        Value argument;
        Value answer;
    };
    // A double and an integer rate are both taken. An unknown voice still answers 1 over the
    // channel, and pause, resume and stop answer 0 with nothing playing.
    const Row rows[] = {
        {"setRate", ValueMap{{"rate", 10.0}}, 1},
        {"setRate", ValueMap{{"rate", -4}}, 1},
        {"setVoice", ValueMap{{"identifier", "cmn"}}, 1},
        {"setVoice", ValueMap{{"identifier", "tingting"}}, 1},
        {"pause", ValueMap{}, 0}, // nothing is playing
        {"resume", ValueMap{}, 0},
        {"stop", ValueMap{}, 0},
        {"play", ValueMap{{"text", "好"}}, 1},
    };
    for (const Row &row : rows) {
        MethodResponse response = callTts(row.method, row.argument);
        EXPECT_EQ(response.kind, Kind::Success) << row.method << ": " << describe(response);
        EXPECT_EQ(response.value, row.answer) << row.method << ": " << describe(response);
    }
    MethodResponse version = callTts("getPlatformVersion");
    ASSERT_TRUE(version.value.asString()) << describe(version);
    EXPECT_TRUE(version.value.asString()->starts_with("Linux ")) << describe(version);
    // Method names are matched exactly, so a change of letter case or an unknown name gives
    // NotImplemented.
    for (const char *name : {"Play", "speak", "playX", "getavailablevoices"})
        EXPECT_EQ(callTts(name, ValueMap{}).kind, Kind::NotImplemented) << name;
}

TEST_F(TtsChannelTest, ArgumentsOfTheWrongKindGetAnError)
{
    struct Row {
        const char *method;
        Value argument;
    };
    // Covers a null argument, a missing key, a value of the wrong kind, a NaN rate and an argument
    // that is not a map.
    const Row rows[] = {
        {"play", Value()},
        {"play", ValueMap{}},
        {"play", ValueMap{{"text", 5}}},
        {"setRate", ValueMap{{"rate", "fast"}}},
        {"setRate", ValueMap{}},
        {"setRate", ValueMap{{"rate", std::numeric_limits<double>::quiet_NaN()}}},
        {"setVoice", ValueMap{{"identifier", 5}}},
        {"setVoice", "cmn"},
    };
    for (const Row &row : rows) {
        MethodResponse response = callTts(row.method, row.argument);
        EXPECT_EQ(response.kind, Kind::Error)
            << row.method << " " << row.argument.debugString() << ": " << describe(response);
    }
    // None of them started anything.
    test_support::spinUntil([] { return false; }, 50);
    EXPECT_TRUE(recorder->events().empty());
}

TEST_F(TtsChannelTest, EventsArriveAsOnEventMapsOnTheUiThread)
{
    // The emoji takes two UTF-16 units, making the utterance 6 units long, which bounds loc + len
    // below.
    const std::string utterance = "你好😀世界";
    ASSERT_EQ(callTts("play", ValueMap{{"text", utterance}}).value, Value(1));
    ASSERT_TRUE(test_support::spinUntil([&] {
        const auto &seen = recorder->events();
        // Only onComplete carries "finished", so this waits for the end.
        return !seen.empty() && seen.back().call.arguments.asMap()->find(std::string_view("finished"));
    }, 20000));
    const std::vector<Value> arguments = recorder->onEventArguments();
    ASSERT_GE(arguments.size(), 2u);
    for (std::size_t i = 0; i + 1 < arguments.size(); ++i) {
        const ValueMap &event = *arguments[i].asMap();
        EXPECT_EQ(entryText(event, "eventName"), "willSpeakWord");
        EXPECT_EQ(entryText(event, "string"), utterance);
        EXPECT_GE(entryNumber(event, "loc"), 0);
        EXPECT_LE(entryNumber(event, "loc") + entryNumber(event, "len"), 6);
    }
    // The final map must hold exactly these two entries and nothing else.
    EXPECT_EQ(arguments.back(), Value(ValueMap{{"eventName", "onComplete"}, {"finished", 1}}));

    MethodResponse voices = callTts("getAvailableVoices");
    ASSERT_TRUE(voices.value.asList()) << describe(voices);
    EXPECT_EQ(voices.value.asList()->front(),
              Value(ValueMap{{"identifier", "cmn"}, {"language", "cmn"}}));
}

} // namespace
