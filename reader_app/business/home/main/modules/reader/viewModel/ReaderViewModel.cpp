#include "business/home/main/modules/reader/viewModel/ReaderViewModel.h"

#include "business/home/main/modules/reader/viewModel/module/readerData/ReaderDataViewModel.h"
#include "business/home/main/modules/reader/viewModel/module/readerProgress/ReaderProgressViewModel.h"
#include "framework/bind/AppProviders.h"

ReaderViewModel::ReaderViewModel()
    : _readerData(AppProviders::lookup<ReaderDataViewModel>()),
      _readerProgress(AppProviders::lookup<ReaderProgressViewModel>())
{
}
