#include "business/home/main/modules/fileManage/FileManageViewModel.h"

#include "base/widget/AlertUtils.h"
#include "base/widget/ToastUtils.h"
#include "business/home/main/base/model/BookDataParser.h"
#include "business/home/main/base/model/BookError.h"
#include "business/home/main/base/model/BookFiles.h"
#include "business/home/main/base/model/BookImport.h"
#include "business/home/main/base/model/BookInfoParser.h"
#include "business/home/main/base/model/BookTextCache.h"
#include "business/home/main/base/model/BookWork.h"
#include "business/home/main/modules/chapter/ChapterViewModel.h"
#include "business/home/main/modules/fileManage/BookFileRecords.h"
#include "business/home/main/modules/fileManage/BookRedivision.h"
#include "business/home/main/modules/fileManage/FileManageDot.h"
#include "business/home/main/modules/fileManage/DesktopFilePicker.h"
#include "business/home/main/modules/fileManage/LaunchRequests.h"
#include "business/home/main/modules/reader/viewModel/ReaderViewModelEvent.h"
#include "framework/bind/BusinessDelegator.h"
#include "framework/core/Detached.h"
#include "framework/core/Preferences.h"
#include "framework/utils/Console.h"
#include "framework/utils/NumberText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>

#include <algorithm>
#include <exception>
#include <new>
#include <stdexcept>

namespace {

QStringList &launchPaths()
{
    static QStringList paths;
    return paths;
}

// The view model of the page shown, while it lives.
QPointer<FileManageViewModel> &liveModel()
{
    static QPointer<FileManageViewModel> model;
    return model;
}

std::function<void()> &launchWaitingHandler()
{
    static std::function<void()> handler;
    return handler;
}

QString log(const char *text)
{
    return QStringLiteral("[FileManageViewModel] ") + QString::fromUtf8(text);
}

// What the user is told of a file's import; with several files named, which file it was.
QString about(const QString &text, const QString &sourcePath, bool several)
{
    return several ? text + QStringLiteral(": ") + QFileInfo(sourcePath).fileName() : text;
}

// A book that could not be stored is not a book that cannot be read: the user is told which file
// failed and why, in the app's words around the system's reason.
QString failureToast(const std::exception_ptr &failure, const QString &sourcePath, bool several)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::bad_alloc &) {
        return QStringLiteral("内存不足, 无法导入书籍《%1》").arg(QFileInfo(sourcePath).fileName());
    } catch (const BookError &error) {
        if (error.kind() == BookError::Kind::io) {
            const std::optional<BookError::IoFailure> &io = error.ioFailure();
            if (!io)
                return about(QStringLiteral("文件导入失败, 请重试"), sourcePath, several);
            const bool write = io->access == BookError::IoFailure::Access::write;
            return QStringLiteral("文件导入失败: ") + (write ? QStringLiteral("无法写入 ") : QStringLiteral("无法读取 "))
                   + io->path + QStringLiteral("（") + io->reason + QStringLiteral("）");
        }
    } catch (...) {
    }
    return about(QStringLiteral("无法解析该书籍"), sourcePath, several);
}

bool isText(const QString &path)
{
    return path.endsWith(QStringLiteral(".txt"), Qt::CaseInsensitive);
}

bool isBookFile(const QString &path, const QStringList &extensions)
{
    return std::any_of(extensions.cbegin(), extensions.cend(), [&](const QString &extension) {
        return path.endsWith(QLatin1Char('.') + extension, Qt::CaseInsensitive);
    });
}

bool sameFile(const QString &a, const QString &b)
{
    const QString ca = QFileInfo(a).canonicalFilePath();
    return !ca.isEmpty() && ca == QFileInfo(b).canonicalFilePath();
}

bool occupied(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// A book file that could not be deleted, with the system's reason.
class RemovalFailure : public std::runtime_error {
public:
    RemovalFailure(const QString &path, const QString &reason)
        : std::runtime_error(("cannot delete " + path + ": " + reason).toStdString()), path(path), reason(reason)
    {
    }
    QString path;
    QString reason;
};

// Why a removal left a book's file where it is, in the user's words.
QString leftAloneText(const BookFiles::LeftAlone &left, const QString &documents)
{
    switch (left.why) {
    case BookFiles::LeftAlone::Why::outside:
        return QStringLiteral("不在文档文件夹 %1 中").arg(documents);
    case BookFiles::LeftAlone::Why::notTheBooks:
        return QStringLiteral("不是此书的副本");
    case BookFiles::LeftAlone::Why::link:
        return QStringLiteral("是一个链接");
    case BookFiles::LeftAlone::Why::anotherBooks:
        return QStringLiteral("书籍《%1》也在使用").arg(ChapterViewModel::withoutExtension(left.otherBook));
    }
    return {};
}

} // namespace

