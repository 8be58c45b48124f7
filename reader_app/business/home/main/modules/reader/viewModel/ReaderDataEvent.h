#pragma once

class BookDataModel;

// Broadcast by the reader data after its flags or its text tree changed; the flags already hold
// their new values when a callback runs.
class ReaderDataEvent {
public:
    virtual ~ReaderDataEvent() = default;
    virtual void onReadingStatusChanged() {}
    virtual void onLoadingStatusChanged(bool loading) { (void)loading; }
    virtual void onBookDataUpdated(BookDataModel *book) { (void)book; }
};
