/*
 * Presents the chapter panel's rows to a list view. `_rows` holds the row objects and `_shown`
 * what the view was last told for each, kept at the same length. `setRows` splices in a new list
 * by keeping the common start and end, `refresh` recomputes every row and emits `dataChanged` in
 * contiguous runs, and `refreshCurrent` touches at most three rows, using `_bookRow` and
 * `_chapterRow` cached from the last pass.
 */
#include "business/home/main/modules/chapter/ChapterListModel.h"

#include "business/home/main/base/model/BookInfoModel.h"
#include "business/home/main/modules/chapter/ChapterViewModel.h"

namespace {

// Compares shared pointers by identity, not contents.
bool sameRow(const ChapterListModel::Row &a, const ChapterListModel::Row &b)
{
    return a->bookInfo == b->bookInfo && a->chapterInfo == b->chapterInfo && a->listedName == b->listedName;
}

} // namespace

int ChapterListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(_rows.size());
}

QVariant ChapterListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= _shown.size())
        return {};
    const Shown &shown = _shown.at(index.row());
    switch (role) {
    case IsBookRole:
        return shown.isBook;
    case IsCurrentBookRole:
        return shown.currentBook;
    case NameRole:
        return shown.name;
    case ProgressRole:
        return shown.progress;
    case FoldedRole:
        return shown.folded;
    case IsCurrentChapterRole:
        return shown.currentChapter;
    default:
        return {};
    }
}

QHash<int, QByteArray> ChapterListModel::roleNames() const
{
    return {{IsBookRole, "isBook"},       {IsCurrentBookRole, "isCurrentBook"},
            {NameRole, "name"},           {ProgressRole, "progress"},
            {FoldedRole, "folded"},       {IsCurrentChapterRole, "isCurrentChapter"}};
}

ChapterListModel::Shown ChapterListModel::shownOf(const Row &row, const Book &current)
{
    Shown shown;
    const BookInfoModel *book = row->bookInfo.get();
    shown.isBook = !row->chapterInfo;
    shown.currentBook = book && row->bookInfo == current;
    if (row->chapterInfo) {
        shown.name = row->chapterInfo->name.value_or(QStringLiteral("正文"));
        // Marked only inside the current book, and only when its position's chapter index equals
        // this chapter's.
        shown.currentChapter = shown.currentBook && book->chapterIndex == row->chapterInfo->index;
    } else {
        // A book whose description cannot be read is shown by the name it is listed under.
        shown.name = book ? ChapterViewModel::displayName(book) : ChapterViewModel::withoutExtension(row->listedName);
        shown.progress = ChapterViewModel::progressText(book);
        shown.folded = row->isFoldBookItem();
    }
    return shown;
}

bool ChapterListModel::shows(const Shown &shown, const Row &row, const Book &current)
{
    // A chapter row, the most of a large book's rows, is compared without making what it shows.
    if (!row->chapterInfo)
        return shown == shownOf(row, current);
    // Mirrors `shownOf` for chapter rows; the two must stay in step.
    const bool currentBook = row->bookInfo && row->bookInfo == current;
    const std::optional<QString> &name = row->chapterInfo->name;
    return !shown.isBook && shown.currentBook == currentBook
        && shown.currentChapter == (currentBook && row->bookInfo->chapterIndex == row->chapterInfo->index)
        && !shown.folded && shown.progress.isEmpty()
        && (name ? shown.name == *name : shown.name == QStringView(u"正文"));
}

void ChapterListModel::setRows(const QList<Row> &rows, const Book &current)
{
    const qsizetype shared = std::min(_rows.size(), rows.size());
    qsizetype prefix = 0;
    while (prefix < shared && sameRow(_rows.at(prefix), rows.at(prefix)))
        ++prefix;
    qsizetype suffix = 0;
    // Bounded by `shared - prefix` so the suffix never overlaps the prefix. Example: old 10 rows,
    // new 12, prefix 3, suffix 5 gives 2 removed and 4 inserted.
    while (suffix < shared - prefix && sameRow(_rows.at(_rows.size() - 1 - suffix), rows.at(rows.size() - 1 - suffix)))
        ++suffix;
    const qsizetype removed = _rows.size() - prefix - suffix;
    if (removed > 0) {
        // Removal is signalled before insertion, so the view sees two separate steps.
        beginRemoveRows(QModelIndex(), int(prefix), int(prefix + removed - 1));
        _rows.remove(prefix, removed);
        _shown.remove(prefix, removed);
        // A book's chapters folded away leave room for all of them.
        if (_shown.capacity() > 2 * _shown.size())
            _shown.squeeze();
        endRemoveRows();
    }
    const qsizetype inserted = rows.size() - prefix - suffix;
    if (inserted > 0) {
        beginInsertRows(QModelIndex(), int(prefix), int(prefix + inserted - 1));
        // Made at its final size around the kept entries: growing the list for a large book's
        // chapters would hold it twice for a moment.
        QList<Shown> shown;
        // After the removal, `_shown` holds only the prefix and suffix entries.
        shown.reserve(_shown.size() + inserted);
        for (qsizetype i = 0; i < prefix; ++i)
            shown.append(std::move(_shown[i]));
        for (qsizetype i = prefix; i < prefix + inserted; ++i)
            shown.append(shownOf(rows.at(i), current));
        for (qsizetype i = prefix; i < _shown.size(); ++i)
            shown.append(std::move(_shown[i]));
        _shown = std::move(shown);
        // Set before `endInsertRows`, since `rowCount` reads `_rows`.
        _rows = rows;
        endInsertRows();
    }
    // The kept rows are the new list's objects too: their `next` is the new one.
    _rows = rows;
}

