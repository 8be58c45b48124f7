#pragma once

#include "base/widget/ItemPositionsListener.h"
#include "base/widget/ListScrollController.h"
#include "business/home/main/base/appearance/AppearanceViewModelEvent.h"
#include "business/home/main/base/hardware/HardWareViewModelEvent.h"
#include "business/home/main/base/shortcut/IShortcutViewModelEvent.h"
#include "business/home/main/modules/reader/utils/ReaderDot.h"
#include "business/home/main/modules/reader/viewModel/ReaderDataEvent.h"
#include "business/home/main/modules/reader/viewModel/ReaderViewModelInterface.h"
#include "business/home/main/modules/reader/viewModel/module/readerDoubleMode/ReaderDoubleModeController.h"
#include "business/home/main/modules/reader/viewModel/module/readerScroll/ScrollPosition.h"
#include "business/home/main/modules/rightSidebar/ISidebarEvent.h"
#include "business/home/main/modules/speech/viewModel/SpeechViewModelEvent.h"
#include "business/home/main/modules/textFilter/ITextFilterEvent.h"
#include "framework/bind/BaseChangeNotifier.h"
#include "framework/core/TimeSource.h"
#include "framework/core/WindowListener.h"

#include <QCoroTask>
#include <QList>
#include <QPointF>
#include <QPointer>
#include <QStringList>
#include <QVariantMap>

#include <array>
#include <memory>
#include <optional>

class BookDataModel;
class BookInfoModel;
class ChapterDataModel;
class ParagraphDataModel;
class ReaderDataViewModel;
class ReaderProgressViewModel;
class QQuickItem;
class WheelScrollListener;
class WindowManager;

