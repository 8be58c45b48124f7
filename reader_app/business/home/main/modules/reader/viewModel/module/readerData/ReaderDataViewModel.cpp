#include "business/home/main/modules/reader/viewModel/module/readerData/ReaderDataViewModel.h"

#include "business/home/main/modules/reader/viewModel/ReaderDataEvent.h"
#include "framework/bind/BusinessDelegator.h"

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
