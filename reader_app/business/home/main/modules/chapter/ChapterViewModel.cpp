#include "business/home/main/modules/chapter/ChapterViewModel.h"

#include "business/home/main/base/model/BookFiles.h"
#include "business/home/main/base/model/BookImport.h"
#include "business/home/main/base/model/BookInfoModel.h"
#include "business/home/main/base/model/BookInfoParser.h"
#include "business/home/main/base/model/BookWork.h"
#include "business/home/main/modules/chapter/BookPositions.h"
#include "business/home/main/modules/chapter/ChapterDot.h"
#include "business/home/main/modules/chapter/ChapterViewModelEvent.h"
#include "business/home/main/modules/fileManage/FileManageInterface.h"
#include "business/home/main/modules/reader/viewModel/ReaderDataInterface.h"
#include "business/home/main/modules/rightSidebar/ISidebarInterface.h"
#include "business/home/main/modules/resetChapter/ResetChapterViewModel.h"
#include "business/home/main/modules/speech/viewModel/SpeechViewModelInterface.h"
#include "business/home/main/modules/textFilter/ITextFilterInterface.h"
#include "base/widget/ToastUtils.h"
#include "framework/bind/AppProviders.h"
#include "framework/bind/BusinessDelegator.h"
#include "framework/core/Detached.h"
#include "framework/core/Preferences.h"
#include "framework/utils/Console.h"
#include "framework/utils/HeapTrim.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QScopeGuard>
#include <QVariantMap>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <functional>

const QString ChapterViewModel::kBookListKey = QStringLiteral("kBookListKey");
const QString ChapterViewModel::kBookInfoModelPrefixKey = QStringLiteral("kBookInfoModelPrefixKey-");
const QString ChapterViewModel::kCurrentReadBookKey = QStringLiteral("kCurrentReadBookKey");

namespace {

constexpr int kChapterPage = 0;
// The books whose removal the user confirmed, until the main file names them no more.
const QString kRemovalsKey = QStringLiteral("kRemovingBooksKey");
// Near the list's bottom; the list keeps the row whole above its bottom edge.
constexpr double kRevealAlignment = 0.95;

QString indexText(const std::optional<qint64> &value)
{
    return value ? QString::number(*value) : QStringLiteral("null");
}

bool hasName(const BookInfoModel *book)
{
    return book && book->name && !book->name->isEmpty();
}

} // namespace

ChapterViewModel::ChapterViewModel(QObject *parent)
    : BaseChangeNotifier(parent), _listScrollController(new ListScrollController(this)),
      _itemPositionsListener(new ItemPositionsListener(this)), _rowModel(new ChapterListModel(this))
{
    // The first broadcast waits a turn so that the page has registered every view model.
    _startUp.start(0, [this] { _load(); });
    // A burst's last position must not be lost when the app quits inside the interval.
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, [this] {
        if (_syncPending)
            _saveThrottled();
        Preferences::instance().flush();
    });
}

ChapterViewModel::~ChapterViewModel()
{
    if (_syncPending)
        _saveThrottled();
}

void ChapterViewModel::_load()
{
    _mendVanishedDescriptions();
    // Its files are deleted at once: what follows finds the book gone.
    runDetached(_finishRemovals(), QStringLiteral("[ChapterViewModel] finishing a removal failed: "));
    // A book taken back may have its copy under the temporary name its import gave it: the
    // start's sweep could not know the book then.
    if (_recoverLibrary()) {
        if (BusinessDelegator *d = delegator())
            if (auto *files = d->dispatchInterface<FileManageInterface>())
                files->removeImportLeftovers();
    }
    _reloadBookList();
    _reloadCurrentReadBook(true);
    _loaded = true;
    _broadcastBookInfoUpdate();
}

void ChapterViewModel::_mendVanishedDescriptions()
{
    Preferences &store = Preferences::instance();
    BusinessDelegator *d = delegator();
    FileManageInterface *files = d ? d->dispatchInterface<FileManageInterface>() : nullptr;
    const std::optional<QString> documents = files ? files->documentPath() : std::nullopt;
    if (!documents)
        return;
    QStringList listed = store.getStringList(kBookListKey).value_or(QStringList());
    for (QString &name : listed)
        name.remove(kBookInfoModelPrefixKey);
    QStringList vanished;
    for (const QString &name : std::as_const(listed)) {
        if (!vanished.contains(name) && store.valueFileMissing(kBookInfoModelPrefixKey + name))
            vanished.append(name);
    }
    if (vanished.isEmpty())
        return;
    // The others are read first, with nothing told of these: a copy one of them records is its own.
    for (const QString &name : std::as_const(vanished))
        _unreadable.insert(name);
    _reloadBookList();
    const QStringList removing = store.getStringList(kRemovalsKey).value_or(QStringList());
    std::optional<QList<std::pair<QString, QString>>> epubs;
    QStringList dropped;
    QStringList told;
    for (const QString &name : std::as_const(vanished)) {
        const QString key = kBookInfoModelPrefixKey + name;
        const QString description = store.valueFilePath(key);
        // One whose removal was asked for is not taken back; its removal ends with it.
        const std::optional<QString> copy =
            removing.contains(name) ? std::nullopt : _vanishedBookCopy(name, *documents, epubs);
        if (copy) {
            auto book = std::make_shared<BookInfoModel>(BookInfoModel::Init{
                .name = name, .localPathList = BookImport::storedPaths(*copy), .chapterIndex = 0});
            // Stamps of no file: its first opening divides the copy, as it does a copy put back.
            book->copyStamps = QList<CopyStamp>();
            BookPositions::apply(*book);
            Console::log(QStringLiteral("[ChapterViewModel] took ") + name + QStringLiteral(" back from its copy ") + *copy
                         + QStringLiteral(": its description ") + description + QStringLiteral(" is gone"));
            _syncBookInfoModel(book);
            ToastOptions options;
            // Long enough to read the file's name.
            options.duration = 8000;
            ToastUtils::showToast(QStringLiteral("书籍《%1》的记录已不存在, 已从文件 %2 重新导入")
                                      .arg(withoutExtension(name), *copy),
                                  options);
            continue;
        }
        Console::log(QStringLiteral("[ChapterViewModel] took ") + name + QStringLiteral(" off the list: its description ")
                     + description + QStringLiteral(" and its copy are gone"));
        store.remove(key);
        BookPositions::remove(name);
        if (store.getString(kCurrentReadBookKey) == name)
            store.remove(kCurrentReadBookKey);
        dropped.append(name);
        if (!removing.contains(name))
            told.append(QStringLiteral("《%1》").arg(withoutExtension(name)));
    }
    for (const QString &name : std::as_const(vanished))
        _unreadable.remove(name);
    if (!dropped.isEmpty()) {
        for (const QString &name : std::as_const(dropped))
            listed.removeAll(name);
        store.setStringList(kBookListKey, listed);
    }
    // The start's sweep kept what an import left while the description could not be read: a copy
    // taken back under its import's temporary name takes its own now.
    files->removeImportLeftovers();
    if (!told.isEmpty())
        ToastUtils::showToast(QStringLiteral("书籍%1的记录和文件都已不存在, 已从书架移除").arg(told.join(QStringLiteral("、"))));
}

