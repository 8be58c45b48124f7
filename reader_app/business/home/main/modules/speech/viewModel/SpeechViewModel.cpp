/*
 * Drives text-to-speech of the book the reader shows. It builds one chapter's sentences into
 * engine texts, hands them to `TTSService`, and moves on chapter by chapter as the engine reports
 * completion. Engine callbacks are guarded by a weak token; they update the state and send it,
 * along with the spoken sentences and the rate, to every `SpeechViewModelEvent` listener found
 * through the delegator. The speaker list mirrors `VoiceService`, and a choice takes effect once
 * the engine has taken it and it has been saved. The speech button, shortcuts, paragraph jumps,
 * rate steps, the voice-list reminder and book or filter events are all built on the same start,
 * pause and stop primitives.
 */
#include "business/home/main/modules/speech/viewModel/SpeechViewModel.h"

#include "base/network/RequestAuthUtil.h"
#include "base/user/UserInfoService.h"
#include "base/widget/AlertUtils.h"
#include "base/widget/ToastUtils.h"
#include "business/home/main/base/model/BookDataModel.h"
#include "business/home/main/base/model/BookInfoModel.h"
#include "business/home/main/base/shortcut/ShortcutViewModelInterface.h"
#include "business/home/main/modules/chapter/ChapterViewModel.h"
#include "business/home/main/modules/fileManage/FileManageInterface.h"
#include "business/home/main/modules/reader/viewModel/ReaderDataInterface.h"
#include "business/home/main/modules/reader/viewModel/ReaderViewModelInterface.h"
#include "business/home/main/modules/reader/utils/ReaderDot.h"
#include "business/home/main/modules/speech/SpeechDot.h"
#include "business/home/main/modules/speech/SpeechSettings.h"
#include "business/home/main/modules/speech/viewModel/SpeechViewModelEvent.h"
#include "business/voice/core/VoicePlayDemoService.h"
#include "business/voice/core/VoiceService.h"
#include "business/voice/list/VoiceListService.h"
#include "framework/bind/BusinessDelegator.h"
#include "framework/core/Detached.h"
#include "framework/core/PageManager.h"
#include "framework/core/Preferences.h"
#include "framework/core/WindowManager.h"
#include "framework/utils/Console.h"

#include <QPointer>

#include <algorithm>
#include <exception>

namespace {

std::optional<int> chapterIndexOf(const SentenceDataModel &sentence)
{
    // Returns none when the sentence has no chapter info or the chapter has no index.
    const auto chapter = sentence.chapterInfo();
    if (!chapter || !chapter->index)
        return std::nullopt;
    return int(*chapter->index);
}

// The first sentence of the chapter's paragraph, none when either is missing.
std::optional<SentenceDataModel> firstSentence(const std::shared_ptr<BookDataModel> &book, int chapter,
                                               int paragraph)
{
    if (chapter < 0 || chapter >= book->chapterDataList.size() || !book->chapterDataList.at(chapter))
        return std::nullopt;
    const auto &paragraphs = book->chapterDataList.at(chapter)->paragraphList;
    if (paragraph < 0 || paragraph >= paragraphs.size() || !paragraphs.at(paragraph)
        || paragraphs.at(paragraph)->sentenceList.isEmpty())
        return std::nullopt;
    // `std::as_const` reads the first sentence without asking the implicitly shared list to
    // detach.
    return std::as_const(paragraphs.at(paragraph)->sentenceList).first();
}

// The engine's texts of a chapter, one per sentence; `startIndex` becomes the index of `start`'s
// sentence (0 when it is not in the chapter).
TTSService::TextList chapterTexts(const std::shared_ptr<ChapterDataModel> &chapter,
                                  const std::optional<SentenceDataModel> &start, int &startIndex)
{
    // `startIndex` counts texts across every paragraph of the chapter. For example, if paragraph 0
    // has 3 sentences and `start` is the second sentence of paragraph 1, `startIndex` becomes 4.
    // It is left untouched when `start` is absent or not found.
    TTSService::TextList texts;
    if (!chapter)
        return texts;
    for (const auto &paragraph : std::as_const(chapter->paragraphList)) {
        if (!paragraph)
            continue;
        const QList<SentenceDataModel> &sentences = std::as_const(paragraph->sentenceList);
        for (int i = 0; i < sentences.size(); ++i) {
            const SentenceDataModel &sentence = sentences.at(i);
            // The reader hands over copies (filtered or remembered sentences), so the sentence
            // is found by its place in the chapter, not by its address.
            if (start && sentence.chapterParagraphIndex() == start->chapterParagraphIndex()
                && sentence.sentenceIndex() == start->sentenceIndex())
                startIndex = int(texts.size());
            auto piece = std::make_shared<TTSSplitText>();
            piece->text = sentence.content();
            // Points into the paragraph's list, which the lambda below captures and so keeps
            // alive.
            piece->sentence = &sentence;
            // Reads the sentence anew each time: a filter applied meanwhile changes what is still
            // to be spoken. Holding the paragraph keeps the sentence alive.
            piece->refresh = [paragraph, i](TTSSplitText &self) {
                const QList<SentenceDataModel> &list = std::as_const(paragraph->sentenceList);
                // If the paragraph now has fewer sentences than `i`, the piece is left as it was.
                if (i >= list.size())
                    return;
                self.sentence = &list.at(i);
                const QString content = list.at(i).content();
                if (self.text != content) {
                    Console::log(QStringLiteral("[TTS]:speakTextUpdated - ") + self.text
                                 + QStringLiteral(" - ") + content);
                    self.text = content;
                }
            };
            texts.append(piece);
        }
    }
    return texts;
}

QCoro::Task<void> refreshVoices()
{
    // Any exception from the refresh is swallowed here, so the detached task always ends normally.
    try {
        QCoro::Task<VoiceService::VoiceList> refresh = VoiceService::instance().refreshVoiceList();
        co_await std::move(refresh);
    } catch (const std::exception &) {
        // Already logged by the voice service; the settings page keeps the list it has.
    }
}

} // namespace

