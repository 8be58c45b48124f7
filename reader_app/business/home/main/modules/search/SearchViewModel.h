#pragma once

#include "business/home/main/modules/chapter/ChapterViewModelEvent.h"
#include "business/home/main/modules/reader/viewModel/ReaderDataEvent.h"
#include "business/home/main/modules/rightSidebar/ISidebarEvent.h"
#include "business/home/main/modules/search/BookSearchIndex.h"
#include "business/home/main/modules/search/DeveloperCommands.h"
#include "business/home/main/modules/textFilter/ITextFilterEvent.h"
#include "framework/bind/BaseChangeNotifier.h"
#include "framework/core/TimeSource.h"

#include <QList>
#include <QStringList>
#include <QVariantList>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class BookDataModel;
class ParagraphDataModel;
class SentenceDataModel;

// The search panel: finds a text in the parsed text of the whole open book and lists the
// sentences holding it, twenty at a time. Every change of the field starts a search on the
// worker pool; a newer search replaces an older one, whose result is dropped. The field also
// takes the hidden developer commands.
class SearchViewModel : public BaseChangeNotifier,
                        public ReaderDataEvent,
                        public ISidebarEvent,
                        public ChapterViewModelEvent,
                        public ITextFilterEvent {
    Q_OBJECT
    Q_PROPERTY(QString keyword READ keyword NOTIFY changed)
    Q_PROPERTY(QString footerText READ footerText NOTIFY changed)
    Q_PROPERTY(QVariantList results READ results NOTIFY changed)
    Q_PROPERTY(int maxShowTextNum READ maxShowTextNum NOTIFY changed)
    // No entries at all (not even the footer) while nothing is shown and the keyword is empty.
    Q_PROPERTY(bool hasEntries READ hasEntries NOTIFY changed)
    // The footer's taller box: nothing found for a keyword.
    Q_PROPERTY(bool nothingFound READ nothingFound NOTIFY changed)
    // More pages of the finished search wait to be shown.
    Q_PROPERTY(bool hasMore READ hasMore NOTIFY changed)

public:
    static const QString kFooterLoading;
    static const QString kFooterMore;
    static const QString kFooterAll;
    static const QString kFooterNone;
    static constexpr int kPageSize = 20;
    static constexpr qint64 kReloadDelayMs = 200;
    static constexpr double kInitialSidebarWidth = 222;

    // A result: a sentence of the tree, by its paragraph and its place there.
    struct Hit {
        std::shared_ptr<ParagraphDataModel> paragraph;
        int sentence = 0;
        const SentenceDataModel &sentenceData() const;
    };

    explicit SearchViewModel(QObject *parent = nullptr);
    ~SearchViewModel() override;

    const QString &keyword() const { return _keyword; }
    const QString &footerText() const { return _footerText; }
    int maxShowTextNum() const { return _maxShowTextNum; }
    int page() const { return _page; }
    bool hasEntries() const { return !_showSentences.isEmpty() || !_keyword.isEmpty(); }
    bool nothingFound() const { return _showSentences.isEmpty() && !_keyword.isEmpty() && !_searching; }
    bool hasMore() const { return !_searching && _footerText == kFooterMore; }
    bool searching() const { return _searching; }
    const std::shared_ptr<BookDataModel> &bookData() const { return _bookData; }
    qsizetype matchedCount() const { return qsizetype(_matchedSentences.size()); }
    const QList<Hit> &showSentences() const { return _showSentences; }
    QVariantList results() const;

    // The field: every change, and Enter.
    Q_INVOKABLE void onTextChanged(const QString &text);
    Q_INVOKABLE void onEditingComplete();
    // The result list reached its end: the next page.
    Q_INVOKABLE void onScrolledToEnd();
    Q_INVOKABLE void jumpToResult(int row);
    Q_INVOKABLE void showOrHide();
    // The title-bar button: toggles the panel, then records whether the sidebar is shown.
    Q_INVOKABLE void onSearchButtonClicked();

    void search(bool reset);
    void jumpToBookContent(const Hit &hit);
    QString progressInBook(const SentenceDataModel &sentence) const;
    void updateMaxShowTextNum(int value);

    // Snippet capacity for a sidebar width, two lines of characters of width `charWidth`.
    static int capacityFor(double sidebarWidth, double charWidth);
    // Width of "一" at 12 pixels in the default font.
    static double measureCharWidth();
    // The three runs of a result's snippet: text before the match, the keyword, text after it
    // up to a second match. A long lead is cut to "..." so the match ends within the capacity;
    // the cut never reaches into the match nor past the text.
    static QStringList snippetRuns(QStringView text, const QString &keyword, int capacity);

    // ChapterViewModelEvent, ReaderDataEvent, ISidebarEvent
    void onBookInfoUpdate(std::shared_ptr<BookInfoModel> bookInfo) override;
    void onChapterChanged(std::shared_ptr<BookInfoModel> bookInfo) override;
    void onLoadingStatusChanged(bool loading) override;
    void onBookDataLetGo() override;
    void sidebarWidthChanged(double width) override;

    // Tests: the commands compared with the field, the character width, a step run on the
    // worker before each match (with the keyword).
    void setDeveloperCommands(DeveloperCommands commands) { _commands = std::move(commands); }
    void setCharWidth(double width);
    void setBeforeMatch(std::function<void(const QString &)> hook) { _beforeMatch = std::move(hook); }
    // Tests: a step run on the worker that lays a book's index out, before it does; a search
    // meanwhile waits for it.
    void setBeforeIndexBuild(std::function<void()> hook) { _beforeIndexBuild = std::move(hook); }

signals:
    // The field is to be emptied (another book).
    void fieldCleared();
    // The result list is to jump to its top.
    void scrollToTop();

private:
    void _updateBookInfo();
    // The reader's tree, and the index over it, become this view model's.
    void _followReaderTree();
    std::shared_ptr<BookDataModel> _readerTree() const;
    void _clearSearch();
    void _cancelSearch();
    void _startMatch();
    void _matched(quint64 generation, std::vector<BookSearchIndex::Ref> found);
    void _loadPage();
    void _runDeveloperCommand(const QString &text);
    QString _bookName() const;
    bool _mayTrack(const QString &keyword) const;

    std::shared_ptr<BookDataModel> _bookData;
    std::shared_ptr<BookSearchIndex> _index;
    QString _keyword;
    QString _fieldText;
    std::vector<BookSearchIndex::Ref> _matchedSentences;
    QList<Hit> _showSentences;
    int _page = 1;
    int _maxShowTextNum = 0;
    double _charWidth = 12;
    QString _footerText;
    bool _searching = false;
    // Bumped by every new search and clear; a result of an older one is dropped.
    quint64 _generation = 0;
    std::shared_ptr<std::atomic_bool> _cancel;
    DeveloperCommands _commands;
    std::function<void(const QString &)> _beforeMatch;
    std::function<void()> _beforeIndexBuild;
    Timer _reload;
};
