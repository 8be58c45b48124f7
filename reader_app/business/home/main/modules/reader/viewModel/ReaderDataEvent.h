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
};
