#include "LoopbackServer.h"
#include "ShownToasts.h"
#include "SpeechEngineHarness.h"
#include "WidgetViewHost.h"

#include "base/network/RequestAuthUtil.h"
#include "base/user/UserInfoService.h"
#include "base/widget/AlertUtils.h"
#include "base/widget/ToastUtils.h"
#include "business/home/main/modules/speech/SpeechSettings.h"
#include "business/home/main/base/model/BookDataModel.h"
#include "business/home/main/modules/reader/viewModel/ReaderDataInterface.h"
#include "business/home/main/modules/reader/viewModel/ReaderViewModelInterface.h"
#include "business/home/main/modules/speech/viewModel/SpeechViewModel.h"
#include "business/home/main/modules/speech/viewModel/SpeechViewModelEvent.h"
#include "business/voice/core/VoiceService.h"
#include "business/voice/list/VoiceListService.h"
#include "framework/bind/BusinessDelegator.h"
#include "framework/core/BasePageState.h"
#include "framework/core/PageManager.h"
#include "fakes/FakeWindowManager.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace speech_harness;
using Chapters = QList<QList<QStringList>>; // chapter -> paragraph -> sentence texts

// A book tree from texts; the reading position is chapter 0, paragraph 0, sentence 0.
std::shared_ptr<BookDataModel> makeBook(const Chapters &chapters, const QString &name = QStringLiteral("book.txt"))
{
    BookInfoModel::ChapterList infos;
    QList<std::shared_ptr<ChapterDataModel>> chapterData;
    QList<std::shared_ptr<ParagraphDataModel>> all;
    for (int c = 0; c < chapters.size(); ++c) {
        auto info = std::make_shared<ChapterInfoModel>();
        info->index = c;
        info->name = QStringLiteral("c%1").arg(c);
        infos.append(info);
        auto chapter = std::make_shared<ChapterDataModel>();
        for (int p = 0; p < chapters[c].size(); ++p) {
            auto paragraph = std::make_shared<ParagraphDataModel>();
            paragraph->bookParagraphIndex = int(all.size());
            for (int s = 0; s < chapters[c][p].size(); ++s)
                paragraph->sentenceList.append(
                    SentenceDataModel(info, p, paragraph->bookParagraphIndex, s, chapters[c][p][s]));
            chapter->paragraphList.append(paragraph);
            all.append(paragraph);
        }
        chapterData.append(chapter);
    }
    auto info = std::make_shared<BookInfoModel>(BookInfoModel::Init{
        .name = name, .chapterList = infos, .chapterIndex = 0, .paragraphIndex = 0, .sentenceIndex = 0});
    return std::make_shared<BookDataModel>(info, chapterData, all);
}

// The reader and its data as the controller meets them: the tree, whether the spoken sentence
// is on screen, the spoken sentences; it writes the speech position as the reader does (unless
// told not to, as before the reader first drew) and records every speech event.
class Neighbours : public BaseChangeNotifier,
                   public ReaderDataInterface,
                   public ReaderViewModelInterface,
                   public SpeechViewModelEvent {
public:
    std::shared_ptr<BookDataModel> book;
    bool followSpeech = true;
    bool speakingVisible = true;
    bool loading = false;
    bool lackedMemory = false;
    QList<SentenceDataModel> spoken;
    QStringList events;

    std::shared_ptr<BookInfoModel> getCurrentReadBookInfo() const override { return book ? book->bookInfo : nullptr; }
    std::shared_ptr<BookDataModel> getCurrentReadBookData() const override { return book; }
    void updateFilterParagraphData(const QList<std::shared_ptr<ParagraphDataModel>> &, bool) override {}
    bool isReading() const override { return book != nullptr; }
    bool isLoading() const override { return loading; }
    bool isRendered() const override { return true; }
    bool openingLackedMemory(const std::shared_ptr<BookInfoModel> &) const override { return lackedMemory; }

    void scrollToParagraph(std::shared_ptr<ParagraphDataModel>) override {}
    QList<SentenceDataModel> speakingSentences() const override { return spoken; }
    bool isSpeakingSentenceVisible() const override { return speakingVisible; }

    void onSpeakingSentenceChanged(const QStringList &texts, const QList<SentenceDataModel> &sentences) override
    {
        EXPECT_EQ(texts.size(), sentences.size());
        events << (texts.isEmpty() ? QStringLiteral("sentence:-") : QStringLiteral("sentence:") + texts.join('|'));
        spoken = sentences;
        if (followSpeech && !sentences.isEmpty() && book) {
            const SentenceDataModel &s = sentences.first();
            book->bookInfo->speechChapterIndex = *s.chapterInfo()->index;
            book->bookInfo->speechParagraphIndex = s.chapterParagraphIndex();
            book->bookInfo->speechSentenceIndex = s.sentenceIndex();
        }
    }
    void onSpeakingStateChanged(TTSPlayerState state) override
    {
        events << QStringLiteral("state:") + ttsPlayerStateText(state).section('.', 1);
    }
    void onSpeakingRateChanged(double rate) override { events << QStringLiteral("rate:%1").arg(rate); }

    QStringList takeEvents()
    {
        QStringList taken = events;
        events.clear();
        return taken;
    }
};

const ValueMap kVoiceCmn{{"identifier", "cmn"}, {"language", "cmn"}};
const ValueMap kVoicePinyin{{"identifier", "cmn-Latn-pinyin"}, {"language", "cmn"}};

class SpeechViewModelTest : public ::testing::Test {
protected:
    EngineWorld world;
    BasePageState toastContext;
    Neighbours neighbours;
    std::unique_ptr<SpeechViewModel> speech;
    bool failSetVoice = false;