std::optional<QString> ChapterViewModel::_vanishedBookCopy(const QString &name, const QString &documents,
                                                           std::optional<QList<std::pair<QString, QString>>> &epubs) const
{
    if (name.contains(QLatin1Char('/')))
        return std::nullopt;
    // A TXT book, and an EPUB without a title, is named by its copy's file.
    if (name.endsWith(QLatin1String(".txt"), Qt::CaseInsensitive)
        || name.endsWith(QLatin1String(".epub"), Qt::CaseInsensitive)) {
        const QString copy = QDir(documents).filePath(name);
        const bool there = QFileInfo::exists(copy) || QFileInfo::exists(BookImport::temporaryPath(copy));
        if (!there || bookRecording(copy))
            return std::nullopt;
        return copy;
    }
    if (!epubs) {
        epubs.emplace();
        const QFileInfoList found = QDir(documents).entryInfoList({QStringLiteral("*.epub")}, QDir::Files, QDir::Name);
        for (const QFileInfo &file : found) {
            if (bookRecording(file.filePath()))
                continue;
            if (const std::optional<QString> bookName = BookInfoParser::epubBookName(file.filePath()))
                epubs->append({file.filePath(), *bookName});
        }
    }
    // An import names a book of a title another book has with " (2)" after it, or a later number.
    const auto named = [&name](const QString &bookName) {
        const QString opening = bookName + QStringLiteral(" (");
        if (name == bookName)
            return true;
        if (!name.startsWith(opening) || !name.endsWith(QLatin1Char(')')) || name.size() < opening.size() + 2)
            return false;
        const QStringView number = QStringView(name).sliced(opening.size(), name.size() - opening.size() - 1);
        return std::all_of(number.cbegin(), number.cend(), [](QChar c) { return c.isDigit(); });
    };
    for (qsizetype i = 0; i < epubs->size(); ++i) {
        if (named(epubs->at(i).second))
            return epubs->takeAt(i).first;
    }
    return std::nullopt;
}

bool ChapterViewModel::_recoverLibrary()
{
    Preferences &store = Preferences::instance();
    // Once per start: the list found is stored at once.
    if (!store.awaitsRecovery())
        return false;
    // Until the list is stored the main file stays as it is, so a start cut short before that
    // recovers the same books again.
    const auto finish = qScopeGuard([&store] { store.finishRecovery(); });
    const std::optional<Preferences::Damage> &damage = store.damagedAtStart();
    // Beside a main file that names other books (an older copy restored): only a book whose copy
    // is still there and that no listed book has.
    const bool besideListed = !damage && !store.orphanedValuesAtStart();
    std::optional<QString> documents;
    if (besideListed) {
        _reloadBookList();
        if (BusinessDelegator *d = delegator())
            if (auto *files = d->dispatchInterface<FileManageInterface>())
                documents = files->documentPath();
    }
    QSet<QString> copiesTaken;
    QStringList names;
    for (const QString &file : store.unnamedValueFiles()) {
        QFile in(file);
        Book book;
        QString why = QStringLiteral("no book's description");
        if (!in.open(QIODevice::ReadOnly)) {
            why = in.errorString();
        } else {
            try {
                book = BookInfoModel::fromJsonText(in.readAll());
            } catch (const std::exception &e) {
                why = QString::fromUtf8(e.what());
            }
        }
        if (besideListed && hasName(book.get())) {
            why = _whyNotTakenBack(*book, documents, copiesTaken);
            if (!why.isEmpty()) {
                Console::log(QStringLiteral("[ChapterViewModel] kept ") + file + QStringLiteral(", not taken back: ") + why);
                continue;
            }
        }
        // The file is the book's only when the book's key names it back.
        if (hasName(book.get()) && store.adoptValueFile(file, kBookInfoModelPrefixKey + *book->name)) {
            BookPositions::apply(*book);
            _bookInfoMap.insert(*book->name, book);
            names.append(*book->name);
            if (book->localPathList && !book->localPathList->isEmpty())
                copiesTaken.insert(BookFiles::sameForm(book->localPathList->first()));
            continue;
        }
        if (hasName(book.get()))
            why = QStringLiteral("it is not the file of the book it describes, ") + *book->name;
        Console::log(QStringLiteral("[ChapterViewModel] kept ") + file + QStringLiteral(", not taken back: ") + why);
    }
    names.sort();
    if (!damage) {
        _listOrphanedBooks(names, besideListed);
        return !besideListed || !names.isEmpty();
    }
    store.setStringList(kBookListKey, names);
    Console::log(QStringLiteral("[ChapterViewModel] the settings could not be read (%1) and were reset, %2; "
                                "%3 books taken back from their files: %4")
                     .arg(damage->reason,
                          damage->movedAside.isEmpty() ? QStringLiteral("the file left in place")
                                                      : QStringLiteral("moved aside to ") + damage->movedAside)
                     .arg(names.size())
                     .arg(names.join(QStringLiteral(", "))));
    const QString where = damage->movedAside.isEmpty()
        ? QStringLiteral("原文件 %1 未能移开").arg(store.filePath())
        : QStringLiteral("原文件已移至 %1").arg(damage->movedAside);
    ToastOptions options;
    // Long enough to read the file's name.
    options.duration = 8000;
    ToastUtils::showToast(QStringLiteral("设置无法读取, 已重置 (%1); 已恢复 %2 本书").arg(where).arg(names.size()),
                          options);
    return true;
}

