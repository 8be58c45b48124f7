#pragma once

#include "business/home/main/modules/chapter/ChapterViewModelEvent.h"
#include "business/home/main/modules/reader/viewModel/ReaderViewModelEvent.h"
#include "framework/bind/BaseChangeNotifier.h"

#include <QString>

class BookInfoModel;

// The window title of the main page: the product name, or the open book's name and reading
// progress. The book list's callbacks (current book replaced, chapter chosen, custom name) and
// the reader's progress all land in `_updateTitle`.
class TitleBarViewModel : public BaseChangeNotifier, public ChapterViewModelEvent, public ReaderViewModelEvent {
    Q_OBJECT
    Q_PROPERTY(QString title READ title NOTIFY changed)

public:
    static const QString kProductName;
    static constexpr int kMaxNameLength = 20;

    explicit TitleBarViewModel(QObject *parent = nullptr);

    const QString &title() const { return _title; }

    // The book list's callbacks; each takes the book whose values are shown, or none.
    void onBookInfoUpdate(BookInfoModel *book);
    void onChapterChanged(BookInfoModel *book);
    void onUserCustomBookName(BookInfoModel *book);
    void onBookInfoUpdate(std::shared_ptr<BookInfoModel> book) override { onBookInfoUpdate(book.get()); }
    void onChapterChanged(std::shared_ptr<BookInfoModel> book) override { onChapterChanged(book.get()); }
    void onUserCustomBookName(std::shared_ptr<BookInfoModel> book) override { onUserCustomBookName(book.get()); }
    void onBookInfoUpdate(std::nullptr_t) { onBookInfoUpdate(static_cast<BookInfoModel *>(nullptr)); }
    void onReadProgressChanged(BookInfoModel *book) override;

    void _updateTitle(const BookInfoModel *book);

    // The text before its last "."; the text itself when it holds none.
    static QString getBookName(const QString &name);
    // The title for a book; the product name when there is none or it has no name.
    static QString titleFor(const BookInfoModel *book);

private:
    QString _title;
};