    void SetUp() override
    {
        UserInfoService::resetForTests();
        VoiceService::resetForTests();
        // Nothing listens there: the catalogue fetch fails at once, as it does offline.
        RequestAuthUtil::instance().apiBaseUrl = QStringLiteral("http://127.0.0.1:9/");
        // Toasts of earlier tests, said with no page to show them, wait in the shared queue.
        ToastUtils::fToast().clear();
        ToastUtils::injectContext(&toastContext);
        world.tts.answerWith([this](const MethodCall &call) {
            if (call.method == "getAvailableVoices")
                return host::MethodResponse::success(host::ValueList{kVoiceCmn, kVoicePinyin});
            if (call.method == "setVoice" && failSetVoice)
                return host::MethodResponse::error("voice", "no such voice");
            return host::MethodResponse::success(ValueMap{});
        });
        speech = std::make_unique<SpeechViewModel>(world.engine.get());
        BusinessDelegator::create()->init({speech.get(), &neighbours});
        // The start-up choice: the system voice, once the catalogue fetch has ended.
        ASSERT_TRUE(test_support::spinUntil([&] { return speech->speaker() != nullptr; }));
        world.settle();
        neighbours.takeEvents();
    }

    void TearDown() override
    {
        speech.reset();
        ToastUtils::fToast().clear();
        ToastUtils::injectContext(nullptr);
        VoiceService::resetForTests();
        UserInfoService::resetForTests();
    }

    void open(const Chapters &chapters) { neighbours.book = makeBook(chapters); }

    // Waits for the synthesiser to be given its `count`th text, and lets the state settle.
    QString waitForPlay(std::size_t count)
    {
        EXPECT_TRUE(world.waitForCalls("play", count));
        world.settle();
        const QStringList played = world.playedTexts();
        return played.size() >= int(count) ? played.at(int(count) - 1) : QString();
    }

    // The synthesiser speaks the current utterance to its end.
    void finishUtterance(const QString &utterance)
    {
        world.word(0, 1, utterance);
        world.complete();
        world.settle();
    }

    QString toastShown() const { return ToastUtils::fToast().showing() ? ToastUtils::fToast().message() : QString(); }
};

TEST_F(SpeechViewModelTest, StartsAtTheCurrentPositionOrAtTheGivenSentence)
{
    struct Case {
        const char *name;
        // Speech position (chapter, paragraph, sentence), or none for the reading position.
        std::optional<std::array<int, 3>> speechAt;
        std::optional<std::array<int, 3>> from;
        QString firstPlayed;
    };
    const Chapters book = {{{"甲一。", "甲二。"}, {"甲三。"}}, {{"乙一。"}, {"乙二。", "乙三。"}}};
    const Case cases[] = {
        // Sentences of a paragraph are spoken with a space between them, paragraphs with a blank line.
        {"reading position", std::nullopt, std::nullopt, "甲一。 甲二。\n\n甲三。"},
        {"speech position wins", std::array{1, 1, 0}, std::nullopt, "乙二。 乙三。"},
        {"a given sentence wins", std::array{0, 0, 0}, std::array{1, 1, 1}, "乙三。"},
    };
    std::size_t plays = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        open(book);
        if (c.speechAt) {
            neighbours.book->bookInfo->speechChapterIndex = (*c.speechAt)[0];
            neighbours.book->bookInfo->speechParagraphIndex = (*c.speechAt)[1];
            neighbours.book->bookInfo->speechSentenceIndex = (*c.speechAt)[2];
        }
        if (c.from) {
            // A copy, as the reader's menu hands over: found by its place, not its address.
            const SentenceDataModel copy = neighbours.book->chapterDataList[(*c.from)[0]]
                                               ->paragraphList[(*c.from)[1]]
                                               ->sentenceList[(*c.from)[2]];
            speech->speech(&copy);
        } else {
            speech->speech();
        }
        EXPECT_EQ(waitForPlay(++plays), c.firstPlayed);
        EXPECT_EQ(speech->state(), TTSPlayerState::playing);
        speech->stop();
        world.settle();
    }
}

TEST_F(SpeechViewModelTest, TheReaderHearsTheSpokenSentenceAndEveryStateInOrder)
{
    open({{{"第一句。", "第二句。"}}});
    speech->speech();
    const QString utterance = waitForPlay(1);
    world.word(0, 1, utterance);
    world.word(int(utterance.indexOf(QStringLiteral("第二句。"))), 1, utterance);
    speech->changeState(); // pause
    world.settle();
    speech->changeState(); // resume: the spoken sentence is on screen
    world.settle();
    speech->stop();
    world.settle();
    EXPECT_EQ(neighbours.events, (QStringList{
                                     "sentence:-",                  // the stop before starting
                                     "sentence:第一句。", "state:loading", "state:playing",
                                     "sentence:第一句。",            // announced again when playing
                                     "sentence:第二句。",            // the synthesiser's word
                                     "state:paused", "sentence:-", "sentence:-",
                                     // the player's report, then the engine's own resume
                                     "state:playing", "sentence:第二句。", "sentence:第二句。",
                                     "state:stopped", "sentence:-"}))
        << neighbours.events.join(' ').toStdString();
    EXPECT_EQ(callsOf(world.tts, "pause").size(), 1u);
    EXPECT_EQ(callsOf(world.tts, "resume").size(), 1u);
}