FileManageViewModel::FileManageViewModel()
    : _extensionList({QStringLiteral("txt"), QStringLiteral("epub")})
    , _picker(std::make_shared<DesktopFilePicker>())
    , _toast([](const QString &text) {
        ToastOptions options;
        // A message that names a file and a reason stays long enough to read them.
        if (text.size() > 40)
            options.duration = 8000;
        showToast(text, options);
    })
    , _confirm(&FileManageViewModel::askInAlert)
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty())
        setDocumentPath(documents);
    liveModel() = this;
    // A later launch's files before this start's own: they came first.
    const QStringList handedOver = LaunchRequests::takeWaiting();
    _launched.unite(QSet<QString>(handedOver.cbegin(), handedOver.cend()));
    // The page registers its view models right after making them; the imports wait for that.
    if (!launchPaths().isEmpty() || !handedOver.isEmpty()) {
        QMetaObject::invokeMethod(
            this,
            [this, handedOver] {
                const QStringList paths = std::exchange(launchPaths(), {});
                importLocalFile(handedOver + paths);
            },
            Qt::QueuedConnection);
    }
}

FileManageViewModel::~FileManageViewModel()
{
    if (liveModel() == this)
        liveModel() = nullptr;
    // What this model took and did not finish goes to the next one. An import still running is
    // handed on once its work has let go of its files, when it finds this model gone; a question
    // still to be answered keeps its file, and the page shown when it is answered acts on it.
    QStringList unfinished;
    for (const QString &path : std::as_const(_launched)) {
        if (!_launchedRunning.contains(path) && !_asking.contains(path))
            unfinished.append(path);
    }
    if (!unfinished.isEmpty())
        _handLaunched(unfinished);
}

void FileManageViewModel::askInAlert(const QString &title, const QString &content, std::function<void(bool)> answer)
{
    AlertUtils::Options options;
    options.content = content;
    // The dialog does not say which file it asks about: several files asked together are
    // asked one at a time, in the order they came.
    options.waitsItsTurn = true;
    options.clickCallBack = [answer = std::move(answer)](AlertAction action) {
        answer(action == AlertAction::confirm);
    };
    showAlert(title, options);
}

void FileManageViewModel::setDocumentPath(std::optional<QString> path)
{
    _documentPath = std::move(path);
    removeImportLeftovers();
}

void FileManageViewModel::removeImportLeftovers()
{
    if (!_documentPath)
        return;
    // A running import's files are its own until it names them.
    QSet<QString> running;
    for (const QString &path : std::as_const(_reservedPaths))
        running.insert(QFileInfo(BookImport::temporaryPath(path)).fileName());
    BookImport::removeLeftovers(*_documentPath, &BookFileRecords::importRecords, running);
}

void FileManageViewModel::setFilePicker(std::shared_ptr<FilePicker> picker)
{
    _picker = std::move(picker);
}

void FileManageViewModel::setToast(Toast toast)
{
    _toast = std::move(toast);
}

void FileManageViewModel::setConfirm(Confirm confirm)
{
    _confirm = std::move(confirm);
}

void FileManageViewModel::setLaunchPaths(const QStringList &paths)
{
    launchPaths() = paths;
}

bool FileManageViewModel::importLaunchPaths(const QStringList &paths)
{
    bool onDisk = false;
    _handLaunched(LaunchRequests::open(paths, &onDisk));
    return onDisk;
}

void FileManageViewModel::setLaunchWaitingHandler(std::function<void()> handler)
{
    launchWaitingHandler() = std::move(handler);
}

void FileManageViewModel::_handLaunched(const QStringList &paths)
{
    if (paths.isEmpty())
        return;
    // A page that left is no place for them, though its model may not be deleted yet.
    if (FileManageViewModel *model = liveModel(); model && !model->disposed()) {
        model->_launched.unite(QSet<QString>(paths.cbegin(), paths.cend()));
        model->importLocalFile(paths);
        return;
    }
    LaunchRequests::wait(paths);
    if (const std::function<void()> handler = launchWaitingHandler())
        handler();
}

void FileManageViewModel::importFileWithSelector(int source)
{
    runDetached(importFileWithSelectorAsync(source), log("import with selector failed: "));
}

QCoro::Task<void> FileManageViewModel::importFileWithSelectorAsync(int source)
{
    FileManageDot::evtkClickImportInBookshelf(source);
    _importSource = source;
    QPointer<FileManageViewModel> self(this);
    std::shared_ptr<FilePicker> picker = _picker;
    QStringList paths;
    if (picker) {
        auto picking = picker->pickFiles(QStringLiteral("text"), _extensionList);
        paths = co_await std::move(picking);
    }
    if (!self || paths.isEmpty())
        co_return;
    FileManageDot::evtkClickImportStartInBookshelf(source);
    importLocalFile(paths);
}

void FileManageViewModel::importLocalFile(const QStringList &paths)
{
    const bool several = paths.size() > 1;
    for (const QString &path : paths)
        _startImport(path, several);
}

void FileManageViewModel::_startImport(const QString &path, bool several)
{
    if (_launched.contains(path) && LaunchRequests::recordedCopy(path)) {
        // Its book may be the one the list takes back from that record.
        if (const ChapterViewModelInterface *chapters = _bookList(); chapters && !chapters->loaded()) {
            _awaitingList.append({path, several});
            return;
        }
        if (_settledByRecord(path))
            return;
    }
    runDetached(_importAndClose(path, several), log("import local file failed: "));
}

