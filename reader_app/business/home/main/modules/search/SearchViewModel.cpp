/*
 * Drives the search panel. It follows the reader's current book tree, lays out a BookSearchIndex
 * for it on a worker, and runs each keyword's match on the worker pool, posting the result back to
 * the UI thread. A generation counter and a shared cancel flag let a newer search or a tree change
 * discard older results. Matches are shown in pages of kPageSize rows, each cut into before, match
 * and after runs sized to the sidebar width. Field texts are also checked for developer commands,
 * and no tracking event is sent for a text that may carry the pass phrase.
 */
#include "business/home/main/modules/search/SearchViewModel.h"

#include "base/network/Request.h"
#include "business/home/main/base/model/BookDataModel.h"
#include "business/home/main/modules/reader/viewModel/ReaderDataInterface.h"
#include "business/home/main/modules/reader/viewModel/ReaderViewModelInterface.h"
#include "business/home/main/modules/rightSidebar/ISidebarInterface.h"
#include "business/home/main/modules/search/BookSearchIndex.h"
#include "business/home/main/modules/search/SearchDot.h"
#include "business/home/main/modules/speech/viewModel/SpeechViewModelInterface.h"
#include "business/home/main/titleBar/TitleBarDot.h"
#include "business/index/Index.h"
#include "business/injection/Injection.h"
#include "framework/bind/BusinessDelegator.h"
#include "framework/utils/Workers.h"

#include "embedding/UiTaskQueue.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPointer>
#include <QVariantMap>

#include <algorithm>
#include <cmath>

// Footer texts under the result list: the first shows while a search or page is pending, and
// _loadPage picks one of the others from how many rows are shown.
const QString SearchViewModel::kFooterLoading = QStringLiteral("加载中...");
const QString SearchViewModel::kFooterMore = QStringLiteral("上拉加载更多");
const QString SearchViewModel::kFooterAll = QStringLiteral("已加载全部数据");
const QString SearchViewModel::kFooterNone = QStringLiteral("没找到相关内容");

// The hit holds a shared pointer to its paragraph, so the row stays readable after the index or
// tree is replaced.
const SentenceDataModel &SearchViewModel::Hit::sentenceData() const
{
    return paragraph->sentenceList.at(sentence);
}

// Command texts are read from the settings once, here. The snippet capacity starts from the
// measured character width and kInitialSidebarWidth until the sidebar reports its width.
SearchViewModel::SearchViewModel(QObject *parent)
    : BaseChangeNotifier(parent)
    , _footerText(kFooterLoading)
    , _commands(DeveloperCommands::load())
{
    setCharWidth(measureCharWidth());
}

SearchViewModel::~SearchViewModel()
{
    _cancelSearch();
}

double SearchViewModel::measureCharWidth()
{
    // Without a GUI application there is no font to measure, so the width is taken as 12, the
    // pixel size used below.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return 12;
    QFont font = QGuiApplication::font();
    font.setPixelSize(12);
    // The advance of one wide ideograph at 12 pixels; a zero or negative result falls back to 12.
    const double width = QFontMetricsF(font).horizontalAdvance(QStringLiteral("一"));
    return width > 0 ? width : 12;
}

int SearchViewModel::capacityFor(double sidebarWidth, double charWidth)
{
    // Catches zero, negative and NaN widths before they reach the division.
    if (!(charWidth > 0))
        return 0;
    // Twice the whole characters that fit in the width less 24: width 222 with 12-pixel characters
    // gives floor(198 / 12) = 16, so 32. Widths under 24 give 0.
    return 2 * int(std::max(0.0, std::floor((sidebarWidth - 24) / charWidth)));
}

void SearchViewModel::setCharWidth(double width)
{
    // Unlike sidebarWidthChanged, this notifies nobody and uses the initial sidebar width, not the
    // current one.
    _charWidth = width > 0 ? width : 12;
    _maxShowTextNum = capacityFor(kInitialSidebarWidth, _charWidth);
}

