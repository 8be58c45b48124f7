/*
 * Lets receivers override only the reader notices they need; the defaults do nothing.
 */
#pragma once

class BookInfoModel;

class ReaderViewModelEvent {
public:
    virtual ~ReaderViewModelEvent() = default;
    virtual void onReadProgressChanged(BookInfoModel *book) { (void)book; }
    virtual void onSpeechProgressChanged() {}
};
