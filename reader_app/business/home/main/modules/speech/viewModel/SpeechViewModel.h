#pragma once

#include "base/tts/TTSPlayerState.h"
#include "base/tts/TTSService.h"
#include "base/tts/TTSSpeaker.h"
#include "base/user/UserInfoEventListener.h"
#include "business/home/main/base/model/SentenceDataModel.h"
#include "business/home/main/base/shortcut/IShortcutViewModelEvent.h"
#include "business/home/main/modules/chapter/ChapterViewModelEvent.h"
#include "business/home/main/modules/reader/viewModel/ReaderDataEvent.h"
#include "business/home/main/modules/rightSidebar/ISidebarEvent.h"
#include "business/home/main/modules/speech/viewModel/SpeechViewModelInterface.h"
#include "business/home/main/modules/textFilter/ITextFilterEvent.h"
#include "business/voice/core/VoiceService.h"
#include "business/voice/core/VoiceServiceEventListener.h"
#include "framework/bind/BaseChangeNotifier.h"
#include "framework/core/TimeSource.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <memory>
#include <optional>

class BookDataModel;
class BookInfoModel;

// Reads the open book aloud through the speech engine: starts at a sentence or at the current
// position, pauses, resumes and stops, jumps by paragraph, goes on into the next chapter, steps
// the rate, switches the speaker, acts on the speech shortcuts and tells the user about
// failures. The other view models hear the spoken sentence, the state and the rate through
// `SpeechViewModelEvent`. Application-wide: made at its first lookup and kept for the run.
class SpeechViewModel : public BaseChangeNotifier,
                        public SpeechViewModelInterface,
                        public ChapterViewModelEvent,
                        public IShortcutViewModelEvent,
                        public ISidebarEvent,
                        public VoiceServiceEventListener,
                        public UserInfoEventListener,
                        public ReaderDataEvent,
                        public ITextFilterEvent {
    Q_OBJECT
    // Playing or loading: what the views show as "speech is on".
    Q_PROPERTY(bool playing READ isPlaying NOTIFY changed)
    Q_PROPERTY(bool loading READ isLoading NOTIFY changed)
    // The state as its value name ("stopped", "loading", "playing", "paused", "finished").
    Q_PROPERTY(QString stateName READ stateName NOTIFY changed)
    Q_PROPERTY(QStringList buttonFrames READ buttonFrames CONSTANT)
    Q_PROPERTY(QStringList playingFrames READ playingFrames CONSTANT)
    // Whether the speech button's start animation has run to its end.
    Q_PROPERTY(bool speechButtonCompleteState READ speechButtonCompleteState NOTIFY changed)
    Q_PROPERTY(QString speakerName READ speakerName NOTIFY changed)
    // One map per speaker for the voice grid: "id", "name", "image" ("" without a voice),
    // "current"; and the current speaker's id ("" without one).
    Q_PROPERTY(QVariantList speakerItems READ speakerItems NOTIFY changed)
    Q_PROPERTY(QString speakerId READ speakerId NOTIFY changed)
    // The current speaker's picture: its avatar URL or its asset; "" without a speaker.
    Q_PROPERTY(QString speakerImage READ speakerImage NOTIFY changed)
    // The open book's custom name, else its name; "" without a book.
    Q_PROPERTY(QString bookName READ bookName NOTIFY changed)

public:
    static constexpr char kSelectedSpeakerIDKey[] = "kSelectedSpeakerIDKey";
    static constexpr const char *kBookVoiceListShowedKey = VoiceService::kBookVoiceListShowedKey;
    static constexpr const char *kBookVoiceListShowedTimeKey = VoiceService::kBookVoiceListShowedTimeKey;
    static constexpr double kMinRate = 0.5;
    static constexpr double kMaxRate = 2.0;
    static constexpr qint64 kImportDelayMs = 800;
    static constexpr qint64 kLeaveFullScreenMs = 1000;
    static constexpr qint64 kButtonCompleteDelayMs = 50;
    // Days after the voice list was first shown before a system-voice user is reminded of it.
    static constexpr double kVoiceListReminderDays = 14;
    static constexpr int kErrorAccount = 1590000001;
    static constexpr int kErrorSilent = 1590000002;
    // Shown when speech cannot be heard for want of a sound output, and waits for one.
    static constexpr char16_t kNoSoundOutputToast[] = u"没有可用的声音输出，声音恢复后继续朗读";
    // Shown when a start finds nothing to speak from where speech stands to the end of the book.
    static constexpr char16_t kNothingInChapterToast[] = u"本章没有可朗读的文字";
    static constexpr char16_t kNothingAfterHereToast[] = u"此处之后没有可朗读的文字";

    // Drives `engine`, the application's engine when none is given (tests give their own).
    explicit SpeechViewModel(TTSService *engine = nullptr);
    ~SpeechViewModel() override;

    // SpeechViewModelInterface
    TTSPlayerState state() const override { return _state; }
    void speech(const SentenceDataModel *fromSentence = nullptr) override;
    void speechOrPause() override;
    void pause() override;
    void stop() override;
    void bookRemoved() override;
    void setRate(double rate) override;

    // The play/pause toggle itself.
    void changeState();
    // `context` is the calling view, for the login or voice list it may need; none at start-up.
    void selectSpeaker(QObject *context, std::shared_ptr<TTSSpeaker> speaker);
    // The speaker at `index` of `speakers`, chosen from the view `context`.
    Q_INVOKABLE void selectSpeakerAt(int index, QObject *context);
    void speechPreviousParagraph();
    void speechNextParagraph();
    void setSpeedUp();
    void setSpeedDown();
    Q_INVOKABLE void onFloatButtonClick();
    Q_INVOKABLE void updateSpeechButtonCompleteState(bool complete);
    // The button's start animation ended a run (forwards or backwards): its end state is taken
    // over 50 ms later.
    Q_INVOKABLE void speechButtonAnimationEnded(bool forward);

    bool isPlaying() const { return isSpeechPlaying(_state); }
    bool isLoading() const { return _state == TTSPlayerState::loading; }
    QString stateName() const;
    const QList<std::shared_ptr<TTSSpeaker>> &speakers() const { return _speakers; }
    std::shared_ptr<TTSSpeaker> speaker() const { return _speaker; }
    QString speakerName() const;
    QVariantList speakerItems() const;
    QString speakerId() const;
    QString speakerImage() const { return _imageOf(_speaker); }
    QString bookName() const { return _displayName(_bookInfo).value_or(QString()); }
    std::shared_ptr<BookInfoModel> bookInfo() const { return _bookInfo; }
    const std::optional<QList<SentenceDataModel>> &pendingSentences() const { return _pendingSentences; }
    bool importPending() const { return _importPending; }
    QStringList buttonFrames() const { return _buttonFrames; }
    QStringList playingFrames() const { return _playingFrames; }
    bool speechButtonCompleteState() const { return _speechButtonCompleteState; }

    // Unregisters from the voice and account services and silences the engine's callbacks.
    void dispose() override;

    // ChapterViewModelEvent
    void onBookInfoUpdate(std::shared_ptr<BookInfoModel> bookInfo) override;
    void onChapterChanged(std::shared_ptr<BookInfoModel> bookInfo) override;
    void onUserCustomBookName(std::shared_ptr<BookInfoModel> bookInfo) override;
    // IShortcutViewModelEvent
    void shortcutKeyDown(const QStringList &actionId) override;
    // ISidebarEvent
    void showStatusChanged(int index, bool shown) override;
    // VoiceServiceEventListener
    void onVoiceListUpdated(bool fromRemote = false) override;
    void onVoiceSelected(std::shared_ptr<const VoiceModel> voice) override;
    // UserInfoEventListener
    void onUserDidLogout() override;
    // ReaderDataEvent
    void onLoadingStatusChanged(bool loading) override;
    // ITextFilterEvent
    void textFilterUpdate() override;

private:
    void _speech(bool delayRequestTTS = false, const SentenceDataModel *fromSentence = nullptr);
    // Hands the chapter's sentences to the engine from `start`; a chapter without a speakable
    // sentence is passed over for the next one, and speech stops after the last chapter. Answers
    // whether the engine took a chapter.
    bool _speakFromChapter(const std::shared_ptr<BookDataModel> &book, int chapter,
                           std::optional<SentenceDataModel> start, bool delayRequestTTS);
    // A start found nothing to speak from `chapter` on: says so, whether the chapter has nothing
    // or nothing after the place speech stands at.
    void _tellNothingToSpeak(const std::shared_ptr<BookDataModel> &book, int chapter);
    void _speechNextChapter();
    void _pause();
    void _stop();
    void _resume();
    void _updateSpeakingTexts(const TTSService::TextList &pieces);
    void _updateSpeakingState(TTSPlayerState state);
    void _handleSpeechFailed(int code, const QString &message);
    void _tellNoSoundOutput();
    void _initialSpeaker();
    QCoro::Task<void> _updateSpeaker(std::shared_ptr<TTSSpeaker> speaker);
    void _stepRate(bool up);
    void _sendRateChanged(double rate);
    void _voiceListGuideCheck();
    bool _voiceListReminderDue() const;
    // Shows the voice list again, as a reminder, when one is due; answers whether it did.
    bool _remindOfVoiceListIfDue();
    void _showVoiceList();
    void _leaveFullScreenAndMinimize();
    void _shortcutDot(const QStringList &actionId);
    void _unregister();

    // The tree of the book shown; none while that book has no text loaded.
    std::shared_ptr<BookDataModel> _bookData() const;
    // When the book shown has no text loaded (it is opening, or its copy cannot be read), says so
    // in a toast and answers true.
    bool _saidWhyNoText();
    // The speech position, else the reading position; none without book data.
    const SentenceDataModel *_currentSentence(const std::shared_ptr<BookDataModel> &book) const;
    std::optional<QString> _displayName(const std::shared_ptr<BookInfoModel> &book) const;
    static QString _imageOf(const std::shared_ptr<TTSSpeaker> &speaker);

    TTSService *_engine;
    QList<std::shared_ptr<TTSSpeaker>> _speakers;
    std::shared_ptr<TTSSpeaker> _speaker;
    TTSPlayerState _state = TTSPlayerState::stopped;
    std::shared_ptr<BookInfoModel> _bookInfo;
    std::optional<QList<SentenceDataModel>> _pendingSentences;
    bool _importPending = false;
    QStringList _buttonFrames;
    QStringList _playingFrames;
    bool _speechButtonCompleteState = false;
    Timer _importTimer;
    Timer _fullScreenTimer;
    Timer _buttonCompleteTimer;

    // The chapter last handed to the engine and its tree: the end of a chapter moves on from
    // there, not from the written speech position, which an unspeakable chapter never moves.
    std::weak_ptr<BookDataModel> _handedBook;
    std::optional<int> _handedChapter;
    // Set while the engine's `speak` runs, which reports an unspeakable rest at once.
    bool _inSpeak = false;
    bool _completedInSpeak = false;
    // The engine's callbacks hold this weakly: they fall silent once this view model is gone.
    std::shared_ptr<int> _callbackToken = std::make_shared<int>(0);
    bool _registered = false;
};