void SearchViewModel::updateMaxShowTextNum(int value)
{
    // Notifying makes the views read results() again, which recuts every snippet with the new
    // capacity.
    _maxShowTextNum = value;
    notifyListeners();
}

void SearchViewModel::sidebarWidthChanged(double width)
{
    updateMaxShowTextNum(capacityFor(width, _charWidth));
}

QStringList SearchViewModel::snippetRuns(QStringView text, const QString &keyword, int capacity)
{
    // Without a keyword or a hit, the whole text is the before run and the other two are empty.
    // Only the first hit is highlighted.
    const qsizetype at = keyword.isEmpty() ? -1 : text.indexOf(keyword);
    if (at < 0)
        return {text.toString(), QString(), QString()};
    const qsizetype end = at + keyword.size();
    QString before = text.first(at).toString();
    // A hit at 40 of length 2 ends at 42; with capacity 32, cut is min(15, 40) = 15, so before
    // becomes "..." followed by units 15 to 39.
    if (end > capacity) {
        // Keeps the match whole, whatever the capacity.
        const qsizetype cut = std::min<qsizetype>(end - capacity + 5, at);
        if (cut > 0)
            before = QStringLiteral("...") + text.sliced(cut, at - cut).toString();
    }
    // Cut from the text itself: the "..." may hold the keyword.
    const qsizetype next = text.indexOf(keyword, end);
    // The after run stops where the keyword occurs again, or at the end of the text.
    const QStringView after = next < 0 ? text.sliced(end) : text.sliced(end, next - end);
    return {before, keyword, after.toString()};
}

QString SearchViewModel::progressInBook(const SentenceDataModel &sentence) const
{
    // Progress is the chapter index over the chapter count, plus the paragraph's share of the
    // chapter when its length is known: chapter 3 of 10 at paragraph 5 of 20 gives (0.3 + 0.25 /
    // 10) * 100 = 32.5%. A missing book or chapter list, or an index at or past the count, gives
    // 0.0%; a chapter without an index counts as 0.
    const auto chapter = sentence.chapterInfo();
    const qint64 c = chapter ? chapter->index.value_or(0) : 0;
    const BookInfoModel *book = _bookData ? _bookData->bookInfo.get() : nullptr;
    const qint64 count = book && book->chapterList ? book->chapterList->size() : 0;
    if (!book || !book->chapterList || c >= count)
        return QString::number(0.0, 'f', 1) + QLatin1Char('%');
    const double chapters = double(std::max<qint64>(count, 1));
    double percent = double(c) / chapters * 100;
    if (chapter && chapter->paragraphLength) {
        const double paragraphs = double(std::max<qint64>(*chapter->paragraphLength, 1));
        percent = (double(c) / chapters + double(sentence.chapterParagraphIndex()) / paragraphs / chapters) * 100;
    }
    return QString::number(percent, 'f', 1) + QLatin1Char('%');
}

QVariantList SearchViewModel::results() const
{
    // Rebuilt on every read from the shown hits, so the snippets follow the current keyword and
    // capacity.
    QVariantList rows;
    rows.reserve(_showSentences.size());
    for (const Hit &hit : _showSentences) {
        const SentenceDataModel &sentence = hit.sentenceData();
        const auto chapter = sentence.chapterInfo();
        const QStringList runs = snippetRuns(sentence.originContent(), _keyword, _maxShowTextNum);
        QVariantMap row;
        row.insert(QStringLiteral("chapterName"), chapter ? chapter->name.value_or(QString()) : QString());
        row.insert(QStringLiteral("progress"), progressInBook(sentence));
        row.insert(QStringLiteral("before"), runs.at(0));
        row.insert(QStringLiteral("match"), runs.at(1));
        row.insert(QStringLiteral("after"), runs.at(2));
        rows.append(row);
    }
    return rows;
}

