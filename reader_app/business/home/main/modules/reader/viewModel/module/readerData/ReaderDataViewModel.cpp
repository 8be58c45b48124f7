#include "business/home/main/modules/reader/viewModel/module/readerData/ReaderDataViewModel.h"

#include "base/widget/ToastUtils.h"
#include "business/home/main/base/model/BookDataModel.h"
#include "business/home/main/base/model/BookError.h"
#include "business/home/main/base/model/BookInfoModel.h"
#include "business/home/main/modules/chapter/ChapterViewModel.h"
#include "business/home/main/modules/fileManage/FileManageInterface.h"
#include "business/home/main/modules/reader/utils/ReaderDot.h"
#include "business/home/main/modules/reader/viewModel/ReaderDataEvent.h"
#include "framework/bind/BusinessDelegator.h"
#include "framework/core/Detached.h"
#include "framework/core/TimeSource.h"
#include "framework/utils/Console.h"
#include "framework/utils/DebounceUtil.h"
#include "framework/utils/EcmaRegExp.h"
#include "framework/utils/Workers.h"

#include <QPointer>
#include <QSet>

#include <climits>
#include <exception>
#include <new>
#include <utility>
#include <vector>

namespace {

// A receiver that throws is logged and the others are still told.
template <typename Call>
void broadcast(BusinessDelegator *bus, const char *what, Call call)
{
    if (!bus)
        return;
    for (ReaderDataEvent *member : bus->dispatchEvent<ReaderDataEvent>()) {
        try {
            call(member);
        } catch (const std::exception &e) {
            Console::log(QStringLiteral("[ReaderViewModel] %1 failed: %2")
                             .arg(QLatin1String(what), QString::fromUtf8(e.what())));
        } catch (...) {
            Console::log(QStringLiteral("[ReaderViewModel] %1 failed").arg(QLatin1String(what)));
        }
    }
}

QString orNull(const std::optional<QString> &text)
{
    return text ? *text : QStringLiteral("null");
}

QString orNull(const std::optional<qint64> &number)
{
    return number ? QString::number(*number) : QStringLiteral("null");
}

QString nameOf(const std::shared_ptr<BookInfoModel> &bookInfo)
{
    return bookInfo ? orNull(bookInfo->name) : QStringLiteral("null");
}

bool lacksMemory(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::bad_alloc &) {
        return true;
    } catch (...) {
    }
    return false;
}

// Names the book and its file, with the system's reason where there is one; a failure that
// carries its own words for the user is told in them.
QString openingFailureToast(const std::shared_ptr<BookInfoModel> &bookInfo, const std::exception_ptr &failure)
{
    if (lacksMemory(failure))
        // Not the file's fault: it opens once memory allows.
        return QStringLiteral("内存不足, 无法打开书籍《%1》").arg(ChapterViewModel::displayName(bookInfo.get()));
    const QString book = QStringLiteral("书籍《%1》的文件无法读取").arg(ChapterViewModel::displayName(bookInfo.get()));
    try {
        std::rethrow_exception(failure);
    } catch (const FileManageInterface::OpeningFailed &failed) {
        return failed.toast();
    } catch (const BookError &error) {
        if (const std::optional<BookError::IoFailure> &io = error.ioFailure())
            return book + QStringLiteral(": ") + io->path + QStringLiteral("（") + io->reason + QStringLiteral("）");
    } catch (...) {
    }
    return book + QStringLiteral("（") + BookError::messageOf(failure) + QStringLiteral("）");
}

// Removes [start, end) of the joined texts from the texts; a cut may span several of them.
void cutJoined(QStringList &texts, qsizetype start, qsizetype end)
{
    qsizetype offset = 0;
    for (QString &text : texts) {
        if (start >= end)
            return;
        const qsizetype textEnd = offset + text.size();
        if (start < textEnd) {
            if (end <= textEnd) {
                text.remove(start - offset, end - start);
                return;
            }
            text.truncate(start - offset);
            start = textEnd;
        }
        offset = textEnd;
    }
}

bool hasFilterEntries(const std::shared_ptr<BookDataModel> &tree)
{
    return tree && tree->bookInfo && tree->bookInfo->filterTextList
           && !tree->bookInfo->filterTextList->isEmpty();
}

} // namespace