TEST_F(SpeechViewModelTest, AChapterSpokenToItsEndGoesOnIntoTheNextAndTheLastOneStops)
{
    open({{{"第一章。"}}, {{"第二章。"}}});
    speech->speech();
    finishUtterance(waitForPlay(1));
    EXPECT_EQ(waitForPlay(2), QStringLiteral("第二章。"));
    EXPECT_EQ(*neighbours.book->bookInfo->speechChapterIndex, 1);
    finishUtterance(QStringLiteral("第二章。"));
    EXPECT_EQ(speech->state(), TTSPlayerState::stopped);
    EXPECT_EQ(world.playedTexts().size(), 2);
}

TEST_F(SpeechViewModelTest, UnspeakableChaptersArePassedOverOnceAndNeverLoopedOn)
{
    struct Case {
        const char *name;
        Chapters book;
        bool readerFollows;
        QStringList played;
    };
    const Case cases[] = {
        // The reader never moves the speech position into a chapter with nothing to speak:
        // going on from there must not hand the same chapter over again and again.
        {"skipped between speakable ones", {{{"开头。"}}, {{"123。"}}, {{"……", "4 5 6"}}, {{"结尾。"}}}, true,
         {"开头。", "结尾。"}},
        {"before the reader first drew", {{{"开头。"}}, {{"123。"}}, {{"结尾。"}}}, false, {"开头。", "结尾。"}},
        {"at the end of the book", {{{"开头。"}}, {{"123。"}}, {{"。。"}}}, true, {"开头。"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const int before = int(world.playedTexts().size());
        open(c.book);
        neighbours.followSpeech = c.readerFollows;
        speech->speech();
        for (int i = 0; i < c.played.size(); ++i) {
            const QString utterance = waitForPlay(std::size_t(before + i + 1));
            EXPECT_EQ(utterance, c.played[i]);
            finishUtterance(utterance);
        }
        EXPECT_EQ(speech->state(), TTSPlayerState::stopped);
        EXPECT_EQ(int(world.playedTexts().size()), before + c.played.size());
    }
}

// A press that finds nothing to speak from where speech stands to the end of the book (digits and
// punctuation only, which the splitter passes over) says so instead of doing nothing, and speech
// stays stopped; a later chapter with text is spoken without a word.
TEST_F(SpeechViewModelTest, APressWithNothingToSpeakSaysSo)
{
    const QString nothingInChapter = QString::fromUtf16(SpeechViewModel::kNothingInChapterToast);
    const QString nothingAfterHere = QString::fromUtf16(SpeechViewModel::kNothingAfterHereToast);
    struct Case {
        const char *name;
        Chapters book;
        std::optional<std::array<int, 3>> speechAt; // else the reading position, the first sentence
        QStringList played;
        QString toast;
    };
    const Case cases[] = {
        {"a book of digits and punctuation", {{{"123。", "4，5！"}, {"……"}}}, std::nullopt, {}, nothingInChapter},
        {"every chapter so", {{{"1。"}}, {{"2。"}}}, std::nullopt, {}, nothingInChapter},
        {"a later chapter with text", {{{"1。"}}, {{"第二章。"}}}, std::nullopt, {"第二章。"}, QString()},
        {"nothing after the sentence speech stands at", {{{"开头。", "2。"}}}, std::array{0, 0, 1}, {},
         nothingAfterHere},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ToastUtils::fToast().clear();
        const int before = int(world.playedTexts().size());
        open(c.book);
        if (c.speechAt) {
            neighbours.book->bookInfo->speechChapterIndex = (*c.speechAt)[0];
            neighbours.book->bookInfo->speechParagraphIndex = (*c.speechAt)[1];
            neighbours.book->bookInfo->speechSentenceIndex = (*c.speechAt)[2];
        }
        speech->onFloatButtonClick();
        for (int i = 0; i < c.played.size(); ++i)
            EXPECT_EQ(waitForPlay(std::size_t(before + i + 1)), c.played[i]);
        world.settle();
        EXPECT_EQ(toastShown(), c.toast);
        EXPECT_EQ(int(world.playedTexts().size()), before + c.played.size());
        EXPECT_EQ(speech->state(), c.played.isEmpty() ? TTSPlayerState::stopped : TTSPlayerState::playing);
        speech->stop();
        world.settle();
    }
}

TEST_F(SpeechViewModelTest, ABookWithNothingSpeakableStopsAfterOneRound)
{
    Chapters book;
    for (int c = 0; c < 3000; ++c)
        book.append({{QStringLiteral("%1。").arg(c)}});
    open(book);
    // Each chapter is handed over once, without one nested call per chapter.
    speech->speech();
    world.settle();
    EXPECT_EQ(speech->state(), TTSPlayerState::stopped);
    EXPECT_TRUE(world.playedTexts().isEmpty());
    // From the middle: only the chapters after it are tried.
    neighbours.book->bookInfo->chapterIndex = 2999;
    speech->speech();
    world.settle();
    EXPECT_EQ(speech->state(), TTSPlayerState::stopped);
}

TEST_F(SpeechViewModelTest, PlayPauseByButtonAndShortcutResumesOnlyWhileTheSentenceIsOnScreen)
{
    struct Case {
        const char *name;
        bool byShortcut;
        bool visible;
        bool resumed;
    };
    const Case cases[] = {
        {"button, sentence on screen", false, true, true},
        {"shortcut, sentence on screen", true, true, true},
        {"button, scrolled away", false, false, false},
        {"shortcut, scrolled away", true, false, false},
    };
    open({{{"第一句。"}, {"第二句。"}}});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto toggle = [&] {
            if (c.byShortcut)
                speech->shortcutKeyDown({QStringLiteral("49")});
            else
                speech->onFloatButtonClick();
            world.settle();
        };
        neighbours.book->bookInfo->speechChapterIndex.reset();
        const std::size_t plays = world.playedTexts().size();
        toggle();
        waitForPlay(plays + 1);
        EXPECT_EQ(speech->state(), TTSPlayerState::playing);
        const QString utterance = world.playedTexts().last();
        world.word(int(utterance.indexOf(QStringLiteral("第二句。"))), 1, utterance);

        toggle();
        EXPECT_EQ(speech->state(), TTSPlayerState::paused);
        const std::size_t resumes = callsOf(world.tts, "resume").size();
        neighbours.speakingVisible = c.visible;
        toggle();
        if (c.resumed) {
            EXPECT_EQ(callsOf(world.tts, "resume").size(), resumes + 1);
            EXPECT_EQ(world.playedTexts().size(), plays + 1);
        } else {
            // Starts again where speech stood: the second sentence.
            EXPECT_EQ(waitForPlay(plays + 2), QStringLiteral("第二句。"));
            EXPECT_EQ(callsOf(world.tts, "resume").size(), resumes);
        }
        EXPECT_EQ(speech->state(), TTSPlayerState::playing);
        speech->stop();
        world.settle();
        neighbours.speakingVisible = true;
    }
}

TEST_F(SpeechViewModelTest, RateStepsStayWithinHalfAndDoubleAndAreStoredPerVoice)
{
    struct Case {
        double from;
        bool up;
        double to;
    };
    const Case cases[] = {
        {1.0, true, 1.2}, {1.8, true, 2.0}, {2.0, true, 2.0}, {0.9, true, 1.0}, {0.95, true, 1.05},
        {1.0, false, 0.9}, {1.2, false, 1.0}, {1.1, false, 0.9}, {0.6, false, 0.5}, {0.5, false, 0.5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << (c.up ? " up" : " down"));
        speech->setRate(c.from);
        neighbours.takeEvents();
        speech->shortcutKeyDown(c.up ? QStringList{"55", "126"} : QStringList{"55", "125"});
        EXPECT_DOUBLE_EQ(speech->speaker()->rate, c.to);
        EXPECT_EQ(neighbours.takeEvents(), QStringList{QStringLiteral("rate:%1").arg(c.to)});
        EXPECT_EQ(Preferences::instance().getDouble(TTSService::rateKey(*speech->speaker())), c.to);
    }
    // The slider's value is taken as it is and reported to nobody.
    speech->setRate(1.37);
    EXPECT_TRUE(neighbours.takeEvents().isEmpty());
    EXPECT_DOUBLE_EQ(speech->speaker()->rate, 1.37);
}

TEST_F(SpeechViewModelTest, SwitchingTheSpeakerRestartsActiveSpeechWithTheNewVoiceOnly)
{
    ASSERT_EQ(speech->speakers().size(), 2);
    EXPECT_EQ(speech->speaker()->id, QStringLiteral("cmn"));
    open({{{"第一句。"}, {"第二句。"}}});

    // While speaking: stopped, then spoken again at the current position with the new voice.
    speech->speech();
    const QString first = waitForPlay(1);
    world.word(int(first.indexOf(QStringLiteral("第二句。"))), 1, first);
    speech->selectSpeaker(nullptr, speech->speakers().at(1));
    EXPECT_EQ(waitForPlay(2), QStringLiteral("第二句。"));
    EXPECT_EQ(textArgument(callsOf(world.tts, "setVoice").back(), "identifier"), QStringLiteral("cmn-Latn-pinyin"));
    EXPECT_EQ(Preferences::instance().getString(SpeechViewModel::kSelectedSpeakerIDKey),
              QStringLiteral("cmn-Latn-pinyin"));
    EXPECT_EQ(speech->state(), TTSPlayerState::playing);

    // While paused: stopped and left so.
    speech->changeState();
    EXPECT_EQ(speech->state(), TTSPlayerState::paused);
    speech->selectSpeaker(nullptr, speech->speakers().at(0));
    world.settle();
    EXPECT_EQ(speech->state(), TTSPlayerState::stopped);
    EXPECT_EQ(world.playedTexts().size(), 2);
    EXPECT_EQ(speech->speaker()->id, QStringLiteral("cmn"));
}

TEST_F(SpeechViewModelTest, FailuresStopSpeechAndEndInAToastUnlessTheServerAsksForSilence)
{
    struct Case {
        int code;
        QString message;
        QString toast;
    };
    const Case cases[] = {
        {-2, QStringLiteral("播放错误"), QStringLiteral("播放错误(-2)")},
        {10000, QStringLiteral("未知错误"), QStringLiteral("未知错误(10000)")},
        {SpeechViewModel::kErrorSilent, QStringLiteral("静默"), QString()},
    };
    open({{{"第一句。"}}});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        ToastUtils::fToast().clear();
        speech->speech();
        waitForPlay(world.playedTexts().size() + 1);
        world.engine->onSpeakFailed(c.code, c.message);
        world.settle();
        EXPECT_EQ(speech->state(), TTSPlayerState::stopped);
        EXPECT_EQ(toastShown(), c.toast);
    }

    // A voice the synthesiser refuses, through the engine itself.
    ToastUtils::fToast().clear();
    failSetVoice = true;
    speech->speech();
    ASSERT_TRUE(test_support::spinUntil([&] { return !toastShown().isEmpty(); }));
    EXPECT_EQ(toastShown(), QStringLiteral("未知错误(10000)"));
    EXPECT_EQ(speech->state(), TTSPlayerState::stopped);
}

