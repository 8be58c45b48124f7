#pragma once

#include "business/home/main/base/model/BookImport.h"
#include "business/home/main/modules/chapter/ChapterViewModelEvent.h"
#include "business/home/main/modules/fileManage/FileManageEvent.h"
#include "business/home/main/modules/fileManage/FileManageInterface.h"
#include "framework/bind/BaseChangeNotifier.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class ChapterViewModelInterface;
class FilePicker;

// Brings book files into the documents directory, has them described and divided, and
// announces each import with a begin and a finish. A page view model of the main page.
class FileManageViewModel : public BaseChangeNotifier,
                            public FileManageEvent,
                            public FileManageInterface,
                            public ChapterViewModelEvent {
    Q_OBJECT
    Q_PROPERTY(QStringList extensionList READ extensionList CONSTANT)

public:
    static constexpr qint64 kMaxFileBytes = 104857600;

    using Toast = std::function<void(const QString &)>;
    // Shows the overwrite question; the answer is true on confirm.
    using Confirm = std::function<void(const QString &title, const QString &content,
                                       std::function<void(bool)> answer)>;

    FileManageViewModel();
    ~FileManageViewModel() override;

    QStringList extensionList() const { return _extensionList; }
    std::optional<QString> documentPath() const override { return _documentPath; }
    // Also names or removes what an import cut short left there.
    void setDocumentPath(std::optional<QString> path);
    std::optional<int> importSource() const override { return _importSource; }

    void setFilePicker(std::shared_ptr<FilePicker> picker);
    void setToast(Toast toast);
    void setConfirm(Confirm confirm);

    // Book files named on the command line, imported once the main page has registered a
    // view model of this kind.
    static void setLaunchPaths(const QStringList &paths);
    // Book files of a later launch: imported as if named on the command line, at once by the
    // view model of the page shown, else by the next one made. Each stays a request in the store
    // (LaunchRequests) until the user has its outcome; answers whether they are on the disk.
    static bool importLaunchPaths(const QStringList &paths);
    // Told when a later launch's files wait and no view model of this kind is live: a page that
    // can host one makes it. Empty: they wait for the main page.
    static void setLaunchWaitingHandler(std::function<void()> handler);
    // The overwrite question as an alert over the main page, which waits for it when another
    // page shows.
    static void askInAlert(const QString &title, const QString &content, std::function<void(bool)> answer);

    void importFileWithSelector(int source) override;
    QCoro::Task<void> importFileWithSelectorAsync(int source) override;
    void importLocalFile(const QStringList &paths) override;
    QCoro::Task<void> deleteFile(QStringList paths) override;
    void removeImportLeftovers() override;
    bool ownsCopy(const BookInfoModel &book) const override;
    QCoro::Task<std::shared_ptr<BookDataModel>>
    generateBookDataModel(std::shared_ptr<BookInfoModel> bookInfo) override;
    // The book list was read (or changed its current book).
    void onBookInfoUpdate(std::shared_ptr<BookInfoModel> bookInfo) override;

private:
    // `several`: more files were named with this one; what the user is told names this one.
    void _startImport(const QString &path, bool several);
    // One import; a later launch's request for it is closed once the user has its outcome.
    QCoro::Task<void> _importAndClose(QString sourcePath, bool several);
    QCoro::Task<void> _importLocalFile(QString sourcePath, bool several);
    // The later launch's request for `sourcePath`, when this model took it, has its outcome.
    void _closeLaunched(const QString &sourcePath);
    // The overwrite question about an import's file, which may outlive the page that asked it.
    struct Question {
        QPointer<FileManageViewModel> asker;
        // A later launch's request, which the question holds until its answer.
        bool launched;
        QString sourcePath;
        QString targetPath;
        QString storedName;
        bool several;
    };
    // Acted on by the import of the page shown when the answer comes.
    static void _answered(const Question &question, bool confirmed);
    // A request a killed run left after its book's record was written: whether the book taken
    // back from that record is its outcome (the request is then closed). Asked once the list is
    // read.
    bool _settledByRecord(const QString &sourcePath);
    // Whether the import of `sourcePath` waits for an import of its name to end.
    bool _waitsBehind(const QString &sourcePath) const;
    // Open requests of later launches to the live view model, else to wait for one.
    static void _handLaunched(const QStringList &paths);
    QCoro::Task<void> _overwrite(QString sourcePath, QString targetPath, QString storedName, bool several);
    // Removes, in order, the files of those paths that exist (BookFiles::own gave them); throws
    // on the first failure.
    void _removeOwn(const QStringList &realPaths);
    // Removes each of `paths` that is a link to nothing in place of a file a listed book records
    // (a copy replaced so): the book's file takes that name again, as for a copy deleted.
    void _removeDeadLinks(const QStringList &paths);
    // Whether an import may name all of `paths`: no file is there, nor under its temporary name
    // (what a killed import left, kept for its book), and no running import will name one. A
    // file of `replaceable` may be there.
    bool _free(const QStringList &paths, const QStringList &replaceable = {}) const;
    // The name of the listed book whose copy, gone, an import to `targetPath` puts back: its
    // record names the files that import names (an EPUB's text beside its copy), and of them only
    // its own text, which the import writes anew, is there. Given what the import made, only a
    // book that file is (`BookRedivision::isTheBook`).
    std::optional<QString> _putBackOwner(const QString &targetPath, const BookImport::Result *imported = nullptr) const;
    // Where a file called `fileName` is stored in the documents directory as the nth of its name
    // (BookImport::storedName).
    QString _storedPath(const QString &fileName, int n) const;
    // The first "name (n).ext" in the documents directory whose files are all free and that no
    // listed book whose copy is gone records.
    QString _targetFor(const QString &fileName) const;
    void _reserveTarget(const QString &targetPath);
    void _releaseTarget(const QString &targetPath);
    // Takes back the record of a book that was announced but whose files could not be named.
    void _withdraw(const std::shared_ptr<BookInfoModel> &bookInfo);
    void _broadcastBegin();
    void _broadcastFinished(const std::shared_ptr<BookInfoModel> &bookInfo);
    // `text`: the book's, which tells whether a listed book of its name whose files are gone is it.
    void _makeNameUnique(BookInfoModel &bookInfo, const QString &targetPath, QStringView text) const;
    ChapterViewModelInterface *_bookList() const;
    QString _listedCountPlusOne() const;
    void _toastText(const QString &text);

    QStringList _extensionList;
    std::optional<QString> _documentPath;
    std::optional<int> _importSource;
    std::shared_ptr<FilePicker> _picker;
    Toast _toast;
    Confirm _confirm;
    // Targets being written by a running import, each with the sources waiting for it.
    QHash<QString, QStringList> _busyTargets;
    // Every file the running imports will name (an EPUB's extracted text too).
    QSet<QString> _reservedPaths;
    // Later launches' files whose open requests this model took; of those, the ones whose import
    // runs (its work may still write their files); and the sources whose overwrite question
    // waits for its answer.
    QSet<QString> _launched;
    QSet<QString> _launchedRunning;
    QSet<QString> _asking;
    // Requests whose book's record a killed run wrote, with whether more files came with them:
    // they wait for the book list to be read.
    QList<std::pair<QString, bool>> _awaitingList;
    // The text of the book imported last, for its first opening.
    struct HandOver {
        std::weak_ptr<BookInfoModel> book;
        std::shared_ptr<const QString> text;
    } _handOver;
};