// A null `engine` falls back to the shared `TTSService` instance. The listener registrations are
// recorded so `_unregister` removes them only once.
SpeechViewModel::SpeechViewModel(TTSService *engine) : _engine(engine ? engine : &TTSService::instance())
{
    UserInfoService::instance().addListener(this);
    VoiceService::instance().addListener(this);
    _registered = true;

    // Picks up voices that were already known before this object started listening, and may choose
    // the first speaker from them.
    onVoiceListUpdated(false);

    // Every engine callback holds only a weak copy of `_callbackToken`. Once `_unregister` resets
    // the token, callbacks still stored in the engine do nothing.
    const std::weak_ptr<int> token = _callbackToken;
    _engine->onSpeakingTextChanged = [this, token](const TTSService::TextList &pieces,
                                                   const std::shared_ptr<TTSSplitText> &) {
        if (!token.expired())
            _updateSpeakingTexts(pieces);
    };
    _engine->onSpeakCompleted = [this, token] {
        if (token.expired())
            return;
        // Reported from inside `speak` when nothing from the start on is speakable: the caller
        // moves on itself, without recursing once per chapter.
        if (_inSpeak) {
            _completedInSpeak = true;
            return;
        }
        // Outside `speak`, a finished chapter moves speech on to the next one.
        _speechNextChapter();
    };
    _engine->onSpeakFailed = [this, token](int code, const QString &message) {
        if (!token.expired())
            _handleSpeechFailed(code, message);
    };
    _engine->onStateChanged = [this, token](TTSPlayerState state) {
        if (!token.expired())
            _updateSpeakingState(state);
    };
    _engine->onOutputMissing = [this, token] {
        if (!token.expired())
            _tellNoSoundOutput();
    };

    // The frame numbers are zero-padded to two digits after a literal "0": `i` = 5 gives
    // `speech_button_005.png`, and `i` = 19 gives `speech_button_019.png`.
    for (int i = 0; i < 20; ++i)
        _buttonFrames << QStringLiteral("assets/images/speechButton/speech_button_0%1.png")
                             .arg(i, 2, 10, QLatin1Char('0'));
    for (int i = 0; i < 24; ++i)
        _playingFrames << QStringLiteral("assets/images/speechButton/speech_button_playing_0%1.png")
                              .arg(i, 2, 10, QLatin1Char('0'));
}

SpeechViewModel::~SpeechViewModel()
{
    _unregister();
}

void SpeechViewModel::dispose()
{
    _unregister();
    BaseChangeNotifier::dispose();
}

void SpeechViewModel::_unregister()
{
    // The token and the timers are dealt with on every call; the listener removal happens only
    // once, guarded by `_registered`.
    _callbackToken.reset();
    _importTimer.stop();
    _fullScreenTimer.stop();
    _buttonCompleteTimer.stop();
    if (!_registered)
        return;
    _registered = false;
    UserInfoService::instance().removeListener(this);
    // The voice service is asked for only if it still exists, so teardown does not create it
    // again.
    if (VoiceService *voices = VoiceService::existing())
        voices->removeListener(this);
}

QString SpeechViewModel::stateName() const
{
    // Keeps what follows the first '.', up to the end: "a.b" gives "b", and a text with no '.'
    // gives an empty string.
    return ttsPlayerStateText(_state).section(QLatin1Char('.'), 1);
}

QString SpeechViewModel::speakerName() const
{
    return _speaker ? _speaker->name.value_or(QString()) : QString();
}

// ---- Speakers ----