void FileManageViewModel::onBookInfoUpdate(std::shared_ptr<BookInfoModel>)
{
    const ChapterViewModelInterface *chapters = _bookList();
    if (_awaitingList.isEmpty() || !chapters || !chapters->loaded())
        return;
    for (const auto &[path, several] : std::exchange(_awaitingList, {}))
        _startImport(path, several);
}

bool FileManageViewModel::_settledByRecord(const QString &sourcePath)
{
    const std::optional<QString> copy = LaunchRequests::recordedCopy(sourcePath);
    const ChapterViewModelInterface *chapters = _bookList();
    const std::optional<QString> book = copy && chapters ? chapters->bookRecording(*copy) : std::nullopt;
    // Before the record, the copy was whole under its temporary name, which the start gave it.
    if (!book || !occupied(*copy))
        return false;
    Console::log(log("the file a later launch handed over, ") + sourcePath + QStringLiteral(", is the listed book ")
                 + *book + QStringLiteral(", whose record its import wrote before the app ended"));
    _closeLaunched(sourcePath);
    return true;
}

QCoro::Task<void> FileManageViewModel::_importAndClose(QString sourcePath, bool several)
{
    QPointer<FileManageViewModel> self(this);
    const bool launched = _launched.contains(sourcePath);
    if (launched)
        _launchedRunning.insert(sourcePath);
    std::exception_ptr failure;
    try {
        QCoro::Task<void> importing = _importLocalFile(sourcePath, several);
        co_await std::move(importing);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        // Its page left while it ran: the next view model imports the file afresh.
        if (launched)
            _handLaunched({sourcePath});
    } else if (launched) {
        _launchedRunning.remove(sourcePath);
        // A question still to be answered, or a running import of its name, ends it later.
        if (!_asking.contains(sourcePath) && !_waitsBehind(sourcePath))
            _closeLaunched(sourcePath);
    }
    if (failure)
        std::rethrow_exception(failure);
}

void FileManageViewModel::_closeLaunched(const QString &sourcePath)
{
    if (_launched.remove(sourcePath))
        LaunchRequests::close(sourcePath);
}

void FileManageViewModel::_answered(const Question &question, bool confirmed)
{
    // A question asked in the mini window is answered in the main one, whose page has an import
    // and a book list of its own: the request goes with the question to it.
    const QPointer<FileManageViewModel> &asker = question.asker;
    const QString &sourcePath = question.sourcePath;
    FileManageViewModel *model = asker && !asker->disposed() ? asker.data() : liveModel().data();
    if (model && model->disposed())
        model = nullptr;
    if (asker && asker != model) {
        asker->_asking.remove(sourcePath);
        asker->_launched.remove(sourcePath);
    }
    if (!model) {
        // No page to act in: the next one asks again; a book kept needs none.
        if (question.launched && confirmed)
            _handLaunched({sourcePath});
        else if (question.launched)
            LaunchRequests::close(sourcePath);
        return;
    }
    if (question.launched)
        model->_launched.insert(sourcePath);
    if (confirmed) {
        model->_asking.insert(sourcePath);
        runDetached(model->_overwrite(sourcePath, question.targetPath, question.storedName, question.several),
                    log("overwrite failed: "));
    } else {
        model->_asking.remove(sourcePath);
        model->_closeLaunched(sourcePath);
    }
}

bool FileManageViewModel::_waitsBehind(const QString &sourcePath) const
{
    return std::any_of(_busyTargets.cbegin(), _busyTargets.cend(),
                       [&](const QStringList &waiting) { return waiting.contains(sourcePath); });
}

QCoro::Task<void> FileManageViewModel::deleteFile(QStringList paths)
{
    if (!_documentPath) {
        for (const QString &path : paths)
            BookTextCache::remove(path);
        Console::log(log("no documents folder, no file of the book deleted"));
        co_return;
    }
    // A file another listed book records stays whichever way its removal was asked for.
    BusinessDelegator *bus = delegator();
    const ChapterViewModelInterface *chapters = bus ? bus->dispatchInterface<ChapterViewModelInterface>() : nullptr;
    BookFiles::OtherRecorder otherRecorder;
    if (chapters)
        otherRecorder = [chapters](const QString &path) { return chapters->bookRecording(path); };
    QList<BookFiles::LeftAlone> leftAlone;
    const QStringList own = BookFiles::own(paths, *_documentPath, otherRecorder, &leftAlone);
    for (const QString &path : paths) {
        const bool another = std::any_of(leftAlone.cbegin(), leftAlone.cend(), [&](const BookFiles::LeftAlone &left) {
            return left.path == path && left.why == BookFiles::LeftAlone::Why::anotherBooks;
        });
        if (!another)
            BookTextCache::remove(path);
    }
    QStringList kept;
    for (const BookFiles::LeftAlone &left : std::as_const(leftAlone)) {
        if (occupied(left.path))
            kept.append(left.path + QStringLiteral("（") + leftAloneText(left, *_documentPath) + QStringLiteral("）"));
    }
    // An EPUB's text goes before its copy: a kill between the two leaves the copy, from which an
    // opening extracts the text anew, never a text without its copy.
    QStringList order = own;
    std::reverse(order.begin(), order.end());
    std::exception_ptr failure;
    try {
        _removeOwn(order);
    } catch (const RemovalFailure &failed) {
        failure = std::current_exception();
        kept.append(failed.path + QStringLiteral("（") + failed.reason + QStringLiteral("）"));
        // The copy stays with the text that could not be deleted.
        for (qsizetype i = order.indexOf(failed.path) + 1; i < order.size(); ++i) {
            if (occupied(order[i]))
                kept.append(order[i] + QStringLiteral("（其文本未能删除）"));
        }
    }
    // The book is gone from the list already: a file that stays is told, with where it is.
    if (!kept.isEmpty())
        _toastText(QStringLiteral("书籍已删除, 以下文件保留在原处: ") + kept.join(QStringLiteral("; ")));
    if (failure)
        std::rethrow_exception(failure);
    co_return;
}