// Speech without a sound output: the views see `loading`, not `playing`, the sentence stays
// marked and a toast says why, once while it shows; the button pauses and plays meanwhile, and
// speech goes on at its sentence once the output is back. An error the synthesiser names ends
// speech with a toast of it, and the next start is at the sentence it was on.
TEST_F(SpeechViewModelTest, WithoutASoundOutputSpeechWaitsSaysWhyAndGoesOnAtItsSentence)
{
    const QString noOutput = QString::fromUtf16(SpeechViewModel::kNoSoundOutputToast);
    open({{{"第一句。", "第二句。"}}, {{"第三句。"}}});
    speech->speech();
    const QString utterance = waitForPlay(1);
    world.word(int(utterance.indexOf(QStringLiteral("第二句。"))), 1, utterance);
    world.settle();
    neighbours.takeEvents();

    world.output(false);
    world.settle();
    EXPECT_EQ(speech->state(), TTSPlayerState::loading);
    EXPECT_EQ(neighbours.takeEvents(), QStringList{"state:loading"}) << "the sentence was unmarked";
    world.time.advance(2000);
    EXPECT_EQ(toast_test::shown(), QStringList{noOutput});
    for (int press = 0; press < 2; ++press) {
        SCOPED_TRACE(press == 0 ? "while the toast shows" : "after it went");
        speech->onFloatButtonClick();
        world.settle();
        EXPECT_EQ(speech->state(), TTSPlayerState::paused);
        speech->onFloatButtonClick();
        world.settle();
        EXPECT_EQ(speech->state(), TTSPlayerState::loading) << "played without a sound output";
        world.time.advance(2000);
        EXPECT_EQ(toast_test::shown(), QStringList{noOutput});
        world.time.advance(5000);
        EXPECT_TRUE(toast_test::shown().isEmpty());
    }
    neighbours.takeEvents();
    world.output(true);
    world.settle();
    EXPECT_EQ(speech->state(), TTSPlayerState::playing);
    EXPECT_EQ(neighbours.takeEvents(), (QStringList{"state:playing", "sentence:第二句。"}));
    EXPECT_EQ(world.playedTexts(), QStringList{utterance}) << "the utterance was given again";

    finishUtterance(utterance);
    EXPECT_EQ(waitForPlay(2), QStringLiteral("第三句。"));
    world.error(QStringLiteral("the speech synthesiser failed"));
    world.settle();
    EXPECT_EQ(speech->state(), TTSPlayerState::stopped);
    EXPECT_EQ(toast_test::shown(), QStringList{"播放错误：the speech synthesiser failed(-3)"});
    speech->changeState();
    EXPECT_EQ(waitForPlay(3), QStringLiteral("第三句。"));
}