QString SearchViewModel::_bookName() const
{
    const BookInfoModel *book = _bookData ? _bookData->bookInfo.get() : nullptr;
    if (!book)
        return QString();
    // A custom name wins over the book's own name.
    return book->customName ? *book->customName : book->name.value_or(QString());
}

// The raw text is checked as well: with head "ab", the field "ab " counts as holding part of the
// phrase, while its trimmed keyword "ab" does not.
bool SearchViewModel::_mayTrack(const QString &keyword) const
{
    // The pass phrase, typed or half typed, never goes to tracking.
    return !_commands.mayHoldPassPhrase(keyword) && !_commands.mayHoldPassPhrase(_fieldText);
}

void SearchViewModel::onTextChanged(const QString &text)
{
    // _fieldText is set before search runs, so its tracking check sees the new text. Commands are
    // matched on the untrimmed text, so surrounding spaces keep a command from running.
    _fieldText = text;
    _keyword = text.trimmed();
    search(true);
    _runDeveloperCommand(text);
}

void SearchViewModel::onEditingComplete()
{
    // Restarts from page 1 with the current keyword and cancels any search in flight.
    search(true);
}

void SearchViewModel::onScrolledToEnd()
{
    // Loads the next page of the finished search.
    search(false);
}

void SearchViewModel::_runDeveloperCommand(const QString &text)
{
    switch (_commands.match(text)) {
    case DeveloperCommands::Command::proxyOn:
        Request::setProxyEnable(true);
        break;
    case DeveloperCommands::Command::proxyOff:
        Request::setProxyEnable(false);
        break;
    case DeveloperCommands::Command::devDomainOn:
        NetWorkInjection::setDevDomain(true);
        break;
    case DeveloperCommands::Command::devDomainOff:
        NetWorkInjection::setDevDomain(false);
        break;
    case DeveloperCommands::Command::none:
        break;
    }
}

void SearchViewModel::search(bool reset)
{
    if (!reset) {
        // A page is loaded from a finished search only.
        if (_searching)
            return;
        // _page already points past the last loaded page, because _loadPage advances it.
        _footerText = kFooterLoading;
        _loadPage();
        return;
    }
    _footerText = kFooterLoading;
    // Each new search scrolls the list up, cancels the old search and restarts paging.
    emit scrollToTop();
    _page = 1;
    _cancelSearch();
    _matchedSentences.clear();
    _showSentences.clear();
    // An empty keyword stops here, with empty results and no tracking.
    if (_keyword.isEmpty()) {
        notifyListeners();
        return;
    }
    // Recorded when the search starts, so a search that a newer one replaces still counts.
    if (_mayTrack(_keyword))
        SearchDot::evtkClickSearchInSearch(_keyword, _bookName());
    _startMatch();
}

void SearchViewModel::_cancelSearch()
{
    // Raising the generation makes _matched drop any result the old worker still posts, and the
    // flag stops its match between segments. The worker holds its own share of the flag, so the
    // reset below frees nothing it still uses.
    ++_generation;
    if (_cancel)
        _cancel->store(true);
    _cancel.reset();
    _searching = false;
}

void SearchViewModel::_startMatch()
{
    const quint64 generation = _generation;
    // No index means no book; _loadPage then finds no matches and sets the no-result footer.
    if (!_index) {
        // No book: nothing to find.
        _loadPage();
        return;
    }
    _searching = true;
    // The views learn that a search is running before the worker starts.
    notifyListeners();
    auto cancel = std::make_shared<std::atomic_bool>(false);
    _cancel = cancel;
    // Everything the worker needs is copied, so it never touches this object. The QPointer is read
    // only on the UI thread, where a destroyed view model leaves it null and the result is
    // dropped.
    const std::shared_ptr<BookSearchIndex> index = _index;
    const QString keyword = _keyword;
    const std::function<void(const QString &)> beforeMatch = _beforeMatch;
    const QPointer<SearchViewModel> self(this);
    Index::workerPool().start([index, keyword, cancel, beforeMatch, self, generation] {
        if (beforeMatch)
            beforeMatch(keyword);
        std::vector<BookSearchIndex::Ref> found = index->match(keyword, cancel.get());
        // The result is posted to the UI task queue, so _matched runs on the UI thread.
        Index::uiTasks().post([self, generation, found = std::move(found)]() mutable {
            if (self)
                self->_matched(generation, std::move(found));
        });
    });
}

