#include "business/home/main/modules/reader/viewModel/module/readerData/ReaderDataViewModel.h"

#include "business/home/main/modules/reader/viewModel/ReaderDataEvent.h"
#include "business/home/main/base/model/BookInfoModel.h"
#include "business/home/main/base/model/BookInfoModel.h"
#include "framework/bind/BusinessDelegator.h"
#include "framework/utils/Console.h"
#include "framework/utils/DebounceUtil.h"

#include <QPointer>
#include "framework/utils/Console.h"

ReaderDataViewModel::ReaderDataViewModel() = default;

void ReaderDataViewModel::setReading(bool reading)
{
    if (_isReading == reading)
        return;
    _isReading = reading;
    notifyListeners();
    if (BusinessDelegator *bus = delegator()) {
        for (ReaderDataEvent *member : bus->dispatchEvent<ReaderDataEvent>())
            member->onReadingStatusChanged();
    }
}

void ReaderDataViewModel::setLoading(bool loading)
{
    if (_isLoading == loading)
        return;
    _isLoading = loading;
    notifyListeners();
    if (BusinessDelegator *bus = delegator()) {
        for (ReaderDataEvent *member : bus->dispatchEvent<ReaderDataEvent>())
            member->onLoadingStatusChanged(loading);
    }
}

void ReaderDataViewModel::onBookInfoUpdate(std::shared_ptr<BookInfoModel> bookInfo)
{
    Console::log(QStringLiteral("[ReaderViewModel] on BookInfo update: ")
                 + (bookInfo ? bookInfo->name.value_or(QString()) : QString()));
    _updateBook(std::move(bookInfo));
}

void ReaderDataViewModel::onChapterChanged(std::shared_ptr<BookInfoModel> bookInfo)
{
    Console::log(QStringLiteral("[ReaderViewModel] on chapter changed: ")
                 + (bookInfo ? bookInfo->name.value_or(QString()) : QString()));
    _updateBook(std::move(bookInfo));
}

void ReaderDataViewModel::_updateBook(std::shared_ptr<BookInfoModel> bookInfo)
{
    setLoading(bookInfo && bookInfo != _bookInfo);
    // The same book restarts at the chosen chapter's first paragraph.
    if (bookInfo && bookInfo == _bookInfo) {
        bookInfo->paragraphIndex = 0;
        bookInfo->sentenceIndex = 0;
    }
    _bookInfo = std::move(bookInfo);
    notifyListeners();
}

void ReaderDataViewModel::convertBookBegin()
{
    if (!_isReading)
        setLoading(true);
}

void ReaderDataViewModel::convertBookFinished(std::shared_ptr<BookInfoModel> bookInfo)
{
    Console::log(QStringLiteral("[ReaderViewModel] convert BookInfo finish: ")
                 + (bookInfo ? QString::fromUtf8(bookInfo->toJsonText()) : QStringLiteral("null")));
    QPointer<ReaderDataViewModel> self(this);
    DebounceUtil::debounce(QStringLiteral("reader_loading_flag"), 500, [self] {
        if (self)
            self->setLoading(false);
    });
}