bool ChapterListModel::_update(int index, const Book &current)
{
    Shown shown = shownOf(_rows.at(index), current);
    // An unchanged row emits nothing.
    if (shown == _shown.at(index))
        return false;
    _shown[index] = std::move(shown);
    const QModelIndex at = createIndex(index, 0);
    emit dataChanged(at, at);
    return true;
}

void ChapterListModel::refresh(const Book &current)
{
    _bookRow = -1;
    _chapterRow = -1;
    int runStart = -1;
    // Emits one `dataChanged` for each run of changed rows; rows 4, 5 and 6 changed with row 7
    // unchanged give one signal for 4 to 6.
    const auto endRun = [&](int end) {
        if (runStart >= 0)
            emit dataChanged(createIndex(runStart, 0), createIndex(end - 1, 0));
        runStart = -1;
    };
    for (int i = 0; i < int(_rows.size()); ++i) {
        const Row &row = _rows.at(i);
        const bool same = shows(_shown.at(i), row, current);
        if (!same)
            _shown[i] = shownOf(row, current);
        const Shown &shown = _shown.at(i);
        // Only the first match is kept.
        if (shown.currentBook && shown.isBook && _bookRow < 0)
            _bookRow = i;
        if (shown.currentChapter && _chapterRow < 0)
            _chapterRow = i;
        if (same) {
            endRun(i);
            continue;
        }
        if (runStart < 0)
            runStart = i;
    }
    // Closes a run that reaches the last row.
    endRun(int(_rows.size()));
}

int ChapterListModel::_findCurrentBookRow(const Book &current) const
{
    const auto isIt = [&](int i) {
        // Bounds are checked because a cached index can be stale after `setRows`.
        return i >= 0 && i < _rows.size() && _rows.at(i)->bookInfo == current && !_rows.at(i)->chapterInfo;
    };
    if (isIt(_bookRow))
        return _bookRow;
    for (int i = 0; i < int(_rows.size()); ++i)
        if (isIt(i))
            return i;
    return -1;
}

int ChapterListModel::_findCurrentChapterRow(const Book &current, int bookRow) const
{
    // A missing book row or a book with no chapter position marks nothing.
    if (bookRow < 0 || !current->chapterIndex)
        return -1;
    const auto isIt = [&](qsizetype i) {
        const Row &row = _rows.at(i);
        return row->bookInfo == current && row->chapterInfo && row->chapterInfo->index == current->chapterIndex;
    };
    // Chapters are numbered in list order, so the guess is mostly right.
    const qint64 guess = qint64(bookRow) + 1 + *current->chapterIndex;
    // Example: with the book on row 10 and chapter index 3, the guess is row 14.
    if (guess > bookRow && guess < _rows.size() && isIt(qsizetype(guess)))
        return int(guess);
    // Falls back to scanning the book's chapter rows, stopping at the first non-chapter row.
    for (qsizetype i = bookRow + 1; i < _rows.size() && _rows.at(i)->chapterInfo; ++i)
        if (isIt(i))
            return int(i);
    return -1;
}

void ChapterListModel::refreshCurrent(const Book &current)
{
    if (!current)
        return;
    _bookRow = _findCurrentBookRow(current);
    if (_bookRow >= 0)
        _update(_bookRow, current);
    // The previously marked row is updated first, so its mark can clear.
    const int marked = _chapterRow;
    if (marked >= 0 && marked < _rows.size())
        _update(marked, current);
    _chapterRow = _findCurrentChapterRow(current, _bookRow);
    // Skipped when it is the row already updated above.
    if (_chapterRow >= 0 && _chapterRow != marked)
        _update(_chapterRow, current);
}