void FileManageViewModel::_removeDeadLinks(const QStringList &paths)
{
    for (const QString &path : paths) {
        const QFileInfo entry(path);
        // A link that leads to a file stays what the user made it.
        if (!entry.isSymLink() || entry.exists())
            continue;
        // Only in place of a listed book's file: a link of the user's own is theirs.
        const std::optional<QString> owner = BookFileRecords::ownerOf(path);
        if (!owner)
            continue;
        if (QFile::remove(path))
            Console::log(log("removed ") + path + QStringLiteral(", a link to nothing in place of a file of ") + *owner);
        else
            Console::log(log("could not remove ") + path + QStringLiteral(", a link to nothing in place of a file of ")
                         + *owner);
    }
}

void FileManageViewModel::_removeOwn(const QStringList &realPaths)
{
    for (const QString &path : realPaths) {
        if (!occupied(path))
            continue;
        QFile file(path);
        if (!file.remove())
            throw RemovalFailure(path, file.errorString());
    }
}

QCoro::Task<std::shared_ptr<BookDataModel>>
FileManageViewModel::generateBookDataModel(std::shared_ptr<BookInfoModel> bookInfo)
{
    if (!bookInfo)
        co_return std::shared_ptr<BookDataModel>();
    QPointer<FileManageViewModel> self(this);
    std::shared_ptr<const QString> text;
    bool dividedAgain = false;
    bool chaptersChanged = false;
    // A book taken back from its copy, its description gone, has its first division made here:
    // nothing changed that the user knew of.
    const bool divided = bookInfo->chapterList.has_value();
    // The book's files that cannot be read: each is told, also where its text can be shown.
    QList<BookRedivision::Unreadable> unreadable;
    bool textGone = false;
    if (_handOver.book.lock() == bookInfo) {
        text = std::exchange(_handOver, {}).text;
    } else {
        // A stat of the files, no read: an unchanged book opens as it always did.
        std::optional<QList<CopyStamp>> now;
        const BookRedivision::Files files = BookRedivision::check(*bookInfo, &now, &unreadable);
        // A TXT book's copy is its text: its reading tells what is wrong with it.
        if (!bookInfo->localPathList || bookInfo->localPathList->size() < 2)
            unreadable.clear();
        textGone = files == BookRedivision::Files::textGone
            && BookFiles::mayWriteText(*bookInfo->localPathList, _documentPath);
        // Nothing to show an EPUB from: every file it cannot read is named.
        if (!textGone && !unreadable.isEmpty() && unreadable.constLast().path == bookInfo->localPathList->constLast())
            throw OpeningFailed(QStringLiteral("its files cannot be read"),
                                BookRedivision::unreadableText(*bookInfo, unreadable));
        switch (files) {
        case BookRedivision::Files::unrecorded:
            // Kept by a version that stamped nothing: taken to be what its division was made
            // from, as nothing tells otherwise; stored with the save below.
            bookInfo->copyStamps = now;
            break;
        case BookRedivision::Files::textGone:
        case BookRedivision::Files::changed: {
            Console::log(log("the files of ") + bookInfo->name.value_or(QString())
                         + (textGone ? QStringLiteral(" lack their text; extracting it again")
                                     : QStringLiteral(" changed since they were divided; dividing them again")));
            QCoro::Task<BookRedivision::Divided> dividing = BookRedivision::divide(
                bookInfo, BookFiles::mayWriteText(*bookInfo->localPathList, _documentPath), ownsCopy(*bookInfo));
            const BookRedivision::Divided divided = co_await std::move(dividing);
            text = divided.text;
            dividedAgain = true;
            chaptersChanged = divided.changed;
            break;
        }
        case BookRedivision::Files::unchanged:
        case BookRedivision::Files::unknown:
            break;
        }
    }
    auto building = text ? BookDataParser::generateBookDataModelFrom(bookInfo, std::move(text))
                         : BookDataParser::generateBookDataModel(bookInfo);
    std::shared_ptr<BookDataModel> data = co_await std::move(building);
    // With the chapters as they were, the places stay where they are unless the text under them
    // went.
    const bool placesMoved = dividedAgain && data && BookRedivision::keepPlaces(*data, chaptersChanged);
    // The chapters' paragraph counts were written into the description (and a new division).
    if (self && self->delegator()) {
        if (auto *chapters = self->delegator()->dispatchInterface<ChapterViewModelInterface>())
            chapters->syncBookInfo(bookInfo);
    }
    if (dividedAgain && self && !chaptersChanged)
        Console::log(log("the files of ") + bookInfo->name.value_or(QString())
                     + QStringLiteral(" divide as before; their new stamps are kept"));
    if (dividedAgain && self && chaptersChanged) {
        Console::log(log("divided ") + bookInfo->name.value_or(QString()) + QStringLiteral(" again: ")
                     + QString::number(bookInfo->chapterList ? bookInfo->chapterList->size() : 0)
                     + QStringLiteral(" chapters"));
        if (!textGone && divided)
            _toastText(BookRedivision::dividedText(*bookInfo));
    }
    // Shown all the same: from the text extracted before, or anew from the copy.
    if (self && !unreadable.isEmpty()) {
        const QString what = textGone
            ? QStringLiteral("; 已从 %1 重新提取其文本").arg(bookInfo->localPathList->constFirst())
            : QStringLiteral("; 显示的是此前从中提取的文本");
        Console::log(log("cannot read files of ") + bookInfo->name.value_or(QString()) + QStringLiteral("; shown ")
                     + (textGone ? QStringLiteral("from its text extracted again") : QStringLiteral("from its text")));
        _toastText(BookRedivision::unreadableText(*bookInfo, unreadable) + what);
    }
    // The progress was measured anew: the title bar and the panel show it.
    if (self && (chaptersChanged || placesMoved)) {
        if (BusinessDelegator *bus = delegator())
            for (ReaderViewModelEvent *member : bus->dispatchEvent<ReaderViewModelEvent>())
                member->onReadProgressChanged(bookInfo.get());
    }
    co_return data;
}