// An output back within the grace of two seconds is a reconnection, not a loss to tell: speech
// shows `loading` meanwhile and plays on, and no toast says the output is missing (a sink taken
// away and given back while speaking, or a stream reopened at the play after a pause). One
// missing past the grace is told.
TEST_F(SpeechViewModelTest, AnOutputBackWithinTheGraceIsNotToldAndOneStillMissingIs)
{
    const QString noOutput = QString::fromUtf16(SpeechViewModel::kNoSoundOutputToast);
    struct Case {
        const char *name;
        bool lostWhilePaused;
        qint64 backAfterMs; // after the loss, or the play after the pause; -1: not back
        QStringList toasts;  // as the output comes back, or 2100 ms after the loss
    };
    const Case cases[] = {
        {"lost while playing, back just within the grace", false, 1900, {}},
        {"lost while playing, back just past the grace", false, 2100, {noOutput}},
        {"lost during a pause, back as the play reopens it", true, 300, {}},
        {"lost during a pause, back just within the grace", true, 1900, {}},
        {"lost while playing, still missing after the grace", false, -1, {noOutput}},
        {"lost during a pause, still missing after the grace", true, -1, {noOutput}},
    };
    open({{{"第一句。", "第二句。"}}});
    std::size_t plays = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ToastUtils::fToast().clear();
        speech->speech();
        const QString utterance = waitForPlay(++plays);
        world.word(0, 1, utterance);
        world.settle();
        if (c.lostWhilePaused) {
            speech->changeState();
            world.settle();
            world.output(false);
            world.settle();
            EXPECT_EQ(speech->state(), TTSPlayerState::paused);
            speech->changeState();
        } else {
            world.output(false);
        }
        world.settle();
        EXPECT_EQ(speech->state(), TTSPlayerState::loading);
        // A toast told any time before stays on screen past either moment.
        world.time.advance(c.backAfterMs >= 0 ? c.backAfterMs : 2100);
        EXPECT_EQ(toast_test::shown(), c.toasts);
        if (c.backAfterMs >= 0) {
            world.output(true);
            world.settle();
            EXPECT_EQ(speech->state(), TTSPlayerState::playing);
            world.time.advance(2100);
            EXPECT_EQ(toast_test::shown(), c.toasts) << "told once the output was back";
        }
        speech->stop();
        world.settle();
    }
}

TEST_F(SpeechViewModelTest, ParagraphJumpsCrossChaptersAndStopAtTheEndsOfTheBook)
{
    open({{{"甲一。"}, {"甲二。"}}, {{"乙一。"}, {"乙二。"}}});
    struct Jump {
        std::array<int, 2> at;
        bool next;
        QString first; // first text handed over, empty when nothing happens
    };
    const Jump jumps[] = {
        {{0, 0}, true, "甲二。"},  {{0, 1}, true, "乙一。"}, {{1, 1}, true, ""},
        {{1, 0}, false, "甲二。"}, {{1, 1}, false, "乙一。"}, {{0, 0}, false, ""},
    };
    for (const Jump &j : jumps) {
        SCOPED_TRACE(testing::Message() << j.at[0] << "/" << j.at[1] << (j.next ? " next" : " previous"));
        BookInfoModel &info = *neighbours.book->bookInfo;
        info.speechChapterIndex = j.at[0];
        info.speechParagraphIndex = j.at[1];
        info.speechSentenceIndex = 0;
        const std::size_t plays = world.playedTexts().size();
        speech->shortcutKeyDown({QString::fromLatin1(j.next ? "125" : "126")});
        world.settle();
        if (j.first.isEmpty()) {
            EXPECT_EQ(world.playedTexts().size(), plays);
        } else {
            EXPECT_TRUE(waitForPlay(plays + 1).startsWith(j.first));
        }
        speech->stop();
        world.settle();
    }
}