void SearchViewModel::_matched(quint64 generation, std::vector<BookSearchIndex::Ref> found)
{
    // Results of a cancelled or replaced search carry an old generation and are ignored.
    if (generation != _generation)
        return;
    _searching = false;
    _cancel.reset();
    _matchedSentences = std::move(found);
    _loadPage();
}

void SearchViewModel::_loadPage()
{
    // _page counts from 1: page n appends matches from (n - 1) * kPageSize up to n * kPageSize or
    // the total, after the rows already shown.
    const qsizetype total = qsizetype(_matchedSentences.size());
    const qsizetype from = qsizetype(_page - 1) * kPageSize;
    const qsizetype to = std::min<qsizetype>(qsizetype(_page) * kPageSize, total);
    for (qsizetype i = from; i < to; ++i) {
        const BookSearchIndex::Ref ref = _matchedSentences[size_t(i)];
        // This runs only when there are matches, which come only from an index, so _index is set.
        _showSentences.append(Hit{_index->book()->paragraphList.at(ref.paragraph), ref.sentence});
    }
    if (_showSentences.isEmpty())
        _footerText = kFooterNone;
    else if (_showSentences.size() >= total)
        _footerText = kFooterAll;
    else
        _footerText = kFooterMore;
    ++_page;
    notifyListeners();
}

void SearchViewModel::jumpToResult(int row)
{
    // Rows outside the shown list are ignored.
    if (row >= 0 && row < _showSentences.size())
        jumpToBookContent(_showSentences.at(row));
}

void SearchViewModel::jumpToBookContent(const Hit &hit)
{
    BusinessDelegator *d = delegator();
    // The reader's own tree: a result from a tree it no longer shows goes nowhere.
    std::shared_ptr<BookDataModel> tree = _bookData;
    if (d) {
        if (auto *readerData = d->dispatchInterface<ReaderDataInterface>())
            tree = readerData->getCurrentReadBookData();
    }
    // The hit's paragraph is used only if the tree still holds it, looked up first at its own
    // bookParagraphIndex and then by a linear search.
    std::shared_ptr<ParagraphDataModel> paragraph;
    if (tree && hit.paragraph) {
        const auto &list = tree->paragraphList;
        const int guess = hit.paragraph->bookParagraphIndex;
        if (guess >= 0 && guess < list.size() && list.at(guess) == hit.paragraph)
            paragraph = hit.paragraph;
        else if (std::find(list.begin(), list.end(), hit.paragraph) != list.end())
            paragraph = hit.paragraph;
    }
    if (d) {
        if (paragraph) {
            if (auto *reader = d->dispatchInterface<ReaderViewModelInterface>())
                reader->scrollToSentence(paragraph, hit.sentence);
        }
        // Speech stops on any jump, even when the paragraph is gone and nothing scrolls.
        if (auto *speech = d->dispatchInterface<SpeechViewModelInterface>())
            speech->stop();
    }
    if (!_mayTrack(_keyword))
        return;
    const SentenceDataModel *sentence = hit.paragraph ? &hit.sentenceData() : nullptr;
    const auto chapter = sentence ? sentence->chapterInfo() : nullptr;
    // The position is the hit's row among the shown results, counted from 1, or 0 when the hit is
    // not shown.
    qsizetype position = 0;
    for (qsizetype i = 0; i < _showSentences.size(); ++i) {
        if (_showSentences.at(i).paragraph == hit.paragraph && _showSentences.at(i).sentence == hit.sentence) {
            position = i + 1;
            break;
        }
    }
    SearchDot::evtkClickSearchResultInSearch(
        _keyword, QString::number(chapter ? chapter->index.value_or(0) : 0), _bookName(),
        QString::number(position), QString::number(sentence ? sentence->chapterParagraphIndex() : 0));
}