ReaderDataViewModel::ReaderDataViewModel() = default;

// The tree goes with the view model: at the end of the run the worker pool may be gone already.
ReaderDataViewModel::~ReaderDataViewModel() = default;

void ReaderDataViewModel::setReading(bool reading)
{
    if (_isReading == reading)
        return;
    _isReading = reading;
    broadcast(delegator(), "onReadingStatusChanged",
              [](ReaderDataEvent *member) { member->onReadingStatusChanged(); });
}

void ReaderDataViewModel::setLoading(bool loading)
{
    // A clear asked for by a timer or by an update without a book must not hide the loading
    // notice while the book is still on its way.
    _clearWaiting = !loading && (_converting > 0 || _opening > 0);
    if (_clearWaiting || _isLoading == loading)
        return;
    _isLoading = loading;
    broadcast(delegator(), "onLoadingStatusChanged",
              [loading](ReaderDataEvent *member) { member->onLoadingStatusChanged(loading); });
}

void ReaderDataViewModel::_setCurrentBookInfo(std::shared_ptr<BookInfoModel> bookInfo)
{
    _currentBookInfo = std::move(bookInfo);
    setReading(_currentBookInfo && _currentBookData);
}

void ReaderDataViewModel::_setCurrentBookData(std::shared_ptr<BookDataModel> bookData)
{
    // The tree's own release hands it to a worker when this was its last holder.
    if (_currentBookData != bookData)
        _filteredParagraphs.clear();
    _currentBookData = std::move(bookData);
    setReading(_currentBookInfo && _currentBookData);
}

void ReaderDataViewModel::_loadingWorkEnded()
{
    if (_clearWaiting && _converting == 0 && _opening == 0) {
        setLoading(false);
        notifyListeners();
    }
}

void ReaderDataViewModel::convertBookBegin()
{
    ++_converting;
    if (!_isReading) {
        setLoading(true);
        notifyListeners();
    }
}

void ReaderDataViewModel::convertBookFinished(std::shared_ptr<BookInfoModel> bookInfo)
{
    Console::logUtf8(QStringLiteral("[ReaderViewModel] convert BookInfo finish: "),
                     bookInfo ? bookInfo->toJsonText() : QByteArrayLiteral("null"));
    QPointer<ReaderDataViewModel> self(this);
    if (_converting > 0) {
        --_converting;
        _loadingWorkEnded();
    }
    DebounceUtil::debounce(kLoadingFlagTag, kLoadingFlagDelayMs, [self] {
        if (self) {
            self->setLoading(false);
            self->notifyListeners();
        }
    });
}

void ReaderDataViewModel::onBookInfoUpdate(std::shared_ptr<BookInfoModel> bookInfo)
{
    Console::log(QStringLiteral("[ReaderViewModel] on BookInfo update: ") + nameOf(bookInfo));
    setLoading(bookInfo && bookInfo != _currentBookInfo);
    notifyListeners();
    if (bookInfo && bookInfo == _currentBookInfo) {
        // Back to the book shown (an import taken back): an opening begun since is dropped, and the
        // reader stays where it was; only a chosen chapter opens at its top.
        ++_bookGeneration;
        return;
    }
    runDetached(updateBookInfo(std::move(bookInfo)),
                QStringLiteral("[ReaderViewModel][DataViewModel] update book info failed: "));
}

void ReaderDataViewModel::bookOpeningFailed(const std::shared_ptr<BookInfoModel> &bookInfo,
                                            const std::exception_ptr &failure)
{
    Console::log(QStringLiteral("[ReaderViewModel][DataViewModel] update reader render model failed: ")
                 + BookError::messageOf(failure));
    // The tree held is another book's: shown or spoken under this book's name it would be taken
    // for this one. The reader holds no book, as without one, until a book opens; this one stays
    // listed and current, so that it can be removed, imported again, or opened by choosing it.
    _setCurrentBookData(nullptr);
    _setCurrentBookInfo(nullptr);
    _lackedMemory = lacksMemory(failure) ? bookInfo : nullptr;
    // An opening that ends without a tree ends the loading notice with it.
    setLoading(false);
    notifyListeners();
    broadcast(delegator(), "onBookDataUpdated",
              [](ReaderDataEvent *member) { member->onBookDataUpdated(nullptr); });
    ToastOptions options;
    // Long enough to read the file's name and the reason.
    options.duration = 8000;
    showToast(openingFailureToast(bookInfo, failure), options);
}