void SpeechViewModel::onVoiceListUpdated(bool fromRemote)
{
    (void)fromRemote;
    if (disposed())
        return;
    // The list is rebuilt in full from `allVoices` on every update; the `fromRemote` flag makes no
    // difference.
    _speakers.clear();
    for (const VoiceService::VoicePtr &voice : VoiceService::instance().allVoices())
        _speakers.append(TTSSpeaker::fromVoice(voice));
    notifyListeners();
    // Chosen as soon as the choice is known, whichever list came first: without a server the
    // catalogue's attempt has ended before this view model listens, and the system voices come
    // after it.
    if (!_speaker)
        _initialSpeaker();
}

void SpeechViewModel::_initialSpeaker()
{
    // An empty list means nothing can be chosen yet; a later update calls this again while
    // `_speaker` is still unset.
    if (_speakers.isEmpty())
        return;
    const VoiceService &voices = VoiceService::instance();
    const bool login = UserInfoService::instance().isLogin;
    const QString stored = Preferences::instance().getString(QLatin1String(kSelectedSpeakerIDKey)).value_or(QString());
    std::shared_ptr<TTSSpeaker> chosen;
    for (const auto &candidate : std::as_const(_speakers)) {
        // The stored id is matched only when it is non-empty.
        if (!stored.isEmpty() && candidate->id.value_or(QString()) == stored) {
            chosen = candidate;
            break;
        }
    }
    // A stored cloud voice is not used while logged out; as with no stored match, the first
    // speaker may be used instead.
    if (!chosen || (chosen->platformType != TTSPlatformType::system && !login)) {
        // The first speaker stands in only once the list is whole up to it (the system voices
        // lead it) and the stored voice can no longer come with the catalogue.
        const bool storedMayCome = !chosen && !stored.isEmpty() && login && !voices.catalogueAnswered();
        if (!voices.systemVoicesListed() || storedMayCome)
            return;
        chosen = _speakers.first();
    }
    // The choice goes through `VoiceService`; `_speaker` is set only when `onVoiceSelected`
    // arrives.
    selectSpeaker(nullptr, chosen);
}

void SpeechViewModel::selectSpeaker(QObject *context, std::shared_ptr<TTSSpeaker> speaker)
{
    // A speaker without a voice is ignored.
    if (speaker && speaker->voice)
        VoiceService::instance().selectVoice(speaker->voice, context);
}

void SpeechViewModel::selectSpeakerAt(int index, QObject *context)
{
    // Out-of-range indexes are ignored.
    if (index >= 0 && index < _speakers.size())
        selectSpeaker(context, _speakers.at(index));
}

QVariantList SpeechViewModel::speakerItems() const
{
    QVariantList items;
    for (const std::shared_ptr<TTSSpeaker> &speaker : _speakers) {
        items.append(QVariantMap{{QStringLiteral("id"), speaker->id.value_or(QString())},
                                 {QStringLiteral("name"), speaker->name.value_or(QString())},
                                 {QStringLiteral("image"), _imageOf(speaker)},
                                 {QStringLiteral("current"), _speaker && _speaker->id == speaker->id}});
    }
    return items;
}

QString SpeechViewModel::_imageOf(const std::shared_ptr<TTSSpeaker> &speaker)
{
    if (!speaker || !speaker->voice)
        return {};
    const std::shared_ptr<const VoiceModel> &voice = speaker->voice;
    // A non-empty avatar wins. Otherwise a bundled image is used, named by `localImageKey`, or
    // "system1" when there is none.
    if (voice->avatar && !voice->avatar->isEmpty())
        return *voice->avatar;
    return QStringLiteral("assets/images/voices/") + voice->localImageKey.value_or(QStringLiteral("system1"))
        + QStringLiteral(".png");
}

QString SpeechViewModel::speakerId() const
{
    return _speaker ? _speaker->id.value_or(QString()) : QString();
}

void SpeechViewModel::onVoiceSelected(std::shared_ptr<const VoiceModel> voice)
{
    if (!voice || disposed())
        return;
    // Re-selecting the current speaker's id is ignored, so speech is not restarted for nothing.
    if (!_speaker || voice->voiceId != _speaker->id)
        runDetached(_updateSpeaker(TTSSpeaker::fromVoice(voice)), QStringLiteral("[TTS]:speaker update failed: "));
}

QCoro::Task<void> SpeechViewModel::_updateSpeaker(std::shared_ptr<TTSSpeaker> speaker)
{
    // The coroutine resumes after the engine update, by which time this object may be gone; the
    // `QPointer` detects that.
    const QPointer<SpeechViewModel> self(this);
    _speaker = speaker;
    notifyListeners();
    // The state is read before `_stop`, so speech restarts after the switch only if it was playing
    // or loading.
    const bool wasActive = isSpeechPlaying(_state);
    _stop();
    QCoro::Task<void> update = _engine->updateSpeaker(speaker);
    co_await std::move(update);
    if (!self || self->disposed())
        co_return;
    // A newer choice took over while this one waited.
    if (_speaker != speaker)
        co_return;
    if (wasActive)
        _speech();
    // The rate event and the saved choice follow only once the engine has taken this speaker.
    _sendRateChanged(speaker->rate);
    Preferences::instance().setString(QLatin1String(kSelectedSpeakerIDKey), speaker->id.value_or(QString()));
}

