#pragma once

#include "business/home/main/modules/chapter/ChapterListModel.h"
#include "business/home/main/modules/chapter/ChapterRenderItemModel.h"
#include "business/home/main/modules/chapter/ChapterViewModelInterface.h"
#include "base/widget/ItemPositionsListener.h"
#include "base/widget/ListScrollController.h"
#include "business/home/main/modules/fileManage/FileManageEvent.h"
#include "business/home/main/modules/reader/viewModel/ReaderDataEvent.h"
#include "business/home/main/modules/reader/viewModel/ReaderViewModelEvent.h"
#include "business/home/main/modules/rightSidebar/ISidebarEvent.h"
#include "framework/bind/BaseChangeNotifier.h"
#include "framework/core/TimeSource.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QStringList>

#include <memory>
#include <optional>

// The imported books, their stored descriptions, the book being read and the chapter panel's
// rows. The current book is one object shared with the reader, which writes the reading position
// into it; a row belongs to the current book only when it holds that very object.
class ChapterViewModel : public BaseChangeNotifier,
                         public FileManageEvent,
                         public ChapterViewModelInterface,
                         public ReaderViewModelEvent,
                         public ReaderDataEvent,
                         public ISidebarEvent {
    Q_OBJECT
    Q_PROPERTY(QObject *rowModel READ rowModel CONSTANT)
    Q_PROPERTY(QObject *listScrollController READ listScrollControllerObject CONSTANT)
    Q_PROPERTY(QObject *itemPositionsListener READ itemPositionsListener CONSTANT)

public:
    using Row = std::shared_ptr<ChapterRenderItemModel>;
    using Book = std::shared_ptr<BookInfoModel>;

    static const QString kBookListKey;
    static const QString kBookInfoModelPrefixKey;
    static const QString kCurrentReadBookKey;
    static constexpr qint64 kSyncIntervalMs = 32;

    explicit ChapterViewModel(QObject *parent = nullptr);
    ~ChapterViewModel() override;

    // ChapterViewModelInterface
    QCoro::Task<void> deleteBook(QString name) override;
    void syncBookInfo(Book bookInfo) override;
    void syncCurrentBookInfoThrottle() override;
    QStringList bookList() const override { return _bookList; }
    Book listedBook(const QString &name) const override
    {
        return _bookList.contains(name) ? _getBookInfoModel(name) : nullptr;
    }
    std::optional<QString> bookRecording(const QString &path, const QString &except = {}) const override;

    // FileManageEvent, ReaderViewModelEvent, ReaderDataEvent, ISidebarEvent
    void convertBookFinished(Book bookInfo) override;
    void convertBookWithdrawn(Book bookInfo) override;
    void onReadProgressChanged(BookInfoModel *book) override;
    void onLoadingStatusChanged(bool loading) override;
    void onBookDataUpdated(std::shared_ptr<BookDataModel> book) override;
    void showStatusChanged(int index, bool shown) override;

    // The panel's operations.
    void onBookListItemClicked(const Row &row);
    QCoro::Task<void> onBookListItemDoubleClicked(Row row);
    QCoro::Task<void> onBookListItemContinueClicked(Row row);
    QCoro::Task<void> onBookListDeleteClicked(Row row);
    void changeBookCustomName(const Row &row, const QString &name);
    void showTextFilterAlert(const Book &bookInfo);
    Q_INVOKABLE void onImportFileClicked();
    Q_INVOKABLE void showOrHide();

    // The same for the view, by row index; an index out of range does nothing.
    Q_INVOKABLE void clickRow(int index);
    Q_INVOKABLE void doubleClickRow(int index);
    Q_INVOKABLE void continueRow(int index);
    Q_INVOKABLE void deleteRow(int index);
    // The answer of the delete confirmation for the row shown as `shownName`.
    Q_INVOKABLE void deleteRowAnswered(int index, bool confirmed, const QString &shownName);
    // An empty name is refused with a toast.
    Q_INVOKABLE void renameRow(int index, const QString &name, const QString &shownName = QString());
    Q_INVOKABLE void filterRow(int index);
    Q_INVOKABLE void resetChapterRow(int index);
    // The right-click menu of a book row, in order; "继续阅读" is left out for the current book.
    Q_INVOKABLE QStringList menuItems(int index) const;

    const QList<Row> &renderList() const { return _renderList; }
    const Book &currentReadBookInfo() const { return _currentReadBookInfo; }
    const QStringList &unfoldBookList() const { return _unfoldBookList; }
    ListScrollController *listScrollController() const { return _listScrollController; }
    QObject *listScrollControllerObject() const { return _listScrollController; }
    // The rows now in view, fed by the panel's list.
    ItemPositionsListener *itemPositionsListener() const { return _itemPositionsListener; }
    // Resolves when the start-up load has been broadcast.
    bool loaded() const override { return _loaded; }

    // What the panel shows for a book: the custom name, else the name, without its extension.
    static QString displayName(const BookInfoModel *book);
    // A book's name as the panel shows it: "a" for "a.txt".
    static QString withoutExtension(const QString &name);
    // "12.5%"; empty without a description.
    static QString progressText(const BookInfoModel *book);
    // The rows as the panel's list reads them.
    ChapterListModel *rowModel() const { return _rowModel; }

private:
    void _load();
    // A listed book whose description file is gone (a main file restored from an older copy
    // names it still) is taken back from its copy in the documents folder, which its first
    // opening divides; with its copy gone too it is taken off the list. Either is told once,
    // before anything reads it.
    void _mendVanishedDescriptions();
    // The copy of the listed book `name`, whose description is gone: the file of its name, or
    // for an EPUB named by its title, one of the EPUBs in `documents` that no listed book records
    // (`epubs`, looked for once: each with the name an import gives it) whose name it has, alone
    // or with " (n)" after it.
    std::optional<QString> _vanishedBookCopy(const QString &name, const QString &documents,
                                             std::optional<QList<std::pair<QString, QString>>> &epubs) const;
    // Removals the user confirmed that a run which ended left unfinished: finished, as they were
    // asked.
    QCoro::Task<void> _finishRemovals();
    // The removal of `name` is on the disk before any of its files goes, and ends with the main
    // file that no longer names the book.
    static void _openRemoval(const QString &name);
    static void _closeRemoval(const QString &name);
    // After a start that found the store's main file unreadable, or naming none of the
    // description files beside it: lists again the books whose description files were kept, and
    // tells the user. Beside a main file that names other books, the same for each book whose
    // copy is still in the documents folder and that no listed book has. Answers whether it ran.
    bool _recoverLibrary();
    // `besideListed`: the main file named other books; nothing is told when none is taken back.
    void _listOrphanedBooks(const QStringList &names, bool besideListed);
    // Why a book whose description no entry names stays out of a list of other books; empty when
    // it is taken back. `copiesTaken`: the copies of the books taken back so far, in one form.
    QString _whyNotTakenBack(const BookInfoModel &book, const std::optional<QString> &documents,
                             const QSet<QString> &copiesTaken) const;
    void _reloadBookList();
    Book _getBookInfoModel(const QString &name) const;
    void _reportUnreadable(const QString &name, const QString &why) const;
    // After a removal has reached the disk: tells the user when the book's description `file`
    // could not be deleted (the store lists it as removed, and each start tries again).
    void _tellDescriptionKept(const QString &name, const QString &file) const;
    // The toast that names the file of the book's description that cannot be read.
    void _toastUnreadable(const QString &name) const;
    // The file that holds the book's description: its own, or the main file.
    static QString _descriptionFile(const QString &name);
    void _generateRenderList();
    void _syncBookInfoModel(const Book &book);
    void _saveThrottled();
    void _syncPositions(const Book &book);
    void _logSync(const BookInfoModel &book);
    void _reloadCurrentReadBook(bool atStartUp);
    void _switchCurrentReadBook(const Book &book);
    void _addBook(const Book &book);
    // `deleteFiles` false: the record goes, the files it names are left alone.
    QCoro::Task<void> _removeBook(QStringList names, bool deleteFiles = true);
    // Removes the book as the panel does: when it was current, `previous` (when still listed) or
    // the first listed book becomes current.
    QCoro::Task<void> _removeListedBook(QString name, bool deleteFiles, std::optional<QString> previous);
    void _unfoldBook(const QString &name);
    void _foldBook(const QString &name);
    void _clearUnfoldBookList();
    void _revealCurrentChapter();
    void _jumpToTop();
    void _broadcastBookInfoUpdate();
    void _later(qint64 delayMs, std::function<void()> work);
    Row _rowAt(int index) const;
    // Tells the listeners, and the row list which of its rows now show something else.
    void _notify();
    // Makes the chapter rows that waited for the reader.
    void _makeWaitingChapterRows();
    QCoro::Task<void> _makeChapterRowsAfterTrim();

    ListScrollController *_listScrollController;
    ItemPositionsListener *_itemPositionsListener;
    ChapterListModel *_rowModel;
    QList<Row> _renderList;
    // The chapter rows of each unfolded book, reused while its chapter list stays the same.
    QHash<const BookInfoModel *, QList<Row>> _chapterRows;
    // A book divided anew: its chapter rows are made once the reader has opened it (or given up),
    // not while its tree is built, which they would otherwise stand beside.
    Book _chapterRowsWait;
    QStringList _bookList;
    QStringList _unfoldBookList;
    QHash<QString, Book> _bookInfoMap;
    // Listed books whose stored description could not be read; told once, not read again.
    mutable QSet<QString> _unreadable;
    Book _currentReadBookInfo;
    // The name of the book current before the latest import made its own book current: its
    // record would keep a whole chapter list alive, the replaced one after a new division.
    std::optional<QString> _currentBeforeImport;
    // When the last throttled save went out, on the steady clock: a step of the wall clock must
    // neither hold the saves back nor let a burst through. None before the first.
    std::optional<qint64> _lastSyncTime;
    bool _loaded = false;
    // The position of a throttled burst that still has to reach the store.
    bool _syncPending = false;
    Timer _trailingSync;
    Timer _startUp;
    QList<std::shared_ptr<Timer>> _delayed;
};
