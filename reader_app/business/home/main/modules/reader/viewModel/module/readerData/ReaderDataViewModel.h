#pragma once

#include "business/home/main/modules/chapter/ChapterViewModelEvent.h"
#include "business/home/main/modules/fileManage/FileManageEvent.h"
#include "business/home/main/modules/reader/viewModel/ReaderDataInterface.h"
#include "framework/bind/BaseChangeNotifier.h"

#include <QCoroTask>

// The book the reader holds: its description, its text tree, and whether one is being read or
// loaded. Application-wide: made at its first lookup and kept for the run.
class ReaderDataViewModel : public BaseChangeNotifier,
                            public ReaderDataInterface,
                            public FileManageEvent,
                            public ChapterViewModelEvent {
    Q_OBJECT
    Q_PROPERTY(bool reading READ isReading NOTIFY changed)
    Q_PROPERTY(bool loading READ isLoading NOTIFY changed)
    Q_PROPERTY(int filterVersion READ filterVersion NOTIFY changed)

public:
    ReaderDataViewModel();

    std::shared_ptr<BookInfoModel> getCurrentReadBookInfo() const override { return _currentBookInfo; }
    std::shared_ptr<BookDataModel> getCurrentReadBookData() const override { return _currentBookData; }
    void updateFilterParagraphData(const QList<std::shared_ptr<ParagraphDataModel>> &paragraphs,
                                   bool notify) override;

    bool isReading() const override { return _isReading; }
    bool isLoading() const override { return _isLoading; }
    bool isRendered() const override { return _isRendered; }
    int filterVersion() const { return _filterVersion; }

    // Each broadcasts only when the value changes and notifies no listener of this view model.
    void setReading(bool reading);
    void setLoading(bool loading);
    // Written by the reading view once paragraphs are on screen; never reset.
    void setRendered(bool rendered) { _isRendered = rendered; }

    void convertBookBegin() override;
    void convertBookFinished(std::shared_ptr<BookInfoModel> bookInfo) override;
    void onBookInfoUpdate(std::shared_ptr<BookInfoModel> bookInfo) override;
    void onChapterChanged(std::shared_ptr<BookInfoModel> bookInfo) override;

    // Makes the book current: parses another book's text, or moves the same book's position to
    // its chapter's top; then tells the reader.
    QCoro::Task<void> updateBookInfo(std::shared_ptr<BookInfoModel> bookInfo);

private:
    bool _isReading = false;
    bool _isLoading = false;
    bool _isRendered = false;
    int _filterVersion = 0;
    std::shared_ptr<BookInfoModel> _currentBookInfo;
    std::shared_ptr<BookDataModel> _currentBookData;
};