void SpeechViewModel::onUserDidLogout()
{
    // A system voice survives logout. A cloud voice stops speech, and `_initialSpeaker` then
    // chooses again with login false, which rejects cloud voices.
    if (_speaker && _speaker->platformType == TTSPlatformType::system)
        return;
    _stop();
    _initialSpeaker();
}

void SpeechViewModel::showStatusChanged(int index, bool shown)
{
    // The settings page shows the voices: have them fresh.
    if (shown && index == 1)
        runDetached(refreshVoices(), QStringLiteral("[TTS]:voice refresh failed: "));
}

// ---- Starting and stopping ----

void SpeechViewModel::speech(const SentenceDataModel *fromSentence)
{
    _speech(false, fromSentence);
}

void SpeechViewModel::_speech(bool delayRequestTTS, const SentenceDataModel *fromSentence)
{
    // A paused session with no sentence given just resumes. A given sentence always restarts from
    // that sentence.
    if (_state == TTSPlayerState::paused && !fromSentence) {
        _resume();
        return;
    }
    // Held by value: stopping tells the reader, which may drop the list the sentence is in.
    const std::optional<SentenceDataModel> given = fromSentence ? std::optional(*fromSentence) : std::nullopt;
    // Any current speech ends before the book is looked up, even if nothing new starts.
    _stop();
    const std::shared_ptr<BookDataModel> book = _bookData();
    if (!book)
        return;
    std::optional<SentenceDataModel> start = given;
    // Without a given sentence, speech starts at the speech position, or else at the reading
    // position.
    if (!start) {
        if (const SentenceDataModel *current = _currentSentence(book))
            start = *current;
    }
    if (!start || book->chapterDataList.isEmpty())
        return;
    const std::optional<int> chapter = chapterIndexOf(*start);
    if (!chapter)
        return;
    // `false` means nothing from this point on could be spoken, which the user is then told.
    if (!_speakFromChapter(book, *chapter, start, delayRequestTTS))
        _tellNothingToSpeak(book, *chapter);
}

void SpeechViewModel::_tellNothingToSpeak(const std::shared_ptr<BookDataModel> &book, int chapter)
{
    // Picks the toast: a chapter that has speakable text somewhere means nothing is left after
    // this point; otherwise the chapter itself holds nothing speakable.
    bool anyInChapter = false;
    if (chapter >= 0 && chapter < book->chapterDataList.size() && book->chapterDataList.at(chapter)) {
        for (const auto &paragraph : std::as_const(book->chapterDataList.at(chapter)->paragraphList)) {
            if (!paragraph)
                continue;
            for (const SentenceDataModel &sentence : std::as_const(paragraph->sentenceList))
                anyInChapter = anyInChapter || TTSService::isSpeakable(sentence.content());
        }
    }
    showToast(QString::fromUtf16(anyInChapter ? kNothingAfterHereToast : kNothingInChapterToast));
}

bool SpeechViewModel::_speakFromChapter(const std::shared_ptr<BookDataModel> &book, int chapter,
                                        std::optional<SentenceDataModel> start, bool delayRequestTTS)
{
    const int chapterCount = int(book->chapterDataList.size());
    // Only the first chapter uses `start` and the delay; each later chapter starts from its
    // beginning without delay. For example, a request in chapter 3 whose rest is unspeakable goes
    // on to chapter 4 from sentence 0.
    for (; chapter >= 0 && chapter < chapterCount; ++chapter, start.reset(), delayRequestTTS = false) {
        int startIndex = 0;
        const TTSService::TextList texts = chapterTexts(book->chapterDataList.at(chapter), start, startIndex);
        if (texts.isEmpty()) {
            // The chapter asked for holds nothing: speech stays stopped. A later chapter
            // without sentences is passed over.
            if (start)
                return false;
            continue;
        }
        // A running voice demo is stopped so it does not sound over the book.
        if (VoicePlayDemoService *demo = VoicePlayDemoService::existing())
            demo->stop();
        // Remembered so `_speechNextChapter` continues from the chapter the engine was given, not
        // from where the reader happens to be.
        _handedBook = book;
        _handedChapter = chapter;
        // Brackets `speak`, so a completion reported inside it only sets `_completedInSpeak` and
        // this loop moves on.
        _inSpeak = true;
        _completedInSpeak = false;
        _engine->speak(texts, startIndex, delayRequestTTS);
        _inSpeak = false;
        if (!_completedInSpeak)
            return true;
        Console::log(QStringLiteral("[TTS]:nothing to speak in chapter %1").arg(chapter));
    }
    // Every remaining chapter was tried once.
    _stop();
    return false;
}

