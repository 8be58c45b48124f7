#include "business/home/main/modules/praiseGuide/PraiseGuideViewModel.h"

PraiseGuideViewModel::PraiseGuideViewModel() = default;