void ChapterViewModel::_listOrphanedBooks(const QStringList &names, bool besideListed)
{
    // The settings named none of the books (deleted, or written by a start that could not take
    // them back), or only some (an older copy restored); a name they still list stays where it
    // is, the others follow it.
    Preferences &store = Preferences::instance();
    QStringList listed = store.getStringList(kBookListKey).value_or(QStringList());
    const qsizetype before = listed.size();
    for (const QString &name : names)
        if (!listed.contains(name))
            listed.append(name);
    if (listed.size() != before)
        store.setStringList(kBookListKey, listed);
    if (besideListed && names.isEmpty())
        return;
    const QString named = besideListed ? QStringLiteral("the settings named other books")
                                       : QStringLiteral("the settings named no book");
    Console::log(QStringLiteral("[ChapterViewModel] %1; %2 books taken back from their files: %3")
                     .arg(named)
                     .arg(names.size())
                     .arg(names.join(QStringLiteral(", "))));
    if (!names.isEmpty())
        ToastUtils::showToast(QStringLiteral("已恢复 %1 本书").arg(names.size()));
}

QString ChapterViewModel::_whyNotTakenBack(const BookInfoModel &book, const std::optional<QString> &documents,
                                           const QSet<QString> &copiesTaken) const
{
    if (!book.localPathList || book.localPathList->isEmpty())
        return QStringLiteral("it records no copy");
    if (!documents)
        return QStringLiteral("the documents folder is not known");
    const QString &copy = book.localPathList->first();
    const QString real = BookFiles::realPath(copy);
    const QString folder = QFileInfo(*documents).canonicalFilePath();
    if (folder.isEmpty() || real.isEmpty() || QFileInfo(real).path() != folder)
        return QStringLiteral("its copy %1 is not in the documents folder %2").arg(copy, *documents);
    // A copy its import left under the temporary name is named once the book is listed.
    if (!QFileInfo::exists(real) && !QFileInfo::exists(BookImport::temporaryPath(real)))
        return QStringLiteral("its copy %1 is gone").arg(copy);
    for (const QString &path : std::as_const(*book.localPathList)) {
        if (const std::optional<QString> other = bookRecording(path))
            return QStringLiteral("its file %1 is the listed book %2's").arg(path, *other);
    }
    if (copiesTaken.contains(BookFiles::sameForm(copy)))
        return QStringLiteral("its copy %1 is another book's taken back").arg(copy);
    return {};
}

void ChapterViewModel::_reloadBookList()
{
    QStringList names = Preferences::instance().getStringList(kBookListKey).value_or(QStringList());
    // Earlier versions stored the key prefix with the name.
    for (QString &name : names)
        name.remove(kBookInfoModelPrefixKey);
    _bookList = names;
    for (const QString &name : std::as_const(_bookList)) {
        if (_bookInfoMap.contains(name))
            continue;
        if (Book book = _getBookInfoModel(name))
            _bookInfoMap.insert(name, book);
    }
    _generateRenderList();
    _notify();
}

ChapterViewModel::Book ChapterViewModel::_getBookInfoModel(const QString &name) const
{
    if (_currentReadBookInfo && _currentReadBookInfo->name == name)
        return _currentReadBookInfo;
    if (const auto found = _bookInfoMap.constFind(name); found != _bookInfoMap.cend())
        return *found;
    if (_unreadable.contains(name))
        return nullptr;
    const Preferences &store = Preferences::instance();
    const QString key = kBookInfoModelPrefixKey + name;
    const std::optional<QByteArray> text = store.getUtf8(key);
    QString why;
    if (!text) {
        // Listed and stored, but its file could not be read (the store logged why).
        if (!store.contains(key))
            return nullptr;
        why = QStringLiteral("its file cannot be read");
    } else if (text->isEmpty()) {
        return nullptr;
    } else {
        try {
            if (Book book = BookInfoModel::fromJsonText(*text)) {
                BookPositions::apply(*book);
                return book;
            }
            why = QStringLiteral("no description");
        } catch (const std::exception &e) {
            why = QString::fromUtf8(e.what());
        }
    }
    _reportUnreadable(name, why);
    return nullptr;
}