TEST_F(SpeechViewModelTest, AFilterChangeWhilePlayingRemembersTheSpokenSentenceUntilTheChapterChanges)
{
    open({{{"第一句。"}, {"第二句。"}}});
    speech->speech();
    const QString utterance = waitForPlay(1);
    world.word(int(utterance.indexOf(QStringLiteral("第二句。"))), 1, utterance);
    speech->textFilterUpdate();
    world.settle();
    EXPECT_EQ(speech->state(), TTSPlayerState::stopped);
    ASSERT_TRUE(speech->pendingSentences().has_value());

    // The reading position is elsewhere; play starts at the remembered sentence.
    neighbours.book->bookInfo->speechChapterIndex.reset();
    speech->changeState();
    EXPECT_EQ(waitForPlay(2), QStringLiteral("第二句。"));
    speech->stop();
    world.settle();

    speech->onChapterChanged(neighbours.book->bookInfo);
    EXPECT_FALSE(speech->pendingSentences().has_value());
    neighbours.book->bookInfo->speechChapterIndex.reset();
    speech->changeState();
    EXPECT_EQ(waitForPlay(3), QStringLiteral("第一句。\n\n第二句。"));
}

// An import overwrites the book being read: its text is gone, and the next start reads the new
// text from its beginning, whatever speech was doing.
TEST_F(SpeechViewModelTest, ABookReplacedUnderItsNameEndsItsSpeechAndTheNewOneStartsAtItsBeginning)
{
    enum class Before { playing, paused, filterChanged };
    struct Case {
        const char *name;
        Before before;
    };
    const Case cases[] = {
        {"playing", Before::playing},
        {"paused", Before::paused},
        {"stopped by a filter change, its sentence remembered", Before::filterChanged},
    };
    std::size_t plays = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        neighbours.book = makeBook({{{"旧一。"}, {"旧二。"}}}, QStringLiteral("x.txt"));
        speech->onBookInfoUpdate(neighbours.book->bookInfo);
        speech->speech();
        const QString utterance = waitForPlay(++plays);
        world.word(int(utterance.indexOf(QStringLiteral("旧二。"))), 1, utterance);
        world.settle();
        if (c.before == Before::paused)
            speech->changeState();
        else if (c.before == Before::filterChanged)
            speech->textFilterUpdate();
        world.settle();

        speech->bookRemoved();
        world.settle();
        EXPECT_EQ(speech->state(), TTSPlayerState::stopped);
        EXPECT_TRUE(neighbours.spoken.isEmpty());

        neighbours.book = makeBook({{{"新一。"}, {"新二。"}}}, QStringLiteral("x.txt"));
        speech->onBookInfoUpdate(neighbours.book->bookInfo);
        speech->changeState();
        EXPECT_EQ(waitForPlay(++plays), QStringLiteral("新一。\n\n新二。"));
        speech->stop();
        world.settle();
    }
}

TEST_F(SpeechViewModelTest, TheButtonWithoutABookAsksForAnImport)
{
    speech->onFloatButtonClick();
    EXPECT_EQ(toastShown(), QStringLiteral("请先导入书籍"));
    EXPECT_TRUE(speech->importPending());
    EXPECT_EQ(speech->state(), TTSPlayerState::stopped);
    EXPECT_TRUE(world.playedTexts().isEmpty());
}