bool FileManageViewModel::ownsCopy(const BookInfoModel &book) const
{
    if (!book.localPathList)
        return false;
    BookFiles::OtherRecorder otherRecorder;
    BusinessDelegator *bus = delegator();
    if (const ChapterViewModelInterface *chapters = bus ? bus->dispatchInterface<ChapterViewModelInterface>() : nullptr) {
        otherRecorder = [chapters, name = book.name.value_or(QString())](const QString &path) {
            return chapters->bookRecording(path, name);
        };
    }
    return BookFiles::ownsCopy(*book.localPathList, _documentPath, otherRecorder);
}

bool FileManageViewModel::_free(const QStringList &paths, const QStringList &replaceable) const
{
    return std::none_of(paths.begin(), paths.end(), [&](const QString &path) {
        return (occupied(path) && !replaceable.contains(path)) || occupied(BookImport::temporaryPath(path))
               || _reservedPaths.contains(path);
    });
}

std::optional<QString> FileManageViewModel::_putBackOwner(const QString &targetPath,
                                                          const BookImport::Result *imported) const
{
    if (occupied(targetPath))
        return std::nullopt;
    // From the descriptions the list holds in memory; reading every stored one would cost as much
    // as the library's chapter lists. Only an import named at start, which begins before the list
    // is read, asks the store.
    const ChapterViewModelInterface *chapters = _bookList();
    const bool fromList = chapters && chapters->loaded();
    const std::optional<QString> owner =
        fromList ? chapters->bookRecording(targetPath) : BookFileRecords::ownerOf(targetPath);
    if (!owner)
        return std::nullopt;
    QStringList recorded;
    if (!fromList) {
        recorded = BookFileRecords::localPaths(*owner);
    } else if (const std::shared_ptr<BookInfoModel> book = chapters->listedBook(*owner); book && book->localPathList) {
        recorded = *book->localPathList;
    }
    const QStringList named = BookImport::storedPaths(targetPath);
    if (recorded.size() != named.size())
        return std::nullopt;
    for (qsizetype i = 0; i < named.size(); ++i) {
        if (BookFiles::sameForm(recorded[i]) != BookFiles::sameForm(named[i]))
            return std::nullopt;
    }
    // The text is written over only where dividing the book again would write it.
    if (named.size() > 1 && occupied(named.last()) && !BookFiles::mayWriteText(recorded, _documentPath))
        return std::nullopt;
    // Another file of its name is not the book: its places, rule and filters are not that file's.
    if (imported) {
        const std::shared_ptr<BookInfoModel> book = fromList ? chapters->listedBook(*owner) : nullptr;
        if (!book || !imported->text || !BookRedivision::isTheBook(*book, *imported->text))
            return std::nullopt;
    }
    return owner;
}

QString FileManageViewModel::_storedPath(const QString &fileName, int n) const
{
    const qsizetype limit = BookImport::nameLimit(*_documentPath);
    return QDir(*_documentPath).filePath(BookImport::storedName(fileName, n, limit));
}

QString FileManageViewModel::_targetFor(const QString &fileName) const
{
    for (int n = 1;; ++n) {
        const QString path = _storedPath(fileName, n);
        if (_free(BookImport::storedPaths(path)) && !_putBackOwner(path))
            return path;
    }
}

void FileManageViewModel::_reserveTarget(const QString &targetPath)
{
    _busyTargets.insert(targetPath, {});
    for (const QString &path : BookImport::storedPaths(targetPath))
        _reservedPaths.insert(path);
}