// Positions the reading view: one list per page (0 left, the only one in single-page mode; 1
// right), what each page shows, the reading progress that follows from it, the jumps to the
// reading, spoken, searched and last-read paragraphs, and following the spoken sentence while
// it is on screen. It also decides the page mode and keeps two pages together, turns pages on
// clicks and shortcuts, lengthens wheel steps, and runs the right-click menu. Application-wide;
// it reaches the reader data and progress through the providers, which therefore hold them
// before it.
class ReaderViewModel : public BaseChangeNotifier,
                        public SpeechViewModelEvent,
                        public ReaderViewModelInterface,
                        public WindowListener,
                        public ISidebarEvent,
                        public AppearanceViewModelEvent,
                        public IShortcutViewModelEvent,
                        public HardWareViewModelEvent,
                        public ReaderDataEvent,
                        public ITextFilterEvent {
    Q_OBJECT
    Q_PROPERTY(QStringList speakingTexts READ speakingTexts NOTIFY changed)
    Q_PROPERTY(bool isSpeechVisible READ isSpeechVisible NOTIFY changed)
    Q_PROPERTY(bool isLastReadVisible READ isLastReadVisible NOTIFY changed)
    Q_PROPERTY(bool doubleMode READ doubleMode NOTIFY changed)
    Q_PROPERTY(QObject *readerData READ readerDataObject CONSTANT)
    Q_PROPERTY(bool isHoveringSentence READ isHoveringSentence NOTIFY changed)
    Q_PROPERTY(bool isMenuShowing READ isMenuShowing NOTIFY changed)
    Q_PROPERTY(QStringList menuItems READ menuItems NOTIFY changed)

public:
    using ParagraphList = QList<std::shared_ptr<ParagraphDataModel>>;
    using PageLists = QList<ParagraphList>;

    static constexpr int kPageCount = 2;
    // A jump asked for before its page's list exists is carried out when the list attaches, but
    // not after this long: by then it would move a list the user has been looking at.
    static constexpr qint64 kPendingJumpLifetimeMs = 10000;
    // How close, as a fraction of the page height, an item's edge must be to count as placed.
    static constexpr double kEdgeTolerance = 0.001;

    // The context menu's items; an item is carried out by its text.
    static inline const QString kMenuSpeech = QStringLiteral("从本句朗读");
    static inline const QString kMenuCopyParagraph = QStringLiteral("复制段落");
    static inline const QString kMenuCopyChapter = QStringLiteral("复制章节");
    static inline const QString kMenuTextFilter = QStringLiteral("广告过滤");
    // Longest chapter, in code units of its parsed text, that "复制章节" is offered for.
    static constexpr int kMaxCopyChapterLength = 30000;
    // Longest preset of the advertisement filter.
    static constexpr int kFilterPresetLength = 50;
    // Height of the title bar over the reading area.
    static constexpr double kTitleBarHeight = 52;
    static constexpr qint64 kHoverDelayMs = 50;
    static constexpr qint64 kSidebarFollowDelayMs = 270;
    // Action ids of the page-turning shortcuts.
    static inline const QStringList kPreviousPageAction{QStringLiteral("123")};
    static inline const QStringList kNextPageAction{QStringLiteral("124")};

    ReaderViewModel();
    ~ReaderViewModel() override;
    void dispose() override;

    ReaderDataViewModel *readerData() const { return _dataViewModel; }
    ReaderProgressViewModel *readerProgress() const { return _progressViewModel; }
    QObject *readerDataObject() const;

    // Handed by the view to page `page`'s list; null for another page.
    Q_INVOKABLE ListScrollController *itemScrollController(int page) const;
    Q_INVOKABLE ItemPositionsListener *itemPositionsListener(int page) const;
    Q_INVOKABLE bool pageHidden(int page) const { return _doubleModeController.isPageHidden(page); }

    const QStringList &speakingTexts() const { return _speakingTexts; }
    bool isSpeechVisible() const { return _isSpeechVisible; }
    bool isLastReadVisible() const { return _isLastReadVisible; }
    bool doubleMode() const { return _doubleModeController.isDoubleMode(); }
    const ReaderDoubleModeController &doubleModeController() const { return _doubleModeController; }
    const PageLists &pageVisibleParagraphs() const { return _pageVisibleParagraphs; }
    // The paragraphs on screen over both pages in the current page mode.
    ParagraphList visibleParagraphList() const;
    std::optional<int> longTargetIndex() const { return _longTargetIndex; }
    bool ignoreLastReadUpdate() const { return _ignoreLastReadUpdate; }
    ReaderDot &readerDot() { return _readerDot; }
    QList<int> pagesToFollow() const { return _pagesToFollow; }
    QList<int> pagesToAlignTop() const { return _pagesToAlignTop; }
    double sidebarWidth() const { return _sidebarWidth; }
    bool isFullScreen() const { return _isFullScreen; }

    // Double-page mode: whether the paragraph at `paragraphIndex` is cut by the edge of page
    // `page` and so drawn invisible there, which one taller than the page never is; never in
    // single-page mode.
    Q_INVOKABLE bool isParagraphCut(int page, int paragraphIndex) const;

    // Page turning by click, from the view.
    Q_INVOKABLE void onContentTapped(int page);
    Q_INVOKABLE void onSentenceTapped(int page);
    // The pointer entered a sentence of page `page`: {"bookParagraphIndex", "sentenceIndex"}.
    Q_INVOKABLE void onMouseEnterSentence(const QVariantMap &sentence, int page);
    Q_INVOKABLE void onMouseExitSentence();
    // The list whose wheel steps are lengthened; the view hands over each page list it builds.
    Q_INVOKABLE void setWheelScrollController(QObject *flickable);
    QQuickItem *wheelScrollController() const;
    bool isWheelScrolling() const { return _isWheelScrolling; }

    // The context menu.
    const std::optional<SentenceDataModel> &hoveredSentence() const { return _hoveredSentence; }
    bool isHoveringSentence() const { return _isHoveringSentence; }
    bool isMenuShowing() const { return _isMenuShowing; }
    const QStringList &menuItems() const { return _menuItems; }

    // The back-to buttons.
    Q_INVOKABLE void scrollToSpeechingParagraph();
    Q_INVOKABLE void scrollToLastReadParagraph();

    // ReaderViewModelInterface
    void scrollToParagraph(std::shared_ptr<ParagraphDataModel> paragraph) override;
    void scrollToSentence(std::shared_ptr<ParagraphDataModel> paragraph, int sentence) override;
    QList<SentenceDataModel> speakingSentences() const override { return _speakingSentences; }
    bool isSpeakingSentenceVisible() const override { return _isSpeakingSentenceVisible; }

    // SpeechViewModelEvent
    void onSpeakingSentenceChanged(const QStringList &texts, const QList<SentenceDataModel> &sentences) override;
    // ReaderDataEvent
    void onBookDataUpdated(std::shared_ptr<BookDataModel> bookData) override;
    // ITextFilterEvent
    void textFilterUpdate() override;
    // WindowListener
    void onWindowResized() override;
    void onWindowMaximize() override;
    void onWindowUnmaximize() override;
    // A full-screen change resizes the window without a resize notice of its own.
    void onWindowEnterFullScreen() override;
    void onWindowLeaveFullScreen() override;
    // ISidebarEvent
    void showStatusChanged(int index, bool shown) override;
    void sidebarWidthChanged(double width) override;
    // AppearanceViewModelEvent
    void onAppearanceSettingsChanged() override;
    void doubleModeStatusChanged(bool enabled) override;
    // IShortcutViewModelEvent
    void shortcutKeyDown(const QStringList &actionId) override;
    // HardWareViewModelEvent
    void mouseWheelMove() override;
    void leftMouseDown() override;
    void rightMouseDown(QPointF position) override;

    // The steps below complete when their jumps have been asked of the lists.
    QCoro::Task<void> _onReaderParagraphVisibleChanged(int page);
    bool _updateVisibleParagraph(const QList<int> &pages);
    QCoro::Task<void> _scrollToTop(int page);
    QCoro::Task<void> _scrollToIndex(int index, ListScrollController *controller,
                                     ScrollPosition position = ScrollPosition::top);
    // The same at any alignment (negative: the page starts inside the paragraph), with the line
    // cut by the page's top kept whole or left out.
    QCoro::Task<void> _scrollToIndex(int index, ListScrollController *controller, double alignment, LineSnap snap);
    QCoro::Task<void> _scrollToReadParagraph();
    QCoro::Task<void> _scrollToSpeechParagraph();
    // A jump to a reading or speech position, checked once more after it lands.
    QCoro::Task<void> _scrollToLongTarget(std::shared_ptr<ParagraphDataModel> target, int sentence = -1);
    // With a sentence of the paragraph (its position there), that sentence is brought onto the
    // page too when the paragraph is taller than the page.
    QCoro::Task<void> _scrollToParagraph(std::shared_ptr<ParagraphDataModel> paragraph, int sentence = -1);
    QCoro::Task<void> _scrollToSpeechingParagraph();
    QCoro::Task<void> _scrollToLastReadParagraph();
    QCoro::Task<void> _bookDataUpdated(std::shared_ptr<BookDataModel> bookData);
    // Keeps the partner page next to the page that moved.
    QCoro::Task<void> _relativePageScroll(int page);
    // At the book's start and end the pages are corrected after a change of `page`.
    QCoro::Task<void> _edgeFixScroll(int page);
    // Starts the page-mode decision.
    void _updateDoubleMode();
    QCoro::Task<void> _onWindowChanged();
    // One page on (forward) or back, by click, shortcut or wheel.
    QCoro::Task<void> _turnPage(bool forward);
    bool _isClickInBookContent(QPointF position) const;
    void _onMenuAlertShow(QPointF position);
    void _rightItemClicked(int index);
    QString _getCurrentChapterContent(const SentenceDataModel *sentence) const;
    bool _isOverThirtyThousandWord(const SentenceDataModel *sentence) const;
    void _longTargetFixScroll();
    void _updateSpeechVisible();
    void _updateLastReadParagraph();
    void _updateLastReadVisible();

private:
    struct PendingJump {
        int index;
        double alignment;
        LineSnap snap;
        // The tree the jump was meant for; another one makes it void.
        std::weak_ptr<BookDataModel> book;
        // On the steady clock.
        qint64 requestedAtMs;
    };

    std::shared_ptr<BookDataModel> _bookData() const;
    std::shared_ptr<BookInfoModel> _bookInfo() const;
    QString _bookIdentifier() const;
    bool _isSpeechPlaying() const;
    int _pageOf(const ListScrollController *controller) const;
    void _onItemPositionsChanged(int page);
    void _onAttachedChanged(int page);
    void _performPendingJump(int page);
    // Whether page `page` already shows item `index` at `alignment`.
    bool _isListAt(int page, int index, double alignment) const;
    // Moves the left page so that sentence `sentence` of the paragraph opens it, unless it is
    // wholly on it already; false when the list cannot tell where the sentence lies.
    bool _scrollSentenceToTop(const ParagraphDataModel &paragraph, int sentence);
    struct SentenceOnScreen {
        bool partly = false;
        bool wholly = false;
    };
    // Where the sentence lies on the pages that draw its paragraph; none when a list cannot tell.
    std::optional<SentenceOnScreen> _sentenceOnScreen(const SentenceDataModel &sentence) const;
    // The paragraph is taller than a page that shows it.
    bool _isTallerThanPage(const ParagraphDataModel &paragraph) const;
    void _applyLastReadUpdate();
    // Runs `work` after `delayMs` unless this view model is gone; plain, never merged.
    void _later(qint64 delayMs, std::function<void()> work);
    int _shownSidebarIndex() const;
    void _reportTurn(bool forward, const QString &way);
    // The chapter of the current tree that holds the sentence (the first one without a
    // sentence); null when the tree has no such chapter.
    std::shared_ptr<ChapterDataModel> _chapterOf(const SentenceDataModel *sentence) const;
    std::shared_ptr<ParagraphDataModel> _paragraphOf(const SentenceDataModel &sentence) const;
    QString _paragraphText(const SentenceDataModel &sentence);
    QString _filterPreset(const SentenceDataModel &sentence) const;

    ReaderDataViewModel *_dataViewModel;
    ReaderProgressViewModel *_progressViewModel;
    ReaderDoubleModeController _doubleModeController;
    std::array<ListScrollController *, kPageCount> _itemScrollControllers{};
    std::array<ItemPositionsListener *, kPageCount> _itemPositionsListeners{};
    PageLists _pageVisibleParagraphs{ParagraphList(), ParagraphList()};
    // Whether each paragraph of a page's list was drawn there (whole, or taller than the page)
    // at the last report.
    std::array<QList<bool>, kPageCount> _pageWholeFlags;
    // The left page's width when the right page last took its place after it.
    double _followedWidth = 0;
    QStringList _speakingTexts;
    QList<SentenceDataModel> _speakingSentences;
    bool _isSpeechVisible = false;
    bool _isSpeakingSentenceVisible = false;
    bool _isLastReadVisible = true;
    std::optional<int> _tempFlatParagraphIndex;
    bool _ignoreLastReadUpdate = false;
    QList<int> _pagesToAlignTop;
    QList<int> _pagesToFollow;
    std::optional<int> _longTargetIndex;
    ReaderDot _readerDot;
    double _sidebarWidth = 0;
    bool _isFullScreen = false;
    std::optional<SentenceDataModel> _hoveredSentence;
    bool _isHoveringSentence = false;
    // The sentence the pointer entered last and has not left, before the hover delay has
    // passed for it.
    std::optional<SentenceDataModel> _enteredSentence;
    bool _isMenuShowing = false;
    QStringList _menuItems{kMenuSpeech, kMenuCopyParagraph, kMenuCopyChapter, kMenuTextFilter};
    bool _isWheelScrolling = false;
    WheelScrollListener *_wheelListener = nullptr;
    QPointer<QQuickItem> _wheelScrollController;
    WindowManager *_windowManager = nullptr;

    std::array<std::optional<PendingJump>, kPageCount> _pendingJumps;
    std::array<Timer, kPageCount> _pendingJumpTimers;
    std::array<Timer, kPageCount> _jumpReportTimers;
    Timer _renderedTimer;
    Timer _forceProgressTimer;
    Timer _speechVisibleTimer;
    Timer _lastReadVisibleTimer;
};
