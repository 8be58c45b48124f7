#pragma once

#include <memory>

class BookInfoModel;

// Broadcast by the book list, in registration order. The book is the very object the book list
// holds as current; listeners compare its identity to tell whether it is the book they show.
class ChapterViewModelEvent {
public:
    virtual ~ChapterViewModelEvent() = default;
    // The current book was replaced, possibly by none.
    virtual void onBookInfoUpdate(std::shared_ptr<BookInfoModel> bookInfo) { (void)bookInfo; }
    // The user chose a chapter; the book's `chapterIndex` is already set.
    virtual void onChapterChanged(std::shared_ptr<BookInfoModel> bookInfo) { (void)bookInfo; }
    // The current book got a new custom name.
    virtual void onUserCustomBookName(std::shared_ptr<BookInfoModel> bookInfo) { (void)bookInfo; }
};