void FileManageViewModel::_releaseTarget(const QString &targetPath)
{
    for (const QString &path : BookImport::storedPaths(targetPath))
        _reservedPaths.remove(path);
    const QStringList waiting = _busyTargets.take(targetPath);
    // A later file of the same name meets the stored one now, as if imported afterwards. It came
    // beside the file it waited for: what it is told names it.
    for (const QString &path : waiting)
        _startImport(path, true);
}

void FileManageViewModel::_withdraw(const std::shared_ptr<BookInfoModel> &bookInfo)
{
    if (_handOver.book.lock() == bookInfo)
        _handOver = {};
    if (BusinessDelegator *bus = delegator()) {
        for (FileManageEvent *member : bus->dispatchEvent<FileManageEvent>())
            member->convertBookWithdrawn(bookInfo);
    }
    // On the disk before the files go: a kill in between leaves only unrecorded temporary files,
    // which the next start removes.
    Preferences::instance().flush();
}

void FileManageViewModel::_broadcastBegin()
{
    if (BusinessDelegator *bus = delegator()) {
        for (FileManageEvent *member : bus->dispatchEvent<FileManageEvent>())
            member->convertBookBegin();
    }
}

void FileManageViewModel::_broadcastFinished(const std::shared_ptr<BookInfoModel> &bookInfo)
{
    if (BusinessDelegator *bus = delegator()) {
        for (FileManageEvent *member : bus->dispatchEvent<FileManageEvent>())
            member->convertBookFinished(bookInfo);
    }
}

void FileManageViewModel::_makeNameUnique(BookInfoModel &bookInfo, const QString &targetPath, QStringView text) const
{
    if (!bookInfo.name)
        return;
    const QStringList listed = BookFileRecords::bookNames();
    const auto takenByOther = [&](const QString &name) {
        if (!listed.contains(name))
            return false;
        const QStringList recorded = BookFileRecords::localPaths(name);
        for (const QString &path : recorded) {
            if (sameFile(path, targetPath) || QDir::cleanPath(path) == QDir::cleanPath(targetPath))
                return false;
        }
        // A book whose recorded files are all gone is imported again, in its place, not beside
        // it, by its own text; one whose description cannot be read keeps its name.
        if (recorded.isEmpty() || std::any_of(recorded.cbegin(), recorded.cend(), occupied))
            return true;
        const ChapterViewModelInterface *chapters = _bookList();
        const std::shared_ptr<BookInfoModel> gone = chapters && chapters->loaded() ? chapters->listedBook(name) : nullptr;
        return !gone || !BookRedivision::isTheBook(*gone, text);
    };
    if (!takenByOther(*bookInfo.name))
        return;
    // Another book (an EPUB of the same title and author) owns this name: keep both.
    for (int n = 2;; ++n) {
        const QString name = QStringLiteral("%1 (%2)").arg(*bookInfo.name).arg(n);
        if (!takenByOther(name) && !listed.contains(name)) {
            bookInfo.name = name;
            return;
        }
    }
}

ChapterViewModelInterface *FileManageViewModel::_bookList() const
{
    BusinessDelegator *bus = delegator();
    return bus ? bus->dispatchInterface<ChapterViewModelInterface>() : nullptr;
}

QString FileManageViewModel::_listedCountPlusOne() const
{
    if (BusinessDelegator *bus = delegator()) {
        if (auto *chapters = bus->dispatchInterface<ChapterViewModelInterface>())
            return QString::number(chapters->bookList().size() + 1);
    }
    return QStringLiteral("1");
}

void FileManageViewModel::_toastText(const QString &text)
{
    if (_toast)
        _toast(text);
}

