#pragma once

#include "business/home/main/modules/chapter/ChapterRenderItemModel.h"

#include <QAbstractListModel>
#include <QList>
#include <QString>

#include <memory>

class BookInfoModel;

// The chapter panel's rows as the view reads them. It tells the view which rows came, went or
// changed, so that a new reading position redraws the current book's row and its current chapter
// instead of every row of a book with thousands of chapters.
class ChapterListModel : public QAbstractListModel {
    Q_OBJECT

public:
    using Row = std::shared_ptr<ChapterRenderItemModel>;
    using Book = std::shared_ptr<BookInfoModel>;

    enum Role {
        IsBookRole = Qt::UserRole + 1,
        IsCurrentBookRole,
        NameRole,
        ProgressRole,
        FoldedRole,
        IsCurrentChapterRole,
    };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Takes a rebuilt row list: the rows that both lists begin and end with stay, the ones
    // between are removed and inserted. What the kept rows show is compared by the `refresh`
    // that the caller makes next.
    void setRows(const QList<Row> &rows, const Book &current);
    // Compares what every row shows with what the view was told and tells it the differences.
    void refresh(const Book &current);
    // The same for the rows a new reading position can change: the current book's row, the
    // chapter marked so far and the one to mark now.
    void refreshCurrent(const Book &current);

private:
    struct Shown {
        QString name;
        QString progress;
        bool isBook = false;
        bool currentBook = false;
        bool currentChapter = false;
        bool folded = false;
        bool operator==(const Shown &) const = default;
    };

    static Shown shownOf(const Row &row, const Book &current);
    // Whether `shown` is what `row` shows.
    static bool shows(const Shown &shown, const Row &row, const Book &current);
    // Updates one row; true when it changed.
    bool _update(int index, const Book &current);
    int _findCurrentBookRow(const Book &current) const;
    int _findCurrentChapterRow(const Book &current, int bookRow) const;

    QList<Row> _rows;
    QList<Shown> _shown;
    // Where the current book's row and its marked chapter were last seen; -1 for none.
    int _bookRow = -1;
    int _chapterRow = -1;
};