void ChapterViewModel::_tellDescriptionKept(const QString &name, const QString &file) const
{
    const std::optional<QString> why = Preferences::instance().removalFailure(kBookInfoModelPrefixKey + name);
    if (!why)
        return;
    Console::log(QStringLiteral("[ChapterViewModel] the description of ") + name + QStringLiteral(" stays in ") + file
                 + QStringLiteral(" (") + *why + QStringLiteral("); listed as removed, each start tries again"));
    ToastOptions options;
    // Long enough to read the file's name.
    options.duration = 8000;
    ToastUtils::showToast(QStringLiteral("书籍已删除, 以下文件保留在原处: %1（%2）").arg(file, *why), options);
}

void ChapterViewModel::_reportUnreadable(const QString &name, const QString &why) const
{
    // The stored text stays untouched; the book is listed without a description, and the user
    // hears of it once, while every other book loads as before.
    _unreadable.insert(name);
    if (Preferences::instance().valueFileMissing(kBookInfoModelPrefixKey + name))
        Console::log(QStringLiteral("[ChapterViewModel] the book info of ") + name + QStringLiteral(" is gone: ")
                     + _descriptionFile(name) + QStringLiteral(" does not exist; listed while its copy may be there"));
    else
        Console::log(QStringLiteral("[ChapterViewModel] unreadable book info of ") + name
                     + QStringLiteral(", kept as stored in ") + _descriptionFile(name) + QStringLiteral(": ") + why);
    _toastUnreadable(name);
}

QString ChapterViewModel::_descriptionFile(const QString &name)
{
    const Preferences &store = Preferences::instance();
    const QString file = store.valueFilePath(kBookInfoModelPrefixKey + name);
    return file.isEmpty() ? store.filePath() : file;
}

void ChapterViewModel::_toastUnreadable(const QString &name) const
{
    const QString file = _descriptionFile(name);
    ToastOptions options;
    // Long enough to read the file's name.
    options.duration = 8000;
    // A file that is not there is not kept.
    const QString text = Preferences::instance().valueFileMissing(kBookInfoModelPrefixKey + name)
        ? QStringLiteral("书籍《%1》的信息无法读取: %2（%3）")
              .arg(withoutExtension(name), file, QString::fromLocal8Bit(std::strerror(ENOENT)))
        : QStringLiteral("书籍《%1》的信息无法读取, 已保留原文件: %2").arg(withoutExtension(name), file);
    ToastUtils::showToast(text, options);
}

void ChapterViewModel::_generateRenderList()
{
    QList<Row> rows;
    rows.reserve(_renderList.size() + 1);
    // A book's chapter rows are made once for its chapter list and kept while it stays unfolded:
    // a book of 300000 chapters would otherwise make as many rows again on every rebuild.
    QHash<const BookInfoModel *, QList<Row>> chapterRows;
    const auto link = [&rows](const Row &row) {
        if (!rows.isEmpty())
            rows.constLast()->next = row;
    };
    const QStringList names = _bookList;
    for (const QString &name : names) {
        Book book = _getBookInfoModel(name);
        Row bookRow = std::make_shared<ChapterRenderItemModel>(ChapterRenderItemModel{book, nullptr, nullptr, name});
        link(bookRow);
        rows.append(bookRow);
        if (!book || !book->chapterList || !_unfoldBookList.contains(name) || book->chapterList->isEmpty()
            || book == _chapterRowsWait)
            continue;
        const BookInfoModel::ChapterList &chapters = *book->chapterList;
        QList<Row> made = _chapterRows.value(book.get());
        const bool same = made.size() == chapters.size()
            && std::equal(made.cbegin(), made.cend(), chapters.cbegin(),
                          [](const Row &row, const auto &chapter) { return row->chapterInfo == chapter; });
        if (!same) {
            made.clear();
            made.reserve(chapters.size());
            for (const auto &chapter : chapters) {
                Row row = std::make_shared<ChapterRenderItemModel>(ChapterRenderItemModel{book, chapter, nullptr, {}});
                if (!made.isEmpty())
                    made.constLast()->next = row;
                made.append(std::move(row));
            }
        }
        // Read only: the kept list is shared with the last rebuild's map.
        link(made.constFirst());
        rows.append(made);
        chapterRows.insert(book.get(), made);
    }
    if (!rows.isEmpty())
        rows.constLast()->next = nullptr;
    _chapterRows = chapterRows;
    _renderList = rows;
    _rowModel->setRows(_renderList, _currentReadBookInfo);
}

void ChapterViewModel::_syncBookInfoModel(const Book &book)
{
    if (!hasName(book.get()))
        return;
    // The chapter list's part of the text is kept by the record, so writing it again stays cheap.
    const QByteArray text = book->toJsonText();
    _logSync(*book);
    _unreadable.remove(*book->name);
    _bookInfoMap.insert(*book->name, book);
    Preferences::instance().setUtf8(kBookInfoModelPrefixKey + *book->name, text);
    BookPositions::save(*book);
}

void ChapterViewModel::_logSync(const BookInfoModel &book)
{
    Console::log(QStringLiteral("book info sync: chapter(") + indexText(book.chapterIndex) + QStringLiteral(")-paragraph(")
                 + indexText(book.paragraphIndex) + QStringLiteral(")-sentence(") + indexText(book.sentenceIndex)
                 + QStringLiteral(")"));
}

std::optional<QString> ChapterViewModel::bookRecording(const QString &path, const QString &except) const
{
    // From the descriptions held in memory: reading every stored one again would cost as much as
    // the library's chapter lists.
    const QString wanted = BookFiles::sameForm(path);
    for (const QString &name : _bookList) {
        if (name == except)
            continue;
        const Book book = _getBookInfoModel(name);
        if (!book || !book->localPathList)
            continue;
        for (const QString &recorded : std::as_const(*book->localPathList)) {
            if (BookFiles::sameForm(recorded) == wanted)
                return name;
        }
    }
    return std::nullopt;
}