void ReaderDataViewModel::_letGoOfBook()
{
    _setCurrentBookData(nullptr);
    _setCurrentBookInfo(nullptr);
    notifyListeners();
    broadcast(delegator(), "onBookDataLetGo", [](ReaderDataEvent *member) { member->onBookDataLetGo(); });
}

void ReaderDataViewModel::bookDivisionBegin(const std::shared_ptr<BookInfoModel> &bookInfo)
{
    if (!bookInfo || bookInfo != _currentBookInfo || !_currentBookData)
        return;
    _dividing = bookInfo;
    // The loading notice first: without a book and not loading, the page would ask for one.
    setLoading(true);
    _letGoOfBook();
}

void ReaderDataViewModel::bookDivisionFailed(const std::shared_ptr<BookInfoModel> &bookInfo)
{
    if (!bookInfo || _dividing.lock() != bookInfo)
        return;
    _dividing.reset();
    // Another book made current meanwhile stays.
    if (_currentBookInfo)
        return;
    runDetached(_reopen(bookInfo), QStringLiteral("[ReaderViewModel][DataViewModel] reopen failed: "));
}

QCoro::Task<void> ReaderDataViewModel::_reopen(std::shared_ptr<BookInfoModel> bookInfo)
{
    QPointer<ReaderDataViewModel> self(this);
    QCoro::Task<bool> updating = _updateBookInfo(std::move(bookInfo));
    co_await std::move(updating);
    if (!self)
        co_return;
    setLoading(false);
    notifyListeners();
}

void ReaderDataViewModel::onChapterChanged(std::shared_ptr<BookInfoModel> bookInfo)
{
    Console::log(QStringLiteral("[ReaderViewModel] on chapter changed: ") + nameOf(bookInfo));
    runDetached(_chapterChanged(std::move(bookInfo)),
                QStringLiteral("[ReaderViewModel][DataViewModel] chapter change failed: "));
}

QCoro::Task<void> ReaderDataViewModel::_chapterChanged(std::shared_ptr<BookInfoModel> bookInfo)
{
    QPointer<ReaderDataViewModel> self(this);
    QCoro::Task<bool> updating = _updateBookInfo(bookInfo);
    const bool updated = co_await std::move(updating);
    if (!self || !updated || !bookInfo)
        co_return;
    qint64 paragraphIndex = 0;
    if (_currentBookData) {
        if (const auto paragraph = _currentBookData->currentParagraphData())
            paragraphIndex = paragraph->bookParagraphIndex;
    }
    ReaderDot::evtkClickChapterInBookshelf(
        QString::number(bookInfo->chapterIndex.value_or(0)), QString::number(paragraphIndex),
        bookInfo->customName ? *bookInfo->customName : bookInfo->name.value_or(QString()));
}

QCoro::Task<void> ReaderDataViewModel::updateBookInfo(std::shared_ptr<BookInfoModel> bookInfo)
{
    QCoro::Task<bool> updating = _updateBookInfo(std::move(bookInfo));
    co_await std::move(updating);
}