void SpeechViewModel::_speechNextChapter()
{
    // With no book shown, nothing follows.
    const std::shared_ptr<BookDataModel> book = _bookData();
    if (!book)
        return;
    std::optional<int> chapter;
    // The handed chapter counts only while the same book is still shown; otherwise the current
    // sentence's chapter is used.
    if (_handedChapter && _handedBook.lock() == book) {
        chapter = _handedChapter;
    } else if (const SentenceDataModel *current = _currentSentence(book)) {
        chapter = chapterIndexOf(*current);
    } else {
        return;
    }
    _stop();
    // After the last chapter speech stays stopped: with 10 chapters, finishing index 9 starts
    // nothing.
    if (chapter && *chapter < book->chapterDataList.size() - 1)
        _speakFromChapter(book, *chapter + 1, std::nullopt, false);
}

void SpeechViewModel::changeState()
{
    switch (_state) {
    case TTSPlayerState::stopped:
    case TTSPlayerState::finished:
        // A chosen book whose text is not available gets a toast saying why, and speech does not
        // start.
        if (_saidWhyNoText())
            break;
        if (_pendingSentences && !_pendingSentences->isEmpty()) {
            // A copy of the first sentence the filter left pending, so speech resumes where it was
            // cut off.
            const SentenceDataModel first = _pendingSentences->first();
            speech(&first);
        } else {
            speech();
        }
        break;
    case TTSPlayerState::loading:
        // Waiting for a sound output is paused like playing: a pause is kept when it comes back.
        if (_engine->isWaitingForOutput())
            _pause();
        break;
    case TTSPlayerState::playing:
        _pause();
        break;
    case TTSPlayerState::paused: {
        BusinessDelegator *d = delegator();
        auto *reader = d ? d->dispatchInterface<ReaderViewModelInterface>() : nullptr;
        // Resumes only if the reader still shows the sentence being spoken.
        if (reader && reader->isSpeakingSentenceVisible()) {
            _resume();
        } else {
            // The user has read elsewhere meanwhile: start again at the speech position.
            _stop();
            speech();
        }
        break;
    }
    }
}

void SpeechViewModel::speechOrPause()
{
    changeState();
}

void SpeechViewModel::pause()
{
    // Only playing or loading speech is paused; in any other state this does nothing.
    if (isSpeechPlaying(_state))
        _pause();
}

void SpeechViewModel::stop()
{
    _stop();
}

void SpeechViewModel::_pause()
{
    _engine->pause();
    // An empty list tells listeners that no sentence is being spoken now.
    _updateSpeakingTexts({});
    notifyListeners();
}

void SpeechViewModel::_stop()
{
    _engine->stop();
    _updateSpeakingTexts({});
    notifyListeners();
}

void SpeechViewModel::_resume()
{
    _engine->resume();
}

// ---- Engine callbacks ----

void SpeechViewModel::_updateSpeakingTexts(const TTSService::TextList &pieces)
{
    BusinessDelegator *d = delegator();
    // Without a delegator there are no listeners to tell.
    if (!d)
        return;
    QStringList texts;
    QList<SentenceDataModel> sentences;
    for (const auto &piece : pieces) {
        // Pieces without a sentence are skipped; listeners get `originContent` texts and sentence
        // copies in the same order.
        if (piece && piece->sentence) {
            texts << piece->sentence->originContent().toString();
            sentences << *piece->sentence;
        }
    }
    for (SpeechViewModelEvent *listener : d->dispatchEvent<SpeechViewModelEvent>())
        listener->onSpeakingSentenceChanged(texts, sentences);
}

void SpeechViewModel::_updateSpeakingState(TTSPlayerState state)
{
    Console::log(QStringLiteral("[TTS]:state changed - ") + ttsPlayerStateText(state));
    // Stored before notifying, so listeners that read the state see the new one.
    _state = state;
    notifyListeners();
    if (BusinessDelegator *d = delegator()) {
        for (SpeechViewModelEvent *listener : d->dispatchEvent<SpeechViewModelEvent>())
            listener->onSpeakingStateChanged(state);
    }
}

void SpeechViewModel::_handleSpeechFailed(int code, const QString &message)
{
    // Every failure stops speech first. The account error opens an alert with the support address;
    // the silent error shows nothing; any other error shows a toast of the message followed by its
    // code, so "X" with code 7 reads "X(7)".
    _stop();
    if (code == kErrorAccount) {
        AlertUtils::Options options;
        options.content = QStringLiteral("听书状态异常, 请联系管理员, 邮箱: ") + SpeechSettings::supportEmail();
        showAlert(QStringLiteral("请求失败"), options);
    } else if (code == kErrorSilent) {
        // The server asked for silence.
    } else {
        showToast(message + QStringLiteral("(") + QString::number(code) + QStringLiteral(")"));
    }
}