void ChapterViewModel::syncBookInfo(Book bookInfo)
{
    // A book removed meanwhile (an opening that ends after its import was taken back) stays gone.
    if (!hasName(bookInfo.get()) || !_bookList.contains(*bookInfo->name))
        return;
    _syncBookInfoModel(bookInfo);
    // Its chapters replaced in the record itself (a book divided again as it opened, its copy
    // having changed): the rows made from the old ones go.
    const auto made = _chapterRows.constFind(bookInfo.get());
    if (made == _chapterRows.cend() || !bookInfo->chapterList)
        return;
    const BookInfoModel::ChapterList &chapters = *bookInfo->chapterList;
    if (made->size() == chapters.size() && made->constFirst()->chapterInfo == chapters.constFirst()
        && made->constLast()->chapterInfo == chapters.constLast())
        return;
    _generateRenderList();
    _notify();
}

void ChapterViewModel::syncCurrentBookInfoThrottle()
{
    if (!_currentReadBookInfo)
        return;
    const qint64 now = TimeSource::current().steadyMs();
    if (!_lastSyncTime || now - *_lastSyncTime > kSyncIntervalMs) {
        _saveThrottled();
        return;
    }
    // Inside the interval: the newest position goes out when it ends.
    _syncPending = true;
    if (!_trailingSync.isActive())
        _trailingSync.start(*_lastSyncTime + kSyncIntervalMs + 1 - now, [this] {
            if (_syncPending)
                _saveThrottled();
        });
}

void ChapterViewModel::_saveThrottled()
{
    _syncPending = false;
    _trailingSync.stop();
    if (!_currentReadBookInfo)
        return;
    _lastSyncTime = TimeSource::current().steadyMs();
    _syncPositions(_currentReadBookInfo);
}

void ChapterViewModel::_syncPositions(const Book &book)
{
    if (!hasName(book.get()))
        return;
    // Only the positions changed: their small record, not the description.
    _logSync(*book);
    if (BookPositions::save(*book) == 0)
        _syncBookInfoModel(book);
}

void ChapterViewModel::_reloadCurrentReadBook(bool atStartUp)
{
    Preferences &store = Preferences::instance();
    std::optional<QString> name = store.getString(kCurrentReadBookKey);
    if (!name && !_bookList.isEmpty()) {
        name = _bookList.first();
        store.setString(kCurrentReadBookKey, *name);
    }
    if (!name || name->isEmpty()) {
        _currentReadBookInfo = nullptr;
        return;
    }
    if (!_bookList.contains(*name)) {
        _currentReadBookInfo = nullptr;
        store.remove(kCurrentReadBookKey);
        // Files are deleted only when the user asks; a stray name at start-up only loses its key.
        if (atStartUp)
            Console::log(QStringLiteral("[ChapterViewModel] current book not listed, key cleared: ") + *name);
        else
            runDetached(_removeBook({*name}), QStringLiteral("[ChapterViewModel] remove book failed: "));
        return;
    }
    Book book = _getBookInfoModel(*name);
    if (!book) {
        _currentReadBookInfo = nullptr;
        return;
    }
    _currentReadBookInfo = book;
    if (!_unfoldBookList.contains(*name))
        _unfoldBookList.append(*name);
    _generateRenderList();
    _notify();
}

void ChapterViewModel::_switchCurrentReadBook(const Book &book)
{
    if (!book || !book->name || book == _currentReadBookInfo)
        return;
    // A position still waiting in the throttle belongs to the book being left.
    if (_syncPending)
        _saveThrottled();
    _currentReadBookInfo = book;
    Preferences::instance().setString(kCurrentReadBookKey, *book->name);
}

void ChapterViewModel::_addBook(const Book &book)
{
    if (!hasName(book.get()))
        return;
    _reloadBookList();
    const QString &name = *book->name;
    if (_bookList.contains(name)) {
        // A book divided anew keeps its place; its new description replaces the old one at once,
        // so neither the cache nor the store can hand out the old division later.
        if (const Book replaced = _bookInfoMap.value(name); replaced != book) {
            if (replaced)
                replaced->forgetStoredText();
            _syncBookInfoModel(book);
            _generateRenderList();
            _notify();
        }
        return;
    }
    _bookList.append(name);
    _bookInfoMap.insert(name, book);
    _unfoldBookList.append(name);
    Preferences::instance().setStringList(kBookListKey, _bookList);
    _syncBookInfoModel(book);
    _generateRenderList();
    _notify();
}

void ChapterViewModel::convertBookFinished(Book bookInfo)
{
    if (!bookInfo)
        return;
    // The current book divided anew: its rows were made from the record it replaces.
    const bool redivided = _currentReadBookInfo && _currentReadBookInfo != bookInfo
        && _currentReadBookInfo->name == bookInfo->name;
    if (BusinessDelegator *d = delegator(); redivided && d && d->dispatchInterface<ReaderDataInterface>())
        _chapterRowsWait = bookInfo;
    _addBook(bookInfo);
    _currentBeforeImport = _currentReadBookInfo && bookInfo != _currentReadBookInfo
        ? _currentReadBookInfo->name
        : std::nullopt;
    _switchCurrentReadBook(bookInfo);
    if (redivided)
        _generateRenderList();
    _rowModel->refresh(_currentReadBookInfo);
    // Speech takes a book of the same name for the book it speaks; the sentences it holds and
    // its position belong to the division just replaced.
    if (redivided)
        if (BusinessDelegator *d = delegator())
            if (auto *speech = d->dispatchInterface<SpeechViewModelInterface>())
                speech->bookRemoved();
    if (_currentReadBookInfo == bookInfo)
        _broadcastBookInfoUpdate();
    if (BusinessDelegator *d = delegator())
        if (auto *sidebar = d->dispatchInterface<ISidebarInterface>())
            sidebar->hide(kChapterPage);
    _later(30, [this] { _jumpToTop(); });
}