QCoro::Task<bool> ReaderDataViewModel::_updateBookInfo(std::shared_ptr<BookInfoModel> bookInfo)
{
    // Every call, whichever case it takes, overtakes the parses still running.
    const quint64 generation = ++_bookGeneration;
    QPointer<ReaderDataViewModel> self(this);
    if (!bookInfo) {
        _setCurrentBookData(nullptr);
        _setCurrentBookInfo(nullptr);
    } else if (bookInfo != _currentBookInfo) {
        const qint64 startMs = TimeSource::current().steadyMs();
        if (bookInfo->localPathList && !bookInfo->localPathList->isEmpty() && _currentBookData
            && _currentBookInfo && _currentBookInfo->name == bookInfo->name) {
            // Another record of the book being read, divided anew: its tree shows chapters that
            // are gone, and only the loading notice is on screen. Both go before the new tree is
            // built, so that the book is never held twice.
            _letGoOfBook();
        }
        if (bookInfo->localPathList && !bookInfo->localPathList->isEmpty()) {
            std::shared_ptr<BookDataModel> bookData;
            BusinessDelegator *bus = delegator();
            if (FileManageInterface *files = bus ? bus->dispatchInterface<FileManageInterface>() : nullptr) {
                std::exception_ptr failure;
                ++_opening;
                try {
                    QCoro::Task<std::shared_ptr<BookDataModel>> building =
                        files->generateBookDataModel(bookInfo);
                    bookData = co_await std::move(building);
                } catch (...) {
                    failure = std::current_exception();
                }
                if (self)
                    --_opening;
                if (failure) {
                    if (!self)
                        co_return false;
                    if (generation != _bookGeneration) {
                        Console::log(QStringLiteral("[ReaderViewModel][DataViewModel] update reader render model failed: ")
                                     + BookError::messageOf(failure) + QStringLiteral(", a later book update came first"));
                        _loadingWorkEnded();
                        co_return false;
                    }
                    bookOpeningFailed(bookInfo, failure);
                    co_return false;
                }
                if (!self) {
                    bookData.reset();
                    co_return false;
                }
                if (generation != _bookGeneration) {
                    Console::log(QStringLiteral("[ReaderViewModel][DataViewModel] dropped the tree of ")
                                 + nameOf(bookInfo) + QStringLiteral(", a later book update came first"));
                    bookData.reset();
                    // The loading notice waits for no dropped opening.
                    _loadingWorkEnded();
                    co_return false;
                }
            }
            _setCurrentBookData(std::move(bookData));
        }
        Console::log(QStringLiteral("[ReaderViewModel][DataViewModel] update reader render model cost time ")
                     + QString::number(TimeSource::current().steadyMs() - startMs));
        _setCurrentBookInfo(bookInfo);
        _loadingWorkEnded();
    } else {
        // The chapter list moved this book to another chapter: open it at its top.
        bookInfo->paragraphIndex = 0;
        bookInfo->sentenceIndex = 0;
    }
    Console::log(QStringLiteral("[ReaderViewModel][DataViewModel] book info updated, current: chapter(")
                 + (bookInfo ? orNull(bookInfo->chapterIndex) : QStringLiteral("null"))
                 + QStringLiteral(")-paragraph(")
                 + (bookInfo ? orNull(bookInfo->paragraphIndex) : QStringLiteral("null"))
                 + QStringLiteral(")-sentence(")
                 + (bookInfo ? orNull(bookInfo->sentenceIndex) : QStringLiteral("null"))
                 + QStringLiteral(")"));
    notifyListeners();
    const std::shared_ptr<BookDataModel> bookData = _currentBookData;
    broadcast(delegator(), "onBookDataUpdated",
              [&bookData](ReaderDataEvent *member) { member->onBookDataUpdated(bookData); });
    co_return true;
}

void ReaderDataViewModel::updateFilterParagraphData(
    const QList<std::shared_ptr<ParagraphDataModel>> &paragraphs, bool notify)
{
    for (const auto &paragraph : paragraphs) {
        if (paragraph)
            _filterParagraph(*paragraph);
    }
    const std::shared_ptr<BookDataModel> tree = _currentBookData;
    if (tree && !paragraphs.isEmpty()) {
        const qsizetype from =
            paragraphs.last() ? qMax<qsizetype>(0, paragraphs.last()->bookParagraphIndex + 1) : 1;
        const auto &all = tree->paragraphList;
        if (hasFilterEntries(tree)) {
            // Roughly the next 500 characters, ready before the reader or speech gets there.
            qsizetype total = 0;
            for (qsizetype i = from; i < all.size() && total <= kFilterReachLength; ++i) {
                if (!all[i])
                    continue;
                _filterParagraph(*all[i]);
                if (all[i]->filterSentenceList) {
                    for (const SentenceDataModel &sentence : std::as_const(*all[i]->filterSentenceList))
                        total += sentence.originContent().size();
                }
            }
        } else {
            // Without entries every later paragraph shows its parsed text; only those filtered
            // before differ from it, so only those are reset.
            const int first = int(qMin<qsizetype>(from, INT_MAX));
            const std::vector<int> filtered(_filteredParagraphs.lower_bound(first),
                                            _filteredParagraphs.end());
            for (int index : filtered) {
                _filteredParagraphs.erase(index);
                if (index < all.size() && all[index])
                    _filterParagraph(*all[index]);
            }
        }
    }
    if (notify) {
        ++_filterVersion;
        notifyListeners();
    }
}

