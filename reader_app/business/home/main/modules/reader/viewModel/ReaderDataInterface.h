#pragma once

#include <QList>

#include <memory>

class BookDataModel;
class BookInfoModel;
class ParagraphDataModel;

// What the reader data offers the others: the book being read, its text tree and the flags.
class ReaderDataInterface {
public:
    virtual ~ReaderDataInterface() = default;
    virtual std::shared_ptr<BookInfoModel> getCurrentReadBookInfo() const = 0;
    // The tree of the book being read; the reader data owns it and replaces it wholesale.
    virtual std::shared_ptr<BookDataModel> getCurrentReadBookData() const = 0;
    // Applies the book's text filters to the given paragraphs (ascending book order, from the
    // current tree) and to roughly the next 500 characters after them; `notify` bumps the
    // filter version and tells the listeners.
    virtual void updateFilterParagraphData(const QList<std::shared_ptr<ParagraphDataModel>> &paragraphs,
                                           bool notify) = 0;
    // True while the reader holds both a current book description and its text tree.
    virtual bool isReading() const = 0;
    // True while a book is being converted or loaded.
    virtual bool isLoading() const = 0;
    // Set once the reader first showed paragraphs; progress is written only after that.
    virtual bool isRendered() const = 0;
    // The last opening of `bookInfo` ran out of memory: the file is not at fault.
    virtual bool openingLackedMemory(const std::shared_ptr<BookInfoModel> &bookInfo) const
    {
        (void)bookInfo;
        return false;
    }
    // The book being read is about to be divided anew: its tree goes at once, so that it is not
    // held beside the new division while that is made (the loading notice shows meanwhile).
    virtual void bookDivisionBegin(const std::shared_ptr<BookInfoModel> &bookInfo) { (void)bookInfo; }
    // No new division replaced that book (the division failed): it is opened again.
    virtual void bookDivisionFailed(const std::shared_ptr<BookInfoModel> &bookInfo) { (void)bookInfo; }
};