void ChapterViewModel::onLoadingStatusChanged(bool loading)
{
    if (!loading)
        _makeWaitingChapterRows();
}

void ChapterViewModel::onBookDataUpdated(std::shared_ptr<BookDataModel>)
{
    _makeWaitingChapterRows();
}

void ChapterViewModel::_makeWaitingChapterRows()
{
    if (!_chapterRowsWait)
        return;
    _chapterRowsWait.reset();
    runDetached(_makeChapterRowsAfterTrim(), QStringLiteral("[ChapterViewModel] chapter rows not made: "));
}

QCoro::Task<void> ChapterViewModel::_makeChapterRowsAfterTrim()
{
    QPointer<ChapterViewModel> self(this);
    // The pages the tree's build left in the workers' heaps go back first: the rows are made in
    // the UI thread's, and would otherwise stand beside them.
    const std::function<void()> trim = [] { trimHeap(); };
    co_await BookWork::run(trim);
    if (!self)
        co_return;
    _generateRenderList();
    _rowModel->refresh(_currentReadBookInfo);
}

void ChapterViewModel::convertBookWithdrawn(Book bookInfo)
{
    // Only the book the import added.
    if (!hasName(bookInfo.get()) || _bookInfoMap.value(*bookInfo->name) != bookInfo)
        return;
    // Its files never took the names it records; those may be another's.
    runDetached(_removeListedBook(*bookInfo->name, false, _currentBeforeImport),
                QStringLiteral("[ChapterViewModel] withdraw book failed: "));
}

QCoro::Task<void> ChapterViewModel::_removeBook(QStringList names, bool deleteFiles)
{
    if (names.isEmpty())
        co_return;
    QPointer<ChapterViewModel> self(this);
    _reloadBookList();
    for (const QString &name : names) {
        const bool current = _currentReadBookInfo && _currentReadBookInfo->name == name;
        const Book book = current ? _currentReadBookInfo : _getBookInfoModel(name);
        // A listed book whose description cannot be read goes with its stored text; no file of
        // its own is known. Otherwise only a description that records the app's own files may
        // lead to a deletion.
        const bool withoutDescription = !book && _bookList.contains(name);
        if (!withoutDescription && (!book || !book->localPathList || book->localPathList->isEmpty()))
            co_return;
        _bookList.removeAll(name);
        _bookInfoMap.remove(name);
        _unreadable.remove(name);
        _unfoldBookList.removeOne(name);
        if (current) {
            if (_syncPending) {
                _syncPending = false;
                _trailingSync.stop();
            }
            _currentReadBookInfo = nullptr;
        }
        Preferences &store = Preferences::instance();
        const QString key = kBookInfoModelPrefixKey + name;
        const QString descriptionFile = store.valueFilePath(key);
        BusinessDelegator *d = deleteFiles && book ? delegator() : nullptr;
        FileManageInterface *files = d ? d->dispatchInterface<FileManageInterface>() : nullptr;
        // The copies go first, the removal recorded before them: a start after a kill at any later
        // step finishes it, and a description no main file names has no copy to be taken back with.
        if (files) {
            _openRemoval(name);
            QCoro::Task<void> deletion = files->deleteFile(*book->localPathList);
            try {
                co_await std::move(deletion);
            } catch (const std::exception &e) {
                Console::log(QStringLiteral("[ChapterViewModel] delete files of ") + name + QStringLiteral(" failed: ")
                             + QString::fromUtf8(e.what()));
            }
            if (!self)
                co_return;
        }
        store.setStringList(kBookListKey, _bookList);
        store.remove(key);
        BookPositions::remove(name);
        if (store.getString(kCurrentReadBookKey) == name)
            store.remove(kCurrentReadBookKey);
        _closeRemoval(name);
        // The description's file is deleted after a main file that no longer names it, and lists
        // it as removed, is written. A store that cannot write has told the user already.
        if ((files || !descriptionFile.isEmpty()) && store.flush())
            _tellDescriptionKept(name, descriptionFile);
    }
    _generateRenderList();
    _notify();
}

QCoro::Task<void> ChapterViewModel::_finishRemovals()
{
    QPointer<ChapterViewModel> self(this);
    const QStringList names = Preferences::instance().getStringList(kRemovalsKey).value_or(QStringList());
    for (const QString &name : names) {
        Console::log(QStringLiteral("[ChapterViewModel] finishing the removal of ") + name
                     + QStringLiteral(", which a run that ended had begun"));
        QCoro::Task<void> removal = _removeBook({name});
        co_await std::move(removal);
        if (!self)
            co_return;
        // Neither listed nor described any more: nothing of it is left to remove.
        _closeRemoval(name);
    }
}

void ChapterViewModel::_openRemoval(const QString &name)
{
    Preferences &store = Preferences::instance();
    QStringList removals = store.getStringList(kRemovalsKey).value_or(QStringList());
    if (!removals.contains(name)) {
        removals.append(name);
        store.setStringList(kRemovalsKey, removals);
    }
    store.flush();
}

void ChapterViewModel::_closeRemoval(const QString &name)
{
    Preferences &store = Preferences::instance();
    QStringList removals = store.getStringList(kRemovalsKey).value_or(QStringList());
    if (removals.removeAll(name) == 0)
        return;
    if (removals.isEmpty())
        store.remove(kRemovalsKey);
    else
        store.setStringList(kRemovalsKey, removals);
}

