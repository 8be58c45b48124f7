#include "business/home/main/modules/resetChapter/ResetChapterViewModel.h"

ResetChapterViewModel::ResetChapterViewModel() = default;