void ReaderDataViewModel::_filterParagraph(ParagraphDataModel &paragraph)
{
    paragraph.filterSentenceList = _getFilterSentenceData(paragraph);
    const auto &all = _currentBookData ? _currentBookData->paragraphList
                                       : QList<std::shared_ptr<ParagraphDataModel>>();
    const int index = paragraph.bookParagraphIndex;
    // Paragraphs of an older tree are filtered as asked but not recorded.
    if (index < 0 || index >= all.size() || all[index].get() != &paragraph)
        return;
    if (paragraph.filterSentenceList)
        _filteredParagraphs.insert(index);
    else
        _filteredParagraphs.erase(index);
}

std::optional<QList<SentenceDataModel>>
ReaderDataViewModel::_getFilterSentenceData(ParagraphDataModel &paragraph)
{
    QStringList texts;
    texts.reserve(paragraph.sentenceList.size());
    for (SentenceDataModel &sentence : paragraph.sentenceList) {
        sentence.resetContent();
        texts.append(sentence.originContent().toString());
    }
    const std::shared_ptr<BookDataModel> tree = _currentBookData;
    if (!hasFilterEntries(tree))
        return std::nullopt;

    QString joined = texts.join(QString());
    for (const FilterTextModel &entry : std::as_const(*tree->bookInfo->filterTextList)) {
        if (!entry.content || entry.content->isEmpty())
            continue;
        QStringList removals;
        if (!entry.isRegular.value_or(false)) {
            removals.append(*entry.content);
        } else {
            const EcmaRegExp *expression = _pattern(*entry.content);
            if (!expression)
                continue;
            QSet<QString> seen;
            const EcmaRegExp::Status status =
                expression->forEachMatch(joined, [&](const EcmaRegExp::Match &match) {
                    // An empty match has nothing to remove.
                    if (match.length > 0) {
                        const QString text = joined.mid(match.start, match.length);
                        if (!seen.contains(text)) {
                            seen.insert(text);
                            removals.append(text);
                        }
                    }
                    return true;
                });
            if (status == EcmaRegExp::Status::resourceLimit)
                Console::log(QStringLiteral("[ReaderViewModel] filter pattern stopped at its matching limit: ")
                             + *entry.content);
        }
        // Every occurrence of each text goes, also where the pattern itself would not match.
        for (const QString &removal : std::as_const(removals)) {
            qsizetype at;
            while ((at = joined.indexOf(removal)) >= 0) {
                joined.remove(at, removal.size());
                cutJoined(texts, at, at + removal.size());
            }
        }
    }

    QList<SentenceDataModel> filtered;
    for (qsizetype i = 0; i < paragraph.sentenceList.size(); ++i) {
        SentenceDataModel &sentence = paragraph.sentenceList[i];
        const QString &text = texts[i];
        if (text.size() == sentence.originContent().size()) {
            // Nothing was cut: the record can share the book's text.
            filtered.append(sentence);
            continue;
        }
        sentence.setContent(text);
        if (!text.isEmpty())
            filtered.append(SentenceDataModel(sentence.chapterInfo(), sentence.chapterParagraphIndex(),
                                              sentence.bookParagraphIndex(), sentence.sentenceIndex(),
                                              text));
    }
    return filtered;
}

const EcmaRegExp *ReaderDataViewModel::_pattern(const QString &pattern)
{
    auto found = _patterns.constFind(pattern);
    if (found == _patterns.constEnd()) {
        // Patterns come and go with the user's entries; keep the cache small.
        if (_patterns.size() >= 64)
            _patterns.clear();
        auto expression = std::make_shared<const EcmaRegExp>(pattern);
        if (!expression->isValid()) {
            Console::log(QStringLiteral("[ReaderViewModel] filter pattern skipped, it does not compile: ")
                         + pattern + QStringLiteral(" (") + expression->errorString()
                         + QStringLiteral(")"));
            expression.reset();
        }
        found = _patterns.insert(pattern, expression);
    }
    return found.value().get();
}
