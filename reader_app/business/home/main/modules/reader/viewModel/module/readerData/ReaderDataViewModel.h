#pragma once

#include "business/home/main/modules/chapter/ChapterViewModelEvent.h"
#include "business/home/main/modules/fileManage/FileManageEvent.h"
#include "business/home/main/modules/reader/viewModel/ReaderDataInterface.h"
#include "framework/bind/BaseChangeNotifier.h"

#include <QCoroTask>
#include <QHash>
#include <QString>

#include <exception>
#include <memory>
#include <optional>
#include <set>

class EcmaRegExp;
class SentenceDataModel;

// The book the reader holds: its description, its text tree, and whether one is being read or
// loaded. Application-wide: made at its first lookup and kept for the run.
class ReaderDataViewModel : public BaseChangeNotifier,
                            public ReaderDataInterface,
                            public FileManageEvent,
                            public ChapterViewModelEvent {
    Q_OBJECT
    Q_PROPERTY(bool reading READ isReading NOTIFY changed)
    Q_PROPERTY(bool loading READ isLoading NOTIFY changed)
    Q_PROPERTY(int filterVersion READ filterVersion NOTIFY changed)

public:
    static inline const QString kLoadingFlagTag = QStringLiteral("reader_loading_flag");
    static constexpr qint64 kLoadingFlagDelayMs = 500;
    // Filtered text made ready beyond the paragraphs asked for.
    static constexpr qsizetype kFilterReachLength = 500;

    ReaderDataViewModel();
    ~ReaderDataViewModel() override;

    std::shared_ptr<BookInfoModel> getCurrentReadBookInfo() const override { return _currentBookInfo; }
    std::shared_ptr<BookDataModel> getCurrentReadBookData() const override { return _currentBookData; }
    void updateFilterParagraphData(const QList<std::shared_ptr<ParagraphDataModel>> &paragraphs,
                                   bool notify) override;

    bool isReading() const override { return _isReading; }
    bool isLoading() const override { return _isLoading; }
    bool isRendered() const override { return _isRendered; }
    bool openingLackedMemory(const std::shared_ptr<BookInfoModel> &bookInfo) const override
    {
        return bookInfo && _lackedMemory.lock() == bookInfo;
    }
    int filterVersion() const { return _filterVersion; }

    // Each broadcasts only when the value changes and notifies no listener of this view model.
    // Clearing the loading flag waits while a book is still being converted or its text tree
    // built, and happens (with a notification) once the last of them ends.
    void setReading(bool reading);
    void setLoading(bool loading);
    // Written by the reading view once paragraphs are on screen; never reset.
    void setRendered(bool rendered) { _isRendered = rendered; }

    void convertBookBegin() override;
    void convertBookFinished(std::shared_ptr<BookInfoModel> bookInfo) override;
    void onBookInfoUpdate(std::shared_ptr<BookInfoModel> bookInfo) override;
    void onChapterChanged(std::shared_ptr<BookInfoModel> bookInfo) override;
    void bookDivisionBegin(const std::shared_ptr<BookInfoModel> &bookInfo) override;
    void bookDivisionFailed(const std::shared_ptr<BookInfoModel> &bookInfo) override;

    // Makes the book current: parses another book's text, or moves the same book's position to
    // its chapter's top; then tells the reader. The latest call wins: an older parse that ends
    // after a newer call changes nothing. A failed parse ends in `bookOpeningFailed`.
    QCoro::Task<void> updateBookInfo(std::shared_ptr<BookInfoModel> bookInfo);

    // The latest book update could not build its book's tree (its copy gone, unreadable, or not
    // valid text): the tree held before goes, the loading notice ends, and a toast names the book,
    // its file and the reason. Every failure of an opening ends here.
    void bookOpeningFailed(const std::shared_ptr<BookInfoModel> &bookInfo, const std::exception_ptr &failure);

private:
    // Answers whether this call's book became current (false when it failed or was overtaken).
    QCoro::Task<bool> _updateBookInfo(std::shared_ptr<BookInfoModel> bookInfo);
    // Opens the chosen chapter, then reports it.
    QCoro::Task<void> _chapterChanged(std::shared_ptr<BookInfoModel> bookInfo);
    void _setCurrentBookInfo(std::shared_ptr<BookInfoModel> bookInfo);
    void _setCurrentBookData(std::shared_ptr<BookDataModel> bookData);
    // Lets go of the book shown and its tree, and tells the listeners.
    void _letGoOfBook();
    // Opens a book let go of for a division that failed, then clears the loading notice.
    QCoro::Task<void> _reopen(std::shared_ptr<BookInfoModel> bookInfo);
    // Cuts the book's filter entries out of one paragraph's sentences; none without entries.
    std::optional<QList<SentenceDataModel>> _getFilterSentenceData(ParagraphDataModel &paragraph);
    // Stores the paragraph's filter result and keeps the record of filtered paragraphs.
    void _filterParagraph(ParagraphDataModel &paragraph);
    // The compiled pattern, or null when it does not compile (logged once per pattern).
    const EcmaRegExp *_pattern(const QString &pattern);

    // Clears the loading flag when a clear waited and nothing is converted or built any more.
    void _loadingWorkEnded();

    bool _isReading = false;
    bool _isLoading = false;
    // Imports begun and not finished, and text trees being built.
    int _converting = 0;
    int _opening = 0;
    bool _clearWaiting = false;
    bool _isRendered = false;
    int _filterVersion = 0;
    std::shared_ptr<BookInfoModel> _currentBookInfo;
    std::shared_ptr<BookDataModel> _currentBookData;
    // Counts book updates; a parse whose update is no longer the latest is dropped.
    quint64 _bookGeneration = 0;
    // The book let go of while it is divided anew.
    std::weak_ptr<BookInfoModel> _dividing;
    // The book whose last opening ran out of memory.
    std::weak_ptr<BookInfoModel> _lackedMemory;
    // Book-wide indices of the current tree's paragraphs that hold a filter result or cut text,
    // so clearing the filters resets just those instead of walking the whole book.
    std::set<int> _filteredParagraphs;
    QHash<QString, std::shared_ptr<const EcmaRegExp>> _patterns;
};
