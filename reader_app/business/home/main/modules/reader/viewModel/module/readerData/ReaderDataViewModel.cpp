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
    if (BusinessDelegator *bus = delegator()) {
        for (ReaderDataEvent *member : bus->dispatchEvent<ReaderDataEvent>())
            member->onLoadingStatusChanged(loading);
    }
}

// Placeholder until the tree is built here.
void ReaderDataViewModel::onBookInfoUpdate(std::shared_ptr<BookInfoModel> bookInfo)
{
    Console::log(QStringLiteral("[ReaderViewModel] on BookInfo update: ")
                 + (bookInfo ? bookInfo->name.value_or(QString()) : QString()));
    setLoading(bookInfo && bookInfo != _currentBookInfo);
    _currentBookInfo = std::move(bookInfo);
    notifyListeners();
}

void ReaderDataViewModel::onChapterChanged(std::shared_ptr<BookInfoModel> bookInfo)
{
    onBookInfoUpdate(std::move(bookInfo));
}

QCoro::Task<void> ReaderDataViewModel::updateBookInfo(std::shared_ptr<BookInfoModel> bookInfo)
{
    onBookInfoUpdate(std::move(bookInfo));
    co_return;
}

void ReaderDataViewModel::updateFilterParagraphData(const QList<std::shared_ptr<ParagraphDataModel>> &, bool)
{
}

void ReaderDataViewModel::convertBookBegin()
{
    if (!_isReading) {
        setLoading(true);
        notifyListeners();
    }
}

void ReaderDataViewModel::convertBookFinished(std::shared_ptr<BookInfoModel> bookInfo)
{
    Console::log(QStringLiteral("[ReaderViewModel] convert BookInfo finish: ")
                 + (bookInfo ? QString::fromUtf8(bookInfo->toJsonText()) : QStringLiteral("null")));
    QPointer<ReaderDataViewModel> self(this);
    DebounceUtil::debounce(QStringLiteral("reader_loading_flag"), 500, [self] {
        if (self) {
            self->setLoading(false);
            self->notifyListeners();
        }
    });
}
