#pragma once

#include "business/home/main/modules/chapter/ChapterViewModelEvent.h"
#include "business/home/main/modules/fileManage/FileManageEvent.h"
#include "business/home/main/modules/reader/viewModel/ReaderDataInterface.h"
#include "framework/bind/BaseChangeNotifier.h"

// The book the reader holds and whether one is loading. Application-wide: made at its first
// lookup and kept for the run; starts neither reading nor loading.
class ReaderDataViewModel : public BaseChangeNotifier,
                            public ReaderDataInterface,
                            public FileManageEvent,
                            public ChapterViewModelEvent {
    Q_OBJECT
    Q_PROPERTY(bool reading READ isReading NOTIFY changed)
    Q_PROPERTY(bool loading READ isLoading NOTIFY changed)

public:
    ReaderDataViewModel();

    bool isReading() const override { return _isReading; }
    bool isLoading() const override { return _isLoading; }

    // Each notifies and broadcasts only when the value changes.
    void setReading(bool reading);
    void setLoading(bool loading);

    // Shows the loading state while an import runs and no book is open.
    void convertBookBegin() override;
    // Ends the loading state 500 ms after the last import finished; opens nothing.
    void convertBookFinished(std::shared_ptr<BookInfoModel> bookInfo) override;

    // The book list's current book: loading starts when another object arrives; the text tree
    // is the reader's own business.
    void onBookInfoUpdate(std::shared_ptr<BookInfoModel> bookInfo) override;
    void onChapterChanged(std::shared_ptr<BookInfoModel> bookInfo) override;
    const std::shared_ptr<BookInfoModel> &bookInfo() const { return _bookInfo; }

private:
    // Makes `bookInfo` the book held, marking it loading when it is another book.
    void _updateBook(std::shared_ptr<BookInfoModel> bookInfo);

    bool _isReading = false;
    bool _isLoading = false;
    std::shared_ptr<BookInfoModel> _bookInfo;
};
