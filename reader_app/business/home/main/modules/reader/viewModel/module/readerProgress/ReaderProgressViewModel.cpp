#include "business/home/main/modules/reader/viewModel/module/readerProgress/ReaderProgressViewModel.h"

ReaderProgressViewModel::ReaderProgressViewModel() = default;