void SpeechViewModel::_tellNoSoundOutput()
{
    const QString text = QString::fromUtf16(kNoSoundOutputToast);
    // Played again while it is still on screen or waiting to be: once is enough.
    const ToastQueue &toasts = ToastUtils::fToast();
    // The same toast is not queued again while it is showing or already waiting.
    if ((toasts.showing() && toasts.message() == text) || toasts.waiting().contains(text))
        return;
    showToast(text);
}

// ---- Paragraph jumps ----

void SpeechViewModel::speechPreviousParagraph()
{
    const std::shared_ptr<BookDataModel> book = _bookData();
    const SentenceDataModel *current = book ? _currentSentence(book) : nullptr;
    const std::optional<int> c = current ? chapterIndexOf(*current) : std::nullopt;
    if (!c)
        return;
    const int p = current->chapterParagraphIndex();
    std::optional<SentenceDataModel> target;
    // Not the first paragraph: go to paragraph p - 1. First paragraph: go to the last paragraph of
    // the previous chapter. At chapter 0, paragraph 0, there is no target and nothing happens.
    if (p > 0) {
        target = firstSentence(book, *c, p - 1);
    } else if (*c > 0 && *c - 1 < book->chapterDataList.size() && book->chapterDataList.at(*c - 1)) {
        // If the previous chapter has no paragraphs, the index is -1 and `firstSentence` returns
        // none.
        target = firstSentence(book, *c - 1, int(book->chapterDataList.at(*c - 1)->paragraphList.size()) - 1);
    }
    if (target)
        _speech(true, &*target);
}

void SpeechViewModel::speechNextParagraph()
{
    const std::shared_ptr<BookDataModel> book = _bookData();
    const SentenceDataModel *current = book ? _currentSentence(book) : nullptr;
    const std::optional<int> c = current ? chapterIndexOf(*current) : std::nullopt;
    if (!c || *c >= book->chapterDataList.size() || !book->chapterDataList.at(*c))
        return;
    const int p = current->chapterParagraphIndex();
    const int last = int(book->chapterDataList.at(*c)->paragraphList.size()) - 1;
    std::optional<SentenceDataModel> target;
    // At or past the last paragraph, the jump goes to chapter c + 1, paragraph 0; `firstSentence`
    // gives none past the last chapter.
    if (p >= last)
        target = firstSentence(book, *c + 1, 0);
    else
        target = firstSentence(book, *c, p + 1);
    if (target)
        _speech(true, &*target);
}

// ---- Rate ----

void SpeechViewModel::setSpeedUp()
{
    _stepRate(true);
}

void SpeechViewModel::setSpeedDown()
{
    _stepRate(false);
}

void SpeechViewModel::_stepRate(bool up)
{
    if (!_speaker)
        return;
    double rate = _speaker->rate;
    if (up)
        rate = std::min(rate + (rate >= 1 ? 0.2 : 0.1), kMaxRate);
    else
        rate = std::max(rate - (rate > 1 ? 0.2 : 0.1), kMinRate);
    _speaker->rate = rate;
    // The engine rounds the rate before this call returns; the event carries the rounded one.
    runDetached(_engine->updateRate(_speaker), QStringLiteral("[TTS]:rate update failed: "));
    _sendRateChanged(_speaker->rate);
}

void SpeechViewModel::setRate(double rate)
{
    if (!_speaker)
        return;
    // Unlike `_stepRate`, this sends no rate event.
    _speaker->rate = rate;
    runDetached(_engine->updateRate(_speaker), QStringLiteral("[TTS]:rate update failed: "));
}

void SpeechViewModel::_sendRateChanged(double rate)
{
    if (BusinessDelegator *d = delegator()) {
        for (SpeechViewModelEvent *listener : d->dispatchEvent<SpeechViewModelEvent>())
            listener->onSpeakingRateChanged(rate);
    }
}

// ---- Book and filter events ----

void SpeechViewModel::onChapterChanged(std::shared_ptr<BookInfoModel> bookInfo)
{
    _bookInfo = std::move(bookInfo);
    // A chapter change drops the text pending from a filter and stops speech.
    _pendingSentences.reset();
    _stop();
}

void SpeechViewModel::onBookInfoUpdate(std::shared_ptr<BookInfoModel> bookInfo)
{
    const std::optional<QString> newName = bookInfo ? bookInfo->name : std::nullopt;
    const std::optional<QString> oldName = _bookInfo ? _bookInfo->name : std::nullopt;
    VoiceService::instance().currentBookName = _displayName(bookInfo);
    // Before any notification: the views read the book's name from here.
    _bookInfo = std::move(bookInfo);
    // A new name counts as another book, so speech stops; the same name only refreshes the views.
    if (newName != oldName) {
        _pendingSentences.reset();
        _stop();
    } else {
        notifyListeners();
    }
}

void SpeechViewModel::bookRemoved()
{
    // As a deletion from the panel that leaves no book: the book that takes the name next is
    // another book to speech, even under the same name.
    VoiceService::instance().currentBookName = std::nullopt;
    _bookInfo.reset();
    _pendingSentences.reset();
    _stop();
}