QCoro::Task<void> FileManageViewModel::_importLocalFile(QString sourcePath, bool several)
{
    Console::log(log("import local file ") + sourcePath);
    const auto refuse = [&](const QString &text) { _toastText(about(text, sourcePath, several)); };
    if (!_documentPath) {
        refuse(QStringLiteral("文件导入失败, 请重试"));
        co_return;
    }
    const QFileInfo source(sourcePath);
    if (!source.exists() || !source.isFile()) {
        refuse(QStringLiteral("文件解析异常"));
        co_return;
    }
    const qint64 size = source.size();
    if (size == 0) {
        refuse(QStringLiteral("文件为空, 导入失败"));
        co_return;
    }
    if (size > kMaxFileBytes) {
        refuse(QStringLiteral("仅支持小于100MB文件"));
        co_return;
    }
    // The open dialog offers no other kind, but a command line or a later launch may name one.
    if (!isBookFile(sourcePath, _extensionList)) {
        Console::log(log("import local file, not a book file"));
        _toastText(QStringLiteral("不支持的文件格式: %1, 只能导入 TXT 和 EPUB 文件").arg(source.fileName()));
        co_return;
    }

    // Only the plain file name counts: nothing lands outside the documents directory.
    const QString fileName = source.fileName();
    QDir().mkpath(*_documentPath);
    // A name too long for the folder is shortened, the same way at every import of that name.
    QString targetPath = _storedPath(fileName, 0);
    const QString storedName = QFileInfo(targetPath).fileName();
    if (_busyTargets.contains(targetPath)) {
        _busyTargets[targetPath].append(sourcePath);
        co_return;
    }
    _removeDeadLinks(BookImport::storedPaths(targetPath));
    if (const std::optional<QString> owner =
            occupied(targetPath) ? BookFileRecords::ownerOf(targetPath) : std::nullopt) {
        if (sameFile(sourcePath, targetPath)) {
            // The book's own stored copy: importing it over itself would delete it.
            Console::log(log("import local file, already stored"));
            refuse(QStringLiteral("此书籍已存在"));
            co_return;
        }
        // Only a book's copy is replaced; an EPUB's extracted text of this name is another book's.
        const QStringList owned = BookFileRecords::localPaths(*owner);
        if (!owned.isEmpty() && sameFile(owned.first(), targetPath)) {
            Console::log(log("import local file, file exist, show alert"));
            if (_confirm) {
                const Question question{this, _launched.contains(sourcePath), sourcePath, targetPath, storedName, several};
                _asking.insert(sourcePath);
                _confirm(QStringLiteral("此书籍已存在, 是否覆盖?"),
                         QStringLiteral("覆盖后阅读进度重置, 此操作不可撤销"),
                         [question](bool confirmed) { _answered(question, confirmed); });
            }
            co_return;
        }
    }
    // A file of the user's, another book's or one a running import will name is never written
    // over: this book takes the next free name, as each file an import names is reserved now.
    // A listed book whose copy is gone has it put back here, its text (an EPUB's) written anew,
    // once the file is found to be its own: until then it is written under the next free name,
    // which a kill leaves to be removed, never to be taken for the book's copy.
    const QString putBackTarget = _putBackOwner(targetPath) ? targetPath : QString();
    if (!putBackTarget.isEmpty() || !_free(BookImport::storedPaths(targetPath)))
        targetPath = _targetFor(fileName);
    _reserveTarget(targetPath);
    if (!putBackTarget.isEmpty())
        _reserveTarget(putBackTarget);
    QPointer<FileManageViewModel> self(this);
    // The loading state shows while the book is read and decoded.
    _broadcastBegin();

    const bool text = isText(sourcePath);
    Console::log(text ? log("import local file, copy origin UTF8 file begin")
                      : log("import local file, copy origin non-txt file begin"));
    auto result = std::make_shared<BookImport::Result>();
    std::exception_ptr failure;
    try {
        const std::function<void()> job = [sourcePath, targetPath, result] {
            *result = BookImport::run(sourcePath, targetPath);
        };
        auto importing = BookWork::run(job);
        co_await std::move(importing);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        BookImport::discard(*result);
        co_return;
    }
    // Looked for again, as the list may have changed: the book whose copy is gone takes the file
    // only where its text is the book's (another file of its name is a book of its own, and the
    // book keeps its name, places and filters).
    std::optional<QString> owner;
    if (!putBackTarget.isEmpty()) {
        QString released = putBackTarget;
        owner = result->book ? _putBackOwner(putBackTarget, result.get()) : std::nullopt;
        if (owner) {
            try {
                BookImport::retarget(*result, putBackTarget);
                released = std::exchange(targetPath, putBackTarget);
            } catch (const std::exception &error) {
                Console::log(log("import local file, the copy cannot be put back: ") + QString::fromUtf8(error.what()));
                owner.reset();
            }
        } else if (result->book) {
            Console::log(log("import local file, not the book whose copy was ") + putBackTarget);
        }
        _releaseTarget(released);
    }
    if (text && !result->utf8Error.isEmpty()) {
        Console::log(log("import local file, copy origin UTF8 file error ") + result->utf8Error);
        Console::log(log("import local file, try to copy GBK file begin"));
    }
    if (failure) {
        // The listeners saw the begin; they hear the end. Nothing of the book was named.
        Console::log((text ? log("import local file, copy GBK file error ")
                           : log("import local file, generate BookInfo error "))
                     + BookError::messageOf(failure));
        _toastText(failureToast(failure, sourcePath, several));
        _broadcastFinished(nullptr);
        _releaseTarget(targetPath);
        co_return;
    }
    if (!text)
        Console::log(log("import local file, copy origin non-txt file success"));
    else if (result->utf8Error.isEmpty())
        Console::log(log("import local file, copy origin UTF8 file success"));
    else
        Console::log(log("import local file, copy GBK file success"));
    const std::shared_ptr<BookInfoModel> bookInfo = result->book;
    // Found by the files its record names (above): an EPUB is listed under its title (perhaps with
    // " (2)"), which the copy put back may not have.
    ChapterViewModelInterface *chapters = _bookList();
    std::shared_ptr<BookInfoModel> listed = owner && chapters ? chapters->listedBook(*owner) : nullptr;
    if (bookInfo && !listed)
        _makeNameUnique(*bookInfo, targetPath, *result->text);
    Console::logUtf8(log("import local file, generate BookInfo: "),
                     bookInfo ? bookInfo->toJsonText() : QByteArrayLiteral("null"));
    // On the disk before the book's record: a run killed after the record was written takes the
    // book back, and the next start finds the request done by it.
    if (bookInfo && _launched.contains(sourcePath))
        LaunchRequests::recordCopy(sourcePath, targetPath);
    if (bookInfo && !Preferences::instance().saveNow()) {
        // The library cannot be saved (the store has told the user why): a book listed now would
        // be gone after a restart and its copy left behind.
        Console::log(log("import local file, library cannot be saved, delete file"));
        BookImport::discard(*result);
        refuse(QStringLiteral("文件导入失败, 请重试"));
        _broadcastFinished(nullptr);
        _releaseTarget(targetPath);
        co_return;
    }
    if (!bookInfo) {
        Console::log(log("import local file, delete file"));
        BookImport::discard(*result);
        if (result->blank)
            refuse(QStringLiteral("文件为空, 导入失败"));
        _broadcastFinished(nullptr);
        _releaseTarget(targetPath);
        co_return;
    }
    {
        // Only a text book's own words are quoted; an EPUB's extracted text is never sent.
        const QString kv1 = text && result->text->size() > 100 ? result->text->left(100) : QString();
        const QString oid = bookInfo->customName.value_or(bookInfo->name.value_or(QString()));
        const QString ot = bookInfo->chapterList ? QString::number(bookInfo->chapterList->size())
                                                 : QStringLiteral("1");
        FileManageDot::evtkImportDoneInBookshelf(
            _importSource ? QString::number(*_importSource) : QStringLiteral("null"), kv1,
            NumberText::realText(double(size) / 1024.0), _listedCountPlusOne(), oid, ot);
    }
    Console::log(log("import local file, convert finished"));
    // The files of a listed book that were gone are put back: the book keeps its record, and its
    // first opening divides the new copy by the book's own rule, as it does a changed copy.
    // `_makeNameUnique` leaves a listed book's name only to such an import (by its name, a book
    // whose files, all gone, lay elsewhere: an earlier documents folder).
    // Only the text of a book found by its files is its own to write over.
    const QStringList replacing = listed ? BookImport::storedPaths(targetPath).mid(1) : QStringList();
    if (!listed && chapters)
        listed = chapters->listedBook(bookInfo->name.value_or(QString()));
    std::shared_ptr<BookInfoModel> putBack;
    // Written with the book's record: a kill after the book is listed never imports it again.
    _closeLaunched(sourcePath);
    // The record is stored, and only then do the files take the names it records: a kill in
    // between leaves temporary files, which the next start names or removes.
    if (listed) {
        Console::log(log("import local file, the files of a listed book put back: ") + *listed->name);
        putBack = std::make_shared<BookInfoModel>(*listed);
        putBack->localPathList = bookInfo->localPathList;
        // Stamps of no file: the division the record has was not made from the files there now.
        putBack->copyStamps = QList<CopyStamp>();
        // Announced only once its files are named: its opening reads them.
        chapters->syncBookInfo(putBack);
    } else {
        // The first opening builds its tree from the decoded text instead of reading the copy back.
        _handOver = {bookInfo, result->text};
        _broadcastFinished(bookInfo);
    }
    const bool stored = Preferences::instance().flush();
    try {
        BookImport::finish(*result, replacing);
        // After the naming, which keeps the copy's size, time and inode: the cache describes
        // the copy under its final name, and later openings read it instead of decoding.
        if (stored && bookInfo->localPathList && !bookInfo->localPathList->isEmpty())
            BookTextCache::writeInBackground(bookInfo->localPathList->last(), result->text);
    } catch (const std::exception &error) {
        Console::log(log("import local file, naming the copy failed: ") + QString::fromUtf8(error.what()));
        if (putBack) {
            // The book keeps the record it had.
            chapters->syncBookInfo(listed);
            Preferences::instance().flush();
            putBack.reset();
        } else {
            _withdraw(bookInfo);
        }
        BookImport::discard(*result);
        refuse(QStringLiteral("文件导入失败, 请重试"));
    }
    if (listed) {
        _broadcastFinished(putBack);
        if (putBack)
            _toastText(QStringLiteral("书籍《%1》的文件已重新导入, 书名、阅读位置、章节规则和过滤均已保留")
                           .arg(ChapterViewModel::displayName(putBack.get())));
    }
    // After the book list has recorded the book, so a waiting file of this name meets it.
    _releaseTarget(targetPath);
}

QCoro::Task<void> FileManageViewModel::_overwrite(QString sourcePath, QString targetPath,
                                                  QString storedName, bool several)
{
    QPointer<FileManageViewModel> self(this);
    BusinessDelegator *bus = delegator();
    auto *chapters = bus ? bus->dispatchInterface<ChapterViewModelInterface>() : nullptr;
    if (!chapters)
        co_return;
    // The book that recorded the file is the one replaced: an EPUB is listed under its title
    // (perhaps with "(2)"), not under its file name.
    const QString owner = BookFileRecords::ownerOf(targetPath).value_or(storedName);
    auto deleting = chapters->deleteBook(owner);
    co_await std::move(deleting);
    if (!self)
        co_return;
    // Still there when the old copy could not be deleted, or when another listed book records
    // it too: that book keeps it, and the import asks about it in turn.
    Console::log(log("import local file, delete old book result ")
                 + (occupied(targetPath) ? QStringLiteral("true") : QStringLiteral("false")));
    _asking.remove(sourcePath);
    self->_startImport(sourcePath, several);
}