QCoro::Task<void> ChapterViewModel::deleteBook(QString name)
{
    QPointer<ChapterViewModel> self(this);
    const bool current = _currentReadBookInfo && _currentReadBookInfo->name == name;
    QCoro::Task<void> removal = _removeBook({name});
    co_await std::move(removal);
    if (!self || !current || _currentReadBookInfo)
        co_return;
    // No broadcast tells speech, yet its text is gone: a new book of this name comes next.
    if (BusinessDelegator *d = delegator())
        if (auto *speech = d->dispatchInterface<SpeechViewModelInterface>())
            speech->bookRemoved();
}

QCoro::Task<void> ChapterViewModel::onBookListDeleteClicked(Row row)
{
    if (!row || row->chapterInfo)
        co_return;
    // A row without a description is deleted by the name it is listed under.
    const QString name = row->bookInfo ? row->bookInfo->name.value_or(QString()) : row->listedName;
    if (name.isEmpty())
        co_return;
    QCoro::Task<void> removal = _removeListedBook(name, true, std::nullopt);
    co_await std::move(removal);
}

QCoro::Task<void> ChapterViewModel::_removeListedBook(QString name, bool deleteFiles,
                                                     std::optional<QString> previous)
{
    QPointer<ChapterViewModel> self(this);
    QCoro::Task<void> removal = _removeBook({name}, deleteFiles);
    co_await std::move(removal);
    if (!self || _currentReadBookInfo)
        co_return;
    if (previous && _bookList.contains(*previous))
        Preferences::instance().setString(kCurrentReadBookKey, *previous);
    _reloadCurrentReadBook(false);
    _broadcastBookInfoUpdate();
}

void ChapterViewModel::onReadProgressChanged(BookInfoModel *book)
{
    (void)book;
    // Comes with every scroll step: only the current book's rows can show anything new.
    _rowModel->refreshCurrent(_currentReadBookInfo);
    notifyListeners();
}

void ChapterViewModel::onBookListItemClicked(const Row &row)
{
    if (!row || row->chapterInfo)
        return;
    const BookInfoModel *book = row->bookInfo.get();
    const QString name = book && book->name ? *book->name : QString();
    const QString oid = book ? book->customName.value_or(book->name.value_or(QString())) : QString();
    if (row->isFoldBookItem()) {
        ChapterDot::evtkClickBookInBookshelf(QStringLiteral("1"), oid);
        _unfoldBook(name);
    } else {
        ChapterDot::evtkClickBookInBookshelf(QStringLiteral("0"), oid);
        _foldBook(name);
        _jumpToTop();
    }
}

void ChapterViewModel::_unfoldBook(const QString &name)
{
    if (name.isEmpty() || !_bookList.contains(name) || _unfoldBookList.contains(name))
        return;
    _unfoldBookList.append(name);
    _generateRenderList();
    _notify();
}

void ChapterViewModel::_foldBook(const QString &name)
{
    if (name.isEmpty() || !_bookList.contains(name) || !_unfoldBookList.contains(name))
        return;
    _unfoldBookList.removeOne(name);
    _generateRenderList();
    _notify();
}

void ChapterViewModel::_clearUnfoldBookList()
{
    std::optional<QString> name = Preferences::instance().getString(kCurrentReadBookKey);
    if (!name && !_bookList.isEmpty())
        name = _bookList.first();
    if (!name || name->isEmpty())
        return;
    _unfoldBookList = {*name};
    _generateRenderList();
    _notify();
}

QCoro::Task<void> ChapterViewModel::onBookListItemContinueClicked(Row row)
{
    if (row && !row->chapterInfo && !row->bookInfo && _unreadable.contains(row->listedName)) {
        // Listed by its name alone: there is nothing to open, and the user hears why.
        Console::log(QStringLiteral("[ChapterViewModel] cannot open ") + row->listedName
                     + QStringLiteral(": its book info cannot be read"));
        _toastUnreadable(row->listedName);
        co_return;
    }
    if (!row || !row->bookInfo || row->bookInfo == _currentReadBookInfo)
        co_return;
    const Book book = row->bookInfo;
    _switchCurrentReadBook(book);
    _notify();
    _broadcastBookInfoUpdate();
    ChapterDot::evtkClickReadInBookshelf(book->chapterIndex ? std::optional(QString::number(*book->chapterIndex)) : std::nullopt,
                                         book->paragraphIndex ? std::optional(QString::number(*book->paragraphIndex))
                                                              : std::nullopt,
                                         book->customName ? book->customName : book->name);
}

QCoro::Task<void> ChapterViewModel::onBookListItemDoubleClicked(Row row)
{
    if (!row || !row->chapterInfo || !row->bookInfo)
        co_return;
    const Book book = row->bookInfo;
    _switchCurrentReadBook(book);
    book->chapterIndex = row->chapterInfo->index;
    _notify();
    _syncPositions(book);
    if (BusinessDelegator *d = delegator())
        for (ChapterViewModelEvent *listener : d->dispatchEvent<ChapterViewModelEvent>())
            listener->onChapterChanged(book);
}

void ChapterViewModel::changeBookCustomName(const Row &row, const QString &name)
{
    if (name.isEmpty() || !row)
        return;
    const Book book = row->bookInfo;
    if (book)
        book->customName = name;
    syncBookInfo(book);
    if (book && _currentReadBookInfo && _currentReadBookInfo->name == book->name) {
        _currentReadBookInfo->customName = name;
        if (BusinessDelegator *d = delegator())
            for (ChapterViewModelEvent *listener : d->dispatchEvent<ChapterViewModelEvent>())
                listener->onUserCustomBookName(_currentReadBookInfo);
    }
    _notify();
}

void ChapterViewModel::showTextFilterAlert(const Book &bookInfo)
{
    if (BusinessDelegator *d = delegator())
        if (auto *filter = d->dispatchInterface<ITextFilterInterface>())
            filter->showTextFilterAlert(bookInfo);
}