void SpeechViewModel::onUserCustomBookName(std::shared_ptr<BookInfoModel> bookInfo)
{
    VoiceService::instance().currentBookName = _displayName(bookInfo);
    _bookInfo = std::move(bookInfo);
    notifyListeners();
}

void SpeechViewModel::textFilterUpdate()
{
    // Only playing speech is cut off. The reader's remaining sentences are kept, so the next
    // `changeState` starts from the first of them.
    if (_state != TTSPlayerState::playing)
        return;
    BusinessDelegator *d = delegator();
    auto *reader = d ? d->dispatchInterface<ReaderViewModelInterface>() : nullptr;
    if (reader)
        _pendingSentences = reader->speakingSentences();
    else
        _pendingSentences.reset();
    stop();
}

// ---- Speech button ----

bool SpeechViewModel::_saidWhyNoText()
{
    // Speaks up only when a book is chosen but its text is not available; otherwise it returns
    // false.
    if (!_bookInfo || _bookData())
        return false;
    BusinessDelegator *d = delegator();
    const auto *data = d ? d->dispatchInterface<ReaderDataInterface>() : nullptr;
    if (data && data->isLoading())
        showToast(QStringLiteral("书籍加载中, 请稍候"));
    else if (data && data->openingLackedMemory(_bookInfo))
        showToast(QStringLiteral("内存不足, 无法朗读书籍《%1》").arg(ChapterViewModel::displayName(_bookInfo.get())));
    else
        showToast(QStringLiteral("书籍《%1》的文件无法读取, 无法朗读").arg(ChapterViewModel::displayName(_bookInfo.get())));
    // Returns true after any of the three toasts, so callers stop there.
    return true;
}

void SpeechViewModel::onFloatButtonClick()
{
    // The book shown has no text to speak: the button says why, and neither speaks another
    // book's nor asks for an import.
    if ((_state == TTSPlayerState::stopped || _state == TTSPlayerState::finished || _state == TTSPlayerState::paused)
        && _saidWhyNoText())
        return;
    BusinessDelegator *d = delegator();
    auto *data = d ? d->dispatchInterface<ReaderDataInterface>() : nullptr;
    // Stopped or paused while no book is being read: a toast appears, and after `kImportDelayMs`
    // the file selector opens with the speech source. `_importPending` marks this so
    // `onLoadingStatusChanged` can follow up.
    if ((_state == TTSPlayerState::stopped || _state == TTSPlayerState::paused) && !(data && data->isReading())) {
        showToast(QStringLiteral("请先导入书籍"));
        _importPending = true;
        _importTimer.start(kImportDelayMs, [this] {
            BusinessDelegator *registry = delegator();
            if (auto *files = registry ? registry->dispatchInterface<FileManageInterface>() : nullptr)
                files->importFileWithSelector(FileManageInterface::kSourceSpeech);
        });
        return;
    }

    const std::shared_ptr<BookDataModel> book = _bookData();
    const std::optional<QString> oid = book ? _displayName(book->bookInfo) : std::nullopt;
    // The click is tracked as "1" when it starts or resumes and "0" when it pauses; a click while
    // loading is not tracked.
    switch (_state) {
    case TTSPlayerState::stopped:
    case TTSPlayerState::paused:
    case TTSPlayerState::finished:
        SpeechDot::evtkClickReadbookInApp(QStringLiteral("1"), oid);
        break;
    case TTSPlayerState::playing:
        SpeechDot::evtkClickReadbookInApp(QStringLiteral("0"), oid);
        break;
    case TTSPlayerState::loading:
        break;
    }

    // When the voice-list reminder is shown, the click does nothing else.
    if (!_remindOfVoiceListIfDue())
        changeState();
}

void SpeechViewModel::updateSpeechButtonCompleteState(bool complete)
{
    _speechButtonCompleteState = complete;
    notifyListeners();
}

void SpeechViewModel::speechButtonAnimationEnded(bool forward)
{
    // The complete state is set only after `kButtonCompleteDelayMs`, with the direction the
    // animation ran.
    _buttonCompleteTimer.start(kButtonCompleteDelayMs, [this, forward] { updateSpeechButtonCompleteState(forward); });
}

bool SpeechViewModel::_voiceListReminderDue() const
{
    // Due only when the current speaker is a system voice and at least one cloud voice exists.
    if (!_speaker || _speaker->platformType != TTSPlatformType::system)
        return false;
    const bool anyCloud = std::any_of(_speakers.cbegin(), _speakers.cend(), [](const auto &speaker) {
        return speaker->platformType != TTSPlatformType::system;
    });
    if (!anyCloud)
        return false;
    const qint64 shownAt = Preferences::instance().getInt(QLatin1String(kBookVoiceListShowedTimeKey)).value_or(0);
    const qint64 nowMs = RequestAuthUtil::instance().getServerTime().toLongLong() * 1000;
    // Server time in seconds is turned into milliseconds, and the gap is measured in days of 86
    // 400 000 ms. No stored time counts as 0, so the gap is large and the reminder is due.
    return double(nowMs - shownAt) / 86400000.0 > kVoiceListReminderDays;
}