// Toggles sidebar page 2, the search page in RightSidebarViewModel.
void SearchViewModel::showOrHide()
{
    if (BusinessDelegator *d = delegator())
        if (auto *sidebar = d->dispatchInterface<ISidebarInterface>())
            sidebar->showOrHide(2);
}

void SearchViewModel::onSearchButtonClicked()
{
    showOrHide();
    // The value stays -1 when there is no sidebar, which is tracked as hidden; any shown page is
    // tracked as "1".
    int shown = -1;
    if (BusinessDelegator *d = delegator())
        if (auto *sidebar = d->dispatchInterface<ISidebarInterface>())
            shown = sidebar->shownIndex();
    TitleBarDot::evtkClickSearchInTopMenu(shown != -1 ? QStringLiteral("1") : QStringLiteral("0"));
}

// Book info updates, chapter changes and the end of loading reach _followReaderTree only through
// the delayed reload.
void SearchViewModel::onBookInfoUpdate(std::shared_ptr<BookInfoModel>)
{
    _updateBookInfo();
}

void SearchViewModel::onChapterChanged(std::shared_ptr<BookInfoModel>)
{
    _updateBookInfo();
}

void SearchViewModel::onLoadingStatusChanged(bool loading)
{
    // Only the end of loading counts; the start of loading changes nothing here.
    if (!loading)
        _updateBookInfo();
}

void SearchViewModel::onBookDataLetGo()
{
    // The reader released its tree, so the delayed reload is stopped and the tree is followed at
    // once, abandoning the old index without the delay.
    _reload.stop();
    _followReaderTree();
}

void SearchViewModel::_updateBookInfo()
{
    // Runs _followReaderTree kReloadDelayMs later on the _reload timer, which onBookDataLetGo
    // stops.
    _reload.start(kReloadDelayMs, [this] { _followReaderTree(); });
}

std::shared_ptr<BookDataModel> SearchViewModel::_readerTree() const
{
    // Returns null without a delegator or a reader data interface, which leaves the panel without
    // an index.
    if (BusinessDelegator *d = delegator())
        if (auto *readerData = d->dispatchInterface<ReaderDataInterface>())
            return readerData->getCurrentReadBookData();
    return nullptr;
}

void SearchViewModel::_followReaderTree()
{
    std::shared_ptr<BookDataModel> tree = _readerTree();
    // The same tree keeps both the index and the current search.
    if (tree == _bookData)
        return;
    _bookData = tree;
    // Abandoning lets a layout that is still running stop early; its worker keeps the index alive
    // until then.
    if (_index)
        _index->abandon();
    _index = tree ? std::make_shared<BookSearchIndex>(tree) : nullptr;
    if (_index) {
        // Laid out ahead of the first keystroke, so the first search costs what later ones
        // do; a search that comes sooner waits for it on its worker. The task holds the
        // index (and so the tree) itself, whatever happens to this view model meanwhile.
        const std::shared_ptr<BookSearchIndex> index = _index;
        const std::function<void()> beforeBuild = _beforeIndexBuild;
        Index::workerPool().start([index, beforeBuild] { index->ensureBuilt(beforeBuild); });
    }
    // Any tree change empties the field and the results, even when the new tree is null.
    _clearSearch();
}

void SearchViewModel::_clearSearch()
{
    _cancelSearch();
    _fieldText.clear();
    _keyword.clear();
    _matchedSentences.clear();
    _showSentences.clear();
    _page = 1;
    // fieldCleared lets the view empty its own field to match the cleared _fieldText.
    emit fieldCleared();
    notifyListeners();
}