void ChapterViewModel::onImportFileClicked()
{
    if (BusinessDelegator *d = delegator())
        if (auto *files = d->dispatchInterface<FileManageInterface>())
            files->importFileWithSelector(FileManageInterface::kSourceChapter);
}

void ChapterViewModel::showOrHide()
{
    if (BusinessDelegator *d = delegator())
        if (auto *sidebar = d->dispatchInterface<ISidebarInterface>())
            sidebar->showOrHide(kChapterPage);
}

void ChapterViewModel::showStatusChanged(int index, bool shown)
{
    if (index == kChapterPage) {
        if (shown)
            _later(30, [this] { _revealCurrentChapter(); });
        else
            _later(300, [this] {
                _clearUnfoldBookList();
                _jumpToTop();
            });
    } else if (shown) {
        _clearUnfoldBookList();
        _jumpToTop();
    }
}

void ChapterViewModel::_revealCurrentChapter()
{
    const QList<ItemPosition> &visible = _itemPositionsListener->itemPositions();
    if (!_listScrollController->hasClients() || visible.isEmpty() || !_currentReadBookInfo)
        return;
    for (int i = 0; i < _renderList.size(); ++i) {
        const Row &row = _renderList.at(i);
        if (row->bookInfo != _currentReadBookInfo || !row->chapterInfo)
            continue;
        if (row->chapterInfo->index != _currentReadBookInfo->chapterIndex)
            continue;
        // A row cut by the list's edge is not in view: its name may be hidden.
        const bool whole = std::any_of(visible.begin(), visible.end(), [i](const ItemPosition &p) {
            return p.index == i && p.itemLeadingEdge >= 0 && p.itemTrailingEdge <= 1;
        });
        if (!whole)
            _listScrollController->jumpTo(i, kRevealAlignment);
        return;
    }
}

void ChapterViewModel::_jumpToTop()
{
    if (_listScrollController->hasClients())
        _listScrollController->jumpTo(0, 0);
}

void ChapterViewModel::_broadcastBookInfoUpdate()
{
    if (BusinessDelegator *d = delegator())
        for (ChapterViewModelEvent *listener : d->dispatchEvent<ChapterViewModelEvent>())
            listener->onBookInfoUpdate(_currentReadBookInfo);
}

void ChapterViewModel::_later(qint64 delayMs, std::function<void()> work)
{
    // One-shot and never cancelled by a later request; owned so none outlives this object.
    auto timer = std::make_shared<Timer>();
    _delayed.append(timer);
    std::weak_ptr<Timer> weak = timer;
    timer->start(delayMs, [this, weak, work = std::move(work)] {
        work();
        if (auto done = weak.lock())
            _delayed.removeOne(done);
    });
}

ChapterViewModel::Row ChapterViewModel::_rowAt(int index) const
{
    return index >= 0 && index < _renderList.size() ? _renderList.at(index) : nullptr;
}

void ChapterViewModel::clickRow(int index)
{
    onBookListItemClicked(_rowAt(index));
}

void ChapterViewModel::doubleClickRow(int index)
{
    runDetached(onBookListItemDoubleClicked(_rowAt(index)), QStringLiteral("[ChapterViewModel] choose chapter failed: "));
}

void ChapterViewModel::continueRow(int index)
{
    runDetached(onBookListItemContinueClicked(_rowAt(index)), QStringLiteral("[ChapterViewModel] continue failed: "));
}

void ChapterViewModel::deleteRow(int index)
{
    runDetached(onBookListDeleteClicked(_rowAt(index)), QStringLiteral("[ChapterViewModel] delete failed: "));
}

void ChapterViewModel::deleteRowAnswered(int index, bool confirmed, const QString &shownName)
{
    if (confirmed)
        deleteRow(index);
    ChapterDot::evtkChooseDeleteInBookshelf(confirmed ? QStringLiteral("1") : QStringLiteral("0"),
                                            shownName);
}

void ChapterViewModel::renameRow(int index, const QString &name, const QString &shownName)
{
    if (name.isEmpty()) {
        ToastUtils::showToast(QStringLiteral("书籍名称不可为空"));
        return;
    }
    changeBookCustomName(_rowAt(index), name);
    ChapterDot::evtkClickChangenameInBookshelf(shownName, name);
}

void ChapterViewModel::filterRow(int index)
{
    if (const Row row = _rowAt(index))
        showTextFilterAlert(row->bookInfo);
}

void ChapterViewModel::resetChapterRow(int index)
{
    const Row row = _rowAt(index);
    ResetChapterViewModel *resetChapter = AppProviders::lookup<ResetChapterViewModel>();
    if (row && row->bookInfo && resetChapter)
        resetChapter->showResetChapterAlert(row->bookInfo);
}

QStringList ChapterViewModel::menuItems(int index) const
{
    const Row row = _rowAt(index);
    QStringList items = {QStringLiteral("修改书名"), QStringLiteral("继续阅读"), QStringLiteral("广告过滤"),
                         QStringLiteral("重新划分章节"), QStringLiteral("删除")};
    if (row && row->bookInfo && row->bookInfo == _currentReadBookInfo)
        items.removeAt(1);
    return items;
}

QString ChapterViewModel::displayName(const BookInfoModel *book)
{
    if (!book)
        return {};
    return withoutExtension(book->customName.value_or(book->name.value_or(QString())));
}

QString ChapterViewModel::withoutExtension(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? name : name.left(dot);
}

QString ChapterViewModel::progressText(const BookInfoModel *book)
{
    if (!book)
        return {};
    return QString::number(book->progress.value_or(0) * 100, 'f', 1) + QStringLiteral("%");
}

void ChapterViewModel::_notify()
{
    _rowModel->refresh(_currentReadBookInfo);
    notifyListeners();
}
