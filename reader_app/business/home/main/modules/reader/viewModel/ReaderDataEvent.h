#pragma once

#include <memory>

class BookDataModel;

// Broadcast by the reader data after its flags or its text tree changed; the flags already hold
// their new values when a callback runs.
class ReaderDataEvent {
public:
    virtual ~ReaderDataEvent() = default;
    virtual void onReadingStatusChanged() {}
    virtual void onLoadingStatusChanged(bool loading) { (void)loading; }
    // The current tree, null when no book is left.
    virtual void onBookDataUpdated(std::shared_ptr<BookDataModel> book) { (void)book; }
    // The tree shown was let go of before the next one is made (a book divided anew): a holder
    // lets go of it too, so that the two are never held together.
    virtual void onBookDataLetGo() {}
};