// The book made current has no text while the reader holds another book's tree, or none (the
// current book is still opening, or its copy cannot be read): neither the button, the shortcut nor
// the mini window's toggle speaks the other book, and each says why instead (the button asks for
// no import either). Once the book's own tree is there, it is spoken.
TEST_F(SpeechViewModelTest, OnlyTheBookShownIsSpokenAndWithoutItsTextSpeechSaysWhy)
{
    const auto other = makeBook({{{"另一本书。"}}}, QStringLiteral("other.txt"));
    neighbours.book = other;
    speech->onBookInfoUpdate(other->bookInfo);
    const auto shown = makeBook({{{"这本书。"}}}, QStringLiteral("这本书.txt"));
    speech->onBookInfoUpdate(shown->bookInfo);
    const QString unreadable = QStringLiteral("书籍《这本书》的文件无法读取, 无法朗读");
    struct Case {
        const char *what;
        std::shared_ptr<BookDataModel> held;
        bool loading;
        std::function<void()> press;
        QString toast;
        bool lackedMemory = false;
    };
    const std::function<void()> button = [&] { speech->onFloatButtonClick(); };
    const std::function<void()> shortcut = [&] { speech->shortcutKeyDown({QStringLiteral("49")}); };
    const std::function<void()> toggle = [&] { speech->changeState(); };
    const Case cases[] = {
        {"the button while the book opens", other, true, button, QStringLiteral("书籍加载中, 请稍候")},
        {"the button after its opening failed, the other tree still held", other, false, button, unreadable},
        {"the button after its opening failed", nullptr, false, button, unreadable},
        {"the shortcut", other, false, shortcut, unreadable},
        {"the mini window's toggle", nullptr, false, toggle, unreadable},
        {"the button after its opening ran out of memory", nullptr, false, button,
         QStringLiteral("内存不足, 无法朗读书籍《这本书》"), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ToastUtils::fToast().clear();
        neighbours.book = c.held;
        neighbours.loading = c.loading;
        neighbours.lackedMemory = c.lackedMemory;
        c.press();
        world.settle();
        EXPECT_EQ(toastShown(), c.toast);
        EXPECT_EQ(speech->state(), TTSPlayerState::stopped);
        EXPECT_TRUE(world.playedTexts().isEmpty()) << world.playedTexts().join('|').toStdString();
        EXPECT_FALSE(speech->importPending()) << "the button asked for an import";
    }

    neighbours.book = shown;
    neighbours.loading = false;
    neighbours.lackedMemory = false;
    speech->onFloatButtonClick();
    EXPECT_EQ(waitForPlay(1), QStringLiteral("这本书。"));
}

TEST_F(SpeechViewModelTest, ADroppedControllerIsHeardFromNoMore)
{
    VoiceService &voices = VoiceService::instance();
    EXPECT_TRUE(voices.hasListener(speech.get()));
    open({{{"第一句。"}}});
    speech->speech();
    waitForPlay(1);
    speech->dispose();
    EXPECT_FALSE(voices.hasListener(speech.get()));
    // The engine's callbacks and the voice service reach nothing of it any more.
    world.engine->onSpeakFailed(-2, QStringLiteral("播放错误"));
    speech.reset();
    world.engine->onStateChanged(TTSPlayerState::paused);
    world.engine->onSpeakCompleted();
    voices.selectVoice(voices.allVoices().at(1));
    world.settle();
    EXPECT_TRUE(toastShown().isEmpty());
}

TEST_F(SpeechViewModelTest, LeavingFullScreenWaitsASecondBeforeTheWindowIsMinimised)
{
    FakeWindowManager window;
    PageManager pages(window);
    window.setFullScreenState(true);
    speech->shortcutKeyDown({QStringLiteral("55"), QStringLiteral("4")});
    EXPECT_EQ(window.calls(), QStringList{QStringLiteral("setFullScreen(false)")});
    world.time.advance(SpeechViewModel::kLeaveFullScreenMs - 1);
    EXPECT_EQ(window.calls(), QStringList{QStringLiteral("setFullScreen(false)")});
    world.time.advance(1);
    EXPECT_EQ(window.calls(), (QStringList{QStringLiteral("setFullScreen(false)"), QStringLiteral("minimize()")}));

    // Out of full screen the window is minimised at once.
    window.clearCalls();
    window.setFullScreenState(false);
    speech->shortcutKeyDown({QStringLiteral("55"), QStringLiteral("4")});
    EXPECT_EQ(window.calls(), QStringList{QStringLiteral("minimize()")});
}

// The speaker chosen at start, whichever of the system voices and the catalogue's answer comes
// first, with a server and without one: chosen as soon as the choice is known, the same choice
// in either order, and the rate keys step its rate from then on. The synthesiser's voice list and
// the catalogue's answer wait until the test lets them go.
class SpeechStartSpeakerTest : public ::testing::Test {
protected:
    EngineWorld world;
    loopback::Server catalogue;
    std::unique_ptr<SpeechViewModel> speech;

    void SetUp() override
    {
        UserInfoService::resetForTests();
        VoiceService::resetForTests();
        world.tts.answerWith([](const MethodCall &call) {
            if (call.method == "getAvailableVoices")
                return host::MethodResponse::success(host::ValueList{kVoiceCmn});
            return host::MethodResponse::success(ValueMap{});
        });
        catalogue.setHandler([](const loopback::ReceivedRequest &request) {
            return request.path() == "/v1/book/skuList" ? loopback::Answer::hold() : loopback::Answer::envelope("null");
        });
    }
    void TearDown() override
    {
        speech.reset();
        VoiceService::resetForTests();
        UserInfoService::resetForTests();
        RequestAuthUtil::reset();
    }

    QString chosen() const { return speech && speech->speaker() ? speech->speaker()->id.value_or("-") : QString("none"); }
    void releaseSystemVoices()
    {
        ASSERT_TRUE(test_support::spinUntil([&] { return world.tts.heldCount() == 1; }));
        world.tts.release();
        ASSERT_TRUE(test_support::spinUntil([] { return VoiceService::instance().systemVoicesListed(); }));
    }
    void releaseCatalogue()
    {
        ASSERT_TRUE(test_support::spinUntil([&] { return catalogue.heldCount() == 1; }));
        catalogue.releaseHeld(loopback::Answer::envelope(
            R"({"voiceList":[{"voiceId":"aiqi","voiceName":"艾琪","ttsPlatform":1}]})"));
        ASSERT_TRUE(test_support::spinUntil([] { return VoiceService::instance().catalogueAnswered(); }));
    }
};

TEST_F(SpeechStartSpeakerTest, TheSpeakerIsChosenAsSoonAsItIsKnownWhicheverListComesFirst)
{
    enum class First { systemVoices, catalogue, systemVoicesBeforeTheController };
    struct Case {
        const char *name;
        bool server;
        First first;
        QString stored;
        bool login;
        QString afterFirst; // "none": not chosen yet
        QString afterBoth;
    };
    const Case cases[] = {
        // Without a server the catalogue's attempt ends at once, before anyone listens.
        {"no server, system voices after the controller", false, First::systemVoices, "", false, "cmn", "cmn"},
        {"no server, system voices before the controller", false, First::systemVoicesBeforeTheController, "", false,
         "cmn", "cmn"},
        {"no server, a stored cloud voice", false, First::systemVoices, "aiqi", true, "cmn", "cmn"},
        {"system voices first", true, First::systemVoices, "", false, "cmn", "cmn"},
        {"system voices first, the stored one among them", true, First::systemVoices, "cmn", true, "cmn", "cmn"},
        // The stored voice may come with the catalogue: the choice waits for it.
        {"system voices first, a stored cloud voice", true, First::systemVoices, "aiqi", true, "none", "aiqi"},
        // Without a login a cloud voice is never the start-up choice.
        {"system voices first, a stored cloud voice, logged out", true, First::systemVoices, "aiqi", false, "cmn",
         "cmn"},
        // The system voices lead the list: the first speaker waits for them.
        {"the catalogue first", true, First::catalogue, "", false, "none", "cmn"},
        {"the catalogue first, logged in", true, First::catalogue, "", true, "none", "cmn"},
        {"the catalogue first, a stored cloud voice", true, First::catalogue, "aiqi", true, "aiqi", "aiqi"},
        {"the catalogue first, a stored system voice", true, First::catalogue, "cmn", true, "none", "cmn"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        speech.reset();
        VoiceService::resetForTests();
        RequestAuthUtil::instance().apiBaseUrl = c.server ? catalogue.baseUrl() : QString();
        UserInfoService::instance().isLogin = c.login;
        Preferences::instance().setString(SpeechViewModel::kSelectedSpeakerIDKey, c.stored);
        world.tts.hold("getAvailableVoices");

        if (c.first == First::systemVoicesBeforeTheController) {
            VoiceService::instance();
            ASSERT_NO_FATAL_FAILURE(releaseSystemVoices());
        }
        speech = std::make_unique<SpeechViewModel>(world.engine.get());
        if (c.first == First::catalogue) {
            ASSERT_NO_FATAL_FAILURE(releaseCatalogue());
            EXPECT_FALSE(VoiceService::instance().systemVoicesListed());
        } else if (c.first == First::systemVoices) {
            ASSERT_NO_FATAL_FAILURE(releaseSystemVoices());
            EXPECT_EQ(VoiceService::instance().catalogueAnswered(), !c.server);
        }
        EXPECT_EQ(chosen(), c.afterFirst) << "after the first list";

        if (c.first == First::catalogue) {
            ASSERT_NO_FATAL_FAILURE(releaseSystemVoices());
        } else if (c.server) {
            ASSERT_NO_FATAL_FAILURE(releaseCatalogue());
        }
        EXPECT_EQ(chosen(), c.afterBoth) << "after both";

        // Control+Up steps the chosen speaker's rate.
        speech->shortcutKeyDown({QStringLiteral("55"), QStringLiteral("126")});
        if (!speech->speaker())
            continue;
        EXPECT_DOUBLE_EQ(speech->speaker()->rate, 1.2);
        Preferences::instance().remove(TTSService::rateKey(*speech->speaker()));
    }
}

TEST(SpeechFailureAlertTest, AnAccountProblemOfTheSpeechServiceOpensAnAlertWithTheSupportAddress)
{
    EngineWorld world;
    WidgetViewHost host;
    ASSERT_TRUE(host.load());
    AlertUtils::injectContext(&host.state);
    UserInfoService::resetForTests();
    VoiceService::resetForTests();
    RequestAuthUtil::instance().apiBaseUrl = QStringLiteral("http://127.0.0.1:9/");
    {
        SpeechViewModel speech(world.engine.get());
        world.engine->onSpeakFailed(SpeechViewModel::kErrorAccount, QStringLiteral("账号异常"));
        QQuickItem *dialog = host.find("alertDialog");
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(host.find("alertTitle", dialog)->property("text").toString(), QStringLiteral("请求失败"));
        EXPECT_EQ(host.find("alertContent", dialog)->property("text").toString(),
                  QStringLiteral("听书状态异常, 请联系管理员, 邮箱: ") + SpeechSettings::supportEmail());
        EXPECT_EQ(speech.state(), TTSPlayerState::stopped);
    }
    AlertUtils::injectContext(nullptr);
    VoiceService::resetForTests();
    UserInfoService::resetForTests();
}

TEST(SpeechSettingsTest, TheSupportAddressComesFromTheSettingsFilesTheUsersWinning)
{
    QTemporaryDir dir;
    auto write = [&](const char *name, const QByteArray &text) {
        QFile file(dir.filePath(QString::fromLatin1(name)));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        return file.fileName();
    };
    const QString installed = write("installed.json", R"({"supportEmail": " help@example.org "})");
    const QString user = write("user.json", R"({"supportEmail": "me@example.org"})");
    const QString broken = write("broken.json", "{not json");
    const QString other = write("other.json", R"({"supportEmail": 5})");
    EXPECT_EQ(SpeechSettings::supportEmailFromFiles({installed}), QStringLiteral("help@example.org"));
    EXPECT_EQ(SpeechSettings::supportEmailFromFiles({installed, user}), QStringLiteral("me@example.org"));
    EXPECT_EQ(SpeechSettings::supportEmailFromFiles({installed, broken, other}), QStringLiteral("help@example.org"));
    EXPECT_EQ(SpeechSettings::supportEmailFromFiles({dir.filePath("missing.json")}), QString());
    // The installed file sets one.
    const QString shipped = QFileInfo(QStringLiteral(__FILE__)).absoluteDir().absoluteFilePath(
        QStringLiteral("../../reader_app/settings/settings.json"));
    EXPECT_FALSE(SpeechSettings::supportEmailFromFiles({shipped}).isEmpty());
}

} // namespace