bool SpeechViewModel::_remindOfVoiceListIfDue()
{
    if (!_voiceListReminderDue())
        return false;
    // Removing the "shown" mark means a later `_voiceListGuideCheck` shows the list again.
    Preferences::instance().remove(QLatin1String(kBookVoiceListShowedKey));
    _showVoiceList();
    return true;
}

void SpeechViewModel::_showVoiceList()
{
    VoiceListService::show(_displayName(_bookInfo));
}

void SpeechViewModel::onLoadingStatusChanged(bool loading)
{
    // Acts only when loading ends. The guide follows only an import the speech button asked for;
    // the pending flag is cleared either way.
    if (loading)
        return;
    if (_importPending) {
        BusinessDelegator *d = delegator();
        auto *files = d ? d->dispatchInterface<FileManageInterface>() : nullptr;
        if (files && files->importSource() == FileManageInterface::kSourceSpeech)
            _voiceListGuideCheck();
    }
    _importPending = false;
}

void SpeechViewModel::_voiceListGuideCheck()
{
    // Until the "shown" mark reads "1", the voice list is shown instead of speaking. After that,
    // the reminder may take over, and otherwise speech starts.
    if (Preferences::instance().getString(QLatin1String(kBookVoiceListShowedKey)) != QStringLiteral("1")) {
        _showVoiceList();
        return;
    }
    if (!_remindOfVoiceListIfDue())
        _speech();
}

// ---- Shortcuts ----

void SpeechViewModel::shortcutKeyDown(const QStringList &actionId)
{
    using List = QStringList;
    // The whole list must match, in order, so a combination never triggers its single-key action.
    // Unmatched ids return before tracking.
    if (actionId == List{QStringLiteral("49")})
        speechOrPause();
    else if (actionId == List{QStringLiteral("125")})
        speechNextParagraph();
    else if (actionId == List{QStringLiteral("126")})
        speechPreviousParagraph();
    else if (actionId == (List{QStringLiteral("55"), QStringLiteral("126")}))
        setSpeedUp();
    else if (actionId == (List{QStringLiteral("55"), QStringLiteral("125")}))
        setSpeedDown();
    else if (actionId == (List{QStringLiteral("55"), QStringLiteral("4")}))
        _leaveFullScreenAndMinimize();
    else
        return;
    _shortcutDot(actionId);
}

void SpeechViewModel::_leaveFullScreenAndMinimize()
{
    WindowManager &window = PageManager::instance().windowManager();
    // Full screen is left first, and the window is minimized after `kLeaveFullScreenMs`; otherwise
    // it is minimized at once.
    if (window.isFullScreen()) {
        window.setFullScreen(false);
        _fullScreenTimer.start(kLeaveFullScreenMs, [&window] { window.minimize(); });
    } else {
        window.minimize();
    }
}

void SpeechViewModel::_shortcutDot(const QStringList &actionId)
{
    BusinessDelegator *d = delegator();
    // Without the shortcut interface, a default `ShortcutModel` is tracked.
    auto *shortcuts = d ? d->dispatchInterface<ShortcutViewModelInterface>() : nullptr;
    // The same event as the reader's shortcuts.
    runDetached(ReaderDot::shortcutDot(actionId, _displayName(_bookInfo).value_or(QString()),
                                       shortcuts ? shortcuts->data() : ShortcutModel()),
                QStringLiteral("[TTS]:shortcut tracking failed: "));
}

// ---- Helpers ----

std::shared_ptr<BookDataModel> SpeechViewModel::_bookData() const
{
    BusinessDelegator *d = delegator();
    auto *data = d ? d->dispatchInterface<ReaderDataInterface>() : nullptr;
    std::shared_ptr<BookDataModel> tree = data ? data->getCurrentReadBookData() : nullptr;
    // Only the book shown is spoken: while it is opening, or its copy cannot be read, the reader
    // may still hold another book's tree.
    if (tree && _bookInfo && tree->bookInfo != _bookInfo)
        return nullptr;
    return tree;
}

const SentenceDataModel *SpeechViewModel::_currentSentence(const std::shared_ptr<BookDataModel> &book) const
{
    if (!book || !book->bookInfo)
        return nullptr;
    // The speech position wins over the reading position; a book without info has neither.
    if (const SentenceDataModel *speech = book->currentSpeechSentenceData())
        return speech;
    return book->currentSentenceData();
}

std::optional<QString> SpeechViewModel::_displayName(const std::shared_ptr<BookInfoModel> &book) const
{
    if (!book)
        return std::nullopt;
    // A custom name wins over the book's own name.
    return book->customName ? book->customName : book->name;
}
